#include "run/checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "input/checks.h"
#include "input/param_line.h"

namespace cgpotts {

// Arrays go to the file as they lie in memory, which is the file's
// little-endian layout only on a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the checkpoint layout assumes a little-endian machine");
static_assert(std::is_trivially_copyable_v<Rng>);

namespace {

constexpr std::size_t kHeaderSize = 12 + 4 + 8 * 4 + 8;

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv1a(std::uint64_t h, const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= kFnvPrime;
  }
  return h;
}

// The capacities a checkpoint records, in file order.
struct Capacities {
  std::uint32_t values[8];
};
Capacities build_capacities() {
  return {{static_cast<std::uint32_t>(MxL), static_cast<std::uint32_t>(MxBlck), static_cast<std::uint32_t>(MxSamp),
           static_cast<std::uint32_t>(MxLag), static_cast<std::uint32_t>(Rng::kLong),
           static_cast<std::uint32_t>(Rng::kShort), static_cast<std::uint32_t>(Rng::kBuffer),
           static_cast<std::uint32_t>(sizeof(Rng))}};
}
constexpr const char* kCapacityNames[8] = {"MxL", "MxBlck", "MxSamp", "MxLag", "generator register 1",
                                           "generator register 2", "generator buffer", "generator state size"};

// Buffered writer that keeps the checksum of what passes through it.
class Writer {
 public:
  explicit Writer(const CheckpointSink& sink) : sink_(sink) {}

  void bytes(const void* data, std::size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    hash_ = fnv1a(hash_, p, n);
    raw(p, n);
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u32(std::uint32_t v) { bytes(&v, 4); }
  void i32(std::int32_t v) { bytes(&v, 4); }
  void u64(std::uint64_t v) { bytes(&v, 8); }
  void i64(std::int64_t v) { bytes(&v, 8); }
  void f64(double v) { bytes(&v, 8); }
  void text(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // The checksum, then everything still buffered.
  bool finish() {
    const std::uint64_t h = hash_;
    raw(reinterpret_cast<const unsigned char*>(&h), 8);
    flush();
    return ok_;
  }
  std::uint64_t count() const { return count_; }

 private:
  void raw(const unsigned char* p, std::size_t n) {
    count_ += n;
    while (n > 0) {
      std::size_t k = std::min(n, sizeof buf_ - used_);
      std::memcpy(buf_ + used_, p, k);
      used_ += k;
      p += k;
      n -= k;
      if (used_ == sizeof buf_) flush();
    }
  }
  void flush() {
    if (ok_ && used_ > 0) ok_ = sink_(buf_, used_);
    used_ = 0;
  }

  const CheckpointSink& sink_;
  unsigned char buf_[1 << 16];
  std::size_t used_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t hash_ = kFnvOffset;
  bool ok_ = true;
};

// Bounded reader; reading past the end leaves it failed and reads zeros.
class Reader {
 public:
  Reader(const unsigned char* p, std::size_t n) : p_(p), n_(n) {}
  bool bytes(void* out, std::size_t n) {
    if (!ok_ || n > n_ - pos_) {
      ok_ = false;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  template <class T>
  T get() {
    T v{};
    bytes(&v, sizeof v);
    return v;
  }
  bool text(std::string* s) {
    std::uint32_t n = get<std::uint32_t>();
    if (!ok_ || n > 256 || n > n_ - pos_) return ok_ = false;
    s->assign(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
    return true;
  }
  std::size_t remaining() const { return n_ - pos_; }
  std::size_t pos() const { return pos_; }
  bool ok() const { return ok_; }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::uint64_t rows_kept(const RunState& rs) {
  return rs.series.posit > 1 ? static_cast<std::uint64_t>(rs.series.posit - 1) : 0;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string num(std::uint64_t v) { return std::to_string(v); }

}  // namespace

std::uint64_t checkpoint_size(const RunState& rs) {
  const Params& p = rs.par;
  std::uint64_t n = kHeaderSize;
  n += 4 + 8 + 5 * 4;                // the seven values
  n += 8 + 4 + 8 + 8 + 8;            // v, m, pb, fpb, totsamp
  n += 4 * 4 + p.ident.size() + p.datafile.size() + p.datafile1.size() + p.seedtag.size();
  n += 8 * 4 + 3 * 8 + 2 * 4;        // timer
  n += 4 * 8;                        // totals
  n += 1;                            // standard output
  n += 4 + 8 + 3 * 4;                // progress
  n += 4 + sizeof(Rng);
  n += 4 + 4 + 8 + 8;                // sweep: v, m, fpb, nbonds
  n += static_cast<std::uint64_t>(std::max(rs.sw.v, 0));
  n += 8 * static_cast<std::uint64_t>(std::max<std::int64_t>(rs.sw.nbonds, 0));
  n += 4 * 8 + 3 * 8 + 4 + 8 + 4;    // m1, szcl, occbndcl, lnksp, altspsz
  n += 13 * 8 + 4 + 14 * 8 * static_cast<std::uint64_t>(std::max(rs.stats.nblck_cap, 0)) + 3 * 15 * 8 + 1;
  n += 8 + 8 + 4 * 8 * rows_kept(rs);
  n += 8;                            // checksum
  return n;
}

bool write_checkpoint(const RunState& rs, const CheckpointExtras& x, const CheckpointSink& sink) {
  const Params& p = rs.par;
  Writer w(sink);
  w.bytes(kCheckpointMagic, sizeof kCheckpointMagic);
  w.u32(kCheckpointVersion);
  for (std::uint32_t c : build_capacities().values) w.u32(c);
  w.u64(checkpoint_size(rs));

  w.i32(p.l);
  w.f64(p.q);
  w.i32(p.ntoss);
  w.i32(p.nsamp);
  w.i32(p.nw);
  w.i32(p.seed);
  w.i32(p.nblck);
  w.i64(p.v);
  w.i32(p.m);
  w.f64(p.pb);
  w.f64(p.fpb);
  w.i64(p.totsamp);
  w.text(p.ident);
  w.text(p.datafile);
  w.text(p.datafile1);
  w.text(p.seedtag);

  const Timer& t = rs.timer;
  for (std::int32_t v : t.tval) w.i32(v);
  w.f64(t.t_curr);
  w.f64(t.t_prev);
  w.f64(t.t_elap);
  w.i32(t.h_curr);
  w.i32(t.h_prev);
  const bool toss = rs.pos.phase == Progress::kThermalisation;
  w.f64(rs.t_init);
  w.f64(toss ? rs.t_toss + x.open_interval : rs.t_toss);
  w.f64(toss ? rs.t_simu : rs.t_simu + x.open_interval);
  w.f64(rs.t_meas);
  w.u8(x.stdout_failed ? 1 : 0);

  w.i32(rs.pos.phase);
  w.i64(rs.pos.toss_done);
  w.i32(rs.pos.block);
  w.i32(rs.pos.sample);
  w.i32(rs.pos.sweep);

  w.u32(sizeof(Rng));
  w.bytes(&rs.rng, sizeof(Rng));

  const SweepState& s = rs.sw;
  w.i32(s.v);
  w.i32(s.m);
  w.f64(s.fpb);
  w.i64(s.nbonds);
  w.bytes(s.st.data(), static_cast<std::size_t>(std::max(s.v, 0)));
  w.bytes(s.bond_ends.data(), 8 * static_cast<std::size_t>(std::max<std::int64_t>(s.nbonds, 0)));
  for (double v : s.m1) w.f64(v);
  for (double v : s.szcl) w.f64(v);
  w.i32(s.occbndcl);
  w.i64(s.lnksp);
  w.i32(s.altspsz);

  const Stats& st = rs.stats;
  for (double v : st.quan) w.f64(v);
  w.i32(st.nblck_cap);
  w.bytes(st.obs_store.data(), 14 * 8 * static_cast<std::size_t>(std::max(st.nblck_cap, 0)));
  for (double v : st.ave) w.f64(v);
  for (double v : st.dev) w.f64(v);
  for (double v : st.cor) w.f64(v);
  w.u8(st.prt ? 1 : 0);

  w.i64(rs.series.totsamp);
  w.i64(rs.series.posit);
  const std::size_t rows = static_cast<std::size_t>(rows_kept(rs));
  for (int c = 1; c <= 4; ++c) w.bytes(rs.series.column(c), 8 * rows);
  return w.finish();
}

std::string checkpoint_bytes(const RunState& rs, const CheckpointExtras& x) {
  std::string out;
  out.reserve(static_cast<std::size_t>(checkpoint_size(rs)));
  write_checkpoint(rs, x, [&](const unsigned char* d, std::size_t n) {
    out.append(reinterpret_cast<const char*>(d), n);
    return true;
  });
  return out;
}

bool read_checkpoint(const unsigned char* data, std::size_t n, RunState& rs, CheckpointExtras* x,
                     const PrepareState& prepare, std::string* err) {
  auto refuse = [&](const std::string& why) {
    *err = why;
    return false;
  };
  if (n == 0) return refuse("empty (not a cgpotts checkpoint)");
  if (n < sizeof kCheckpointMagic || std::memcmp(data, kCheckpointMagic, sizeof kCheckpointMagic) != 0) {
    if (n < sizeof kCheckpointMagic && std::memcmp(data, kCheckpointMagic, n) == 0)
      return refuse("truncated (" + num(n) + " bytes, shorter than a checkpoint's header)");
    return refuse("not a cgpotts checkpoint (it does not start with CGPOTTS-CKPT)");
  }
  if (n < kHeaderSize) return refuse("truncated (" + num(n) + " bytes, shorter than a checkpoint's header)");
  Reader r(data, n);
  char magic[sizeof kCheckpointMagic];
  r.bytes(magic, sizeof magic);
  const std::uint32_t version = r.get<std::uint32_t>();
  if (version != kCheckpointVersion)
    return refuse("written in checkpoint format version " + num(version) + "; this build reads version " +
                  num(kCheckpointVersion));
  const Capacities here = build_capacities();
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t there = r.get<std::uint32_t>();
    if (there != here.values[i])
      return refuse(std::string("written by a build with other capacities (") + kCapacityNames[i] + " " +
                    num(there) + " there, " + num(here.values[i]) + " here)");
  }
  const std::uint64_t length = r.get<std::uint64_t>();
  std::uint64_t stored_sum = 0;
  std::memcpy(&stored_sum, data + n - 8, 8);
  if (fnv1a(kFnvOffset, data, n - 8) != stored_sum) {
    if (n < length) return refuse("truncated (" + num(n) + " of its " + num(length) + " bytes)");
    return refuse("corrupt (its checksum does not match its contents)");
  }
  if (length != n) return refuse("inconsistent (it records a length of " + num(length) + " bytes)");
  const std::string bad = "inconsistent (";

  // Parameters: the derived values and names must be those this build derives.
  Params p;
  p.l = r.get<std::int32_t>();
  p.q = r.get<double>();
  p.ntoss = r.get<std::int32_t>();
  p.nsamp = r.get<std::int32_t>();
  p.nw = r.get<std::int32_t>();
  p.seed = r.get<std::int32_t>();
  p.nblck = r.get<std::int32_t>();
  derive(p);
  stamp_names(p);
  const std::int64_t v = r.get<std::int64_t>();
  const std::int32_t m = r.get<std::int32_t>();
  const double pb = r.get<double>(), fpb = r.get<double>();
  const std::int64_t totsamp = r.get<std::int64_t>();
  std::string ident, datafile, datafile1, seedtag;
  r.text(&ident);
  r.text(&datafile);
  r.text(&datafile1);
  r.text(&seedtag);
  if (!r.ok()) return refuse(bad + "its parameters are cut short)");
  if (v != p.v || m != p.m || !same_bits(pb, p.pb) || !same_bits(fpb, p.fpb) || totsamp != p.totsamp)
    return refuse(bad + "its derived values differ from those of its parameters)");
  if (ident != p.ident || datafile != p.datafile || datafile1 != p.datafile1 || seedtag != p.seedtag)
    return refuse(bad + "its output names differ from those of its parameters)");
  if (!tst_and_prt(p).empty()) return refuse(bad + "its parameters are outside the accepted ranges)");
  rs.par = p;

  Timer& t = rs.timer;
  for (std::int32_t& e : t.tval) e = r.get<std::int32_t>();
  t.t_curr = r.get<double>();
  t.t_prev = r.get<double>();
  t.t_elap = r.get<double>();
  t.h_curr = r.get<std::int32_t>();
  t.h_prev = r.get<std::int32_t>();
  rs.t_init = r.get<double>();
  rs.t_toss = r.get<double>();
  rs.t_simu = r.get<double>();
  rs.t_meas = r.get<double>();
  const std::uint8_t out_failed = r.get<std::uint8_t>();
  x->stdout_failed = out_failed != 0;
  x->open_interval = 0.0;

  Progress& pos = rs.pos;
  pos.phase = r.get<std::int32_t>();
  pos.toss_done = r.get<std::int64_t>();
  pos.block = r.get<std::int32_t>();
  pos.sample = r.get<std::int32_t>();
  pos.sweep = r.get<std::int32_t>();
  if (!r.ok()) return refuse(bad + "it is cut short)");
  const std::int64_t toss_total = toss_sweeps(p);
  std::int64_t samples_done = 0;
  if (pos.phase == Progress::kThermalisation) {
    if (pos.toss_done < 0 || pos.toss_done > toss_total || pos.block != 1 || pos.sample != 0 || pos.sweep != 0)
      return refuse(bad + "its thermalisation position is out of range)");
  } else if (pos.phase == Progress::kProduction) {
    if (pos.block < 1 || pos.block > p.nblck || pos.sample < 0 || pos.sample >= p.nsamp || pos.sweep < 0 ||
        pos.sweep > p.nw)
      return refuse(bad + "its production position is out of range)");
    samples_done = static_cast<std::int64_t>(pos.block - 1) * p.nsamp + pos.sample;
  } else {
    return refuse(bad + "its phase " + std::to_string(pos.phase) + " is not one a run is saved in)");
  }

  if (r.get<std::uint32_t>() != sizeof(Rng) || !r.bytes(&rs.rng, sizeof(Rng)))
    return refuse(bad + "its generator state is cut short)");
  const Rng& g = rs.rng;
  if (g.ipnt1 < 1 || g.ipnt1 > Rng::kLong || g.ipnf1 < 1 || g.ipnf1 > Rng::kLong || g.ipnt2 < 1 ||
      g.ipnt2 > Rng::kShort || g.ipnf2 < 1 || g.ipnf2 > Rng::kShort || g.nrannr < 0 || g.nrannr > Rng::kHanded)
    return refuse(bad + "its generator positions are out of range)");

  const std::int32_t sv = r.get<std::int32_t>(), sm = r.get<std::int32_t>();
  const double sfpb = r.get<double>();
  const std::int64_t nbonds = r.get<std::int64_t>();
  if (!r.ok() || sv != p.v || sm != p.m || !same_bits(sfpb, p.fpb))
    return refuse(bad + "its configuration does not belong to its parameters)");
  if (nbonds < 0 || static_cast<std::uint64_t>(nbonds) > r.remaining() / 8)
    return refuse(bad + "its bond count is out of range)");
  const std::uint64_t series_rows = static_cast<std::uint64_t>(samples_done);

  prepare(rs);
  SweepState& s = rs.sw;
  Stats& st = rs.stats;
  if (s.st.size() < static_cast<std::size_t>(sv) || st.nblck_cap != p.nblck ||
      st.obs_store.size() < static_cast<std::size_t>(14 * p.nblck) || rs.series.totsamp != p.totsamp)
    return refuse("not loadable here (the memory prepared for it is too small)");
  r.bytes(s.st.data(), static_cast<std::size_t>(sv));
  for (std::int32_t i = 0; i < sv; ++i)
    if (s.st[i] < 0 || s.st[i] >= sm) return refuse(bad + "a spin is out of range)");
  if (s.bond_ends.size() < static_cast<std::size_t>(2 * nbonds)) s.bond_ends.resize(2 * nbonds);
  r.bytes(s.bond_ends.data(), 8 * static_cast<std::size_t>(nbonds));
  for (std::int64_t b = 0; b < nbonds; ++b) {
    const std::int32_t a = s.bond_ends[2 * b], c = s.bond_ends[2 * b + 1];
    if (a < 1 || c > sv || a >= c) return refuse(bad + "a bond is out of range)");
  }
  s.nbonds = nbonds;
  for (double& e : s.m1) e = r.get<double>();
  for (double& e : s.szcl) e = r.get<double>();
  s.occbndcl = r.get<std::int32_t>();
  s.lnksp = r.get<std::int64_t>();
  s.altspsz = r.get<std::int32_t>();

  for (double& e : st.quan) e = r.get<double>();
  if (r.get<std::int32_t>() != p.nblck) return refuse(bad + "its block count differs from its parameters)");
  r.bytes(st.obs_store.data(), 14 * 8 * static_cast<std::size_t>(p.nblck));
  for (double& e : st.ave) e = r.get<double>();
  for (double& e : st.dev) e = r.get<double>();
  for (double& e : st.cor) e = r.get<double>();
  st.prt = r.get<std::uint8_t>() != 0;

  const std::int64_t stotsamp = r.get<std::int64_t>(), posit = r.get<std::int64_t>();
  if (!r.ok() || stotsamp != p.totsamp || posit != samples_done + 1)
    return refuse(bad + "its sample series does not match its position)");
  rs.series.posit = posit;
  for (int c = 1; c <= 4; ++c) r.bytes(rs.series.column(c), 8 * static_cast<std::size_t>(series_rows));
  if (!r.ok() || r.remaining() != 8) return refuse(bad + "its length does not match its contents)");
  return true;
}

bool save_checkpoint(const std::string& path, const RunState& rs, const CheckpointExtras& x, std::string* err) {
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  auto fail = [&](const std::string& what, int fd) {
    const int e = errno;
    if (fd >= 0) close(fd);
    unlink(tmp.c_str());
    *err = "cannot save the checkpoint '" + path + "': " + what + ": " + std::strerror(e);
    return false;
  };
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    // Left by an earlier process that had this pid and died while saving.
    unlink(tmp.c_str());
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    const int e = errno;
    *err = "cannot save the checkpoint '" + path + "': cannot create '" + tmp + "': " + std::strerror(e);
    return false;
  }
  std::uint64_t written = 0;
  const bool ok = write_checkpoint(rs, x, [&](const unsigned char* d, std::size_t n) {
    while (n > 0) {
      ssize_t k = write(fd, d, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        if (k == 0) errno = EIO;
        return false;
      }
      d += k;
      n -= static_cast<std::size_t>(k);
      written += static_cast<std::uint64_t>(k);
    }
    return true;
  });
  if (!ok) return fail("cannot write '" + tmp + "'", fd);
  if (written != checkpoint_size(rs)) {
    errno = EIO;
    return fail("wrote " + num(written) + " bytes, expected " + num(checkpoint_size(rs)), fd);
  }
  if (fsync(fd) != 0) return fail("cannot flush '" + tmp + "' to disk", fd);
  if (close(fd) != 0) return fail("cannot close '" + tmp + "'", -1);
  if (rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename '" + tmp + "'", -1);
  // The rename is durable only once the directory is on disk too.
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    const int e = errno;
    *err = "cannot save the checkpoint '" + path + "': cannot open its directory: " + std::strerror(e);
    return false;
  }
  if (fsync(dfd) != 0 && errno != EINVAL) {
    const int e = errno;
    close(dfd);
    *err = "cannot save the checkpoint '" + path + "': cannot flush its directory: " + std::strerror(e);
    return false;
  }
  close(dfd);
  return true;
}

LoadResult load_checkpoint(const std::string& path, RunState& rs, CheckpointExtras* x, const PrepareState& prepare,
                           std::string* err) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto io_fail = [&](const std::string& what) {
    const int e = errno;
    if (fd >= 0) close(fd);
    *err = "cannot read the checkpoint '" + path + "': " + what + std::strerror(e);
    return LoadResult::kRefused;
  };
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::kAbsent;
    return io_fail("");
  }
  struct stat sb {};
  if (fstat(fd, &sb) != 0) return io_fail("");
  if (!S_ISREG(sb.st_mode)) {
    close(fd);
    *err = "cannot read the checkpoint '" + path + "': not a regular file";
    return LoadResult::kRefused;
  }
  std::vector<unsigned char> data(static_cast<std::size_t>(sb.st_size));
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t k = read(fd, data.data() + got, data.size() - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return io_fail("");
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  close(fd);
  std::string why;
  if (!read_checkpoint(data.data(), got, rs, x, prepare, &why)) {
    *err = "the checkpoint '" + path + "' is refused: " + why + "; it is left as it is";
    return LoadResult::kRefused;
  }
  return LoadResult::kLoaded;
}

}  // namespace cgpotts
