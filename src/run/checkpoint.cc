#include "run/checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "input/checks.h"
#include "input/param_line.h"
#include "text/replace_file.h"
#include "text/write_all.h"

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
// clang-format off
constexpr const char* kCapacityNames[8] = {"MxL", "MxBlck", "MxSamp", "MxLag", "generator register 1",
                                           "generator register 2", "generator buffer", "generator state size"};
// clang-format on

// The three archives the field list runs through. Each has value() for a
// field of fixed size (its bytes as they lie in memory), flag() for a bool
// (one byte, 0 or 1), text() for a string (its u32 length, then its bytes)
// and bytes() for an array; kReads tells the field list whether to check
// and store what it is given, kHeadOnly whether to stop after the loop
// positions (the head: what a campaign's status needs).

// Counts the bytes a checkpoint takes.
class SizeCounter {
 public:
  static constexpr bool kReads = false;
  static constexpr bool kHeadOnly = false;
  template <class T>
  void value(const T&) {
    n_ += sizeof(T);
  }
  void flag(bool) { n_ += 1; }
  void text(const std::string& s) { n_ += 4 + s.size(); }
  void bytes(const void*, std::size_t n) { n_ += n; }
  std::uint64_t count() const { return n_; }

 private:
  std::uint64_t n_ = 0;
};

// Buffered writer that keeps the checksum of what passes through it.
class Writer {
 public:
  static constexpr bool kReads = false;
  static constexpr bool kHeadOnly = false;
  explicit Writer(const CheckpointSink& sink) : sink_(sink) {}

  void bytes(const void* data, std::size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    hash_ = fnv1a(hash_, p, n);
    raw(p, n);
  }
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void flag(bool b) { value(static_cast<std::uint8_t>(b ? 1 : 0)); }
  void text(const std::string& s) {
    value(static_cast<std::uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // The checksum, then everything still buffered.
  bool finish() {
    const std::uint64_t h = hash_;
    raw(reinterpret_cast<const unsigned char*>(&h), 8);
    flush();
    return ok_;
  }

 private:
  void raw(const unsigned char* p, std::size_t n) {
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
  std::uint64_t hash_ = kFnvOffset;
  bool ok_ = true;
};

// Bounded reader; reading past the end leaves it failed and reads zeros.
// It also holds what the field list needs to check a state: the caller's
// preparation of the memory and the reason of a refusal.
class Reader {
 public:
  static constexpr bool kReads = true;
  static constexpr bool kHeadOnly = false;
  Reader(const unsigned char* p, std::size_t n, const PrepareState& prepare, std::string* err)
      : p_(p), n_(n), prepare_(prepare), err_(err) {}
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
  void value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  template <class T>
  T get() {
    T v{};
    value(v);
    return v;
  }
  void flag(bool& b) { b = get<std::uint8_t>() != 0; }
  void text(std::string& s) {
    std::uint32_t n = get<std::uint32_t>();
    if (!ok_ || n > 256 || n > n_ - pos_) {
      ok_ = false;
      return;
    }
    s.assign(reinterpret_cast<const char*>(p_ + pos_), n);
    pos_ += n;
  }
  std::size_t remaining() const { return n_ - pos_; }
  bool ok() const { return ok_; }

  // Sizes the state's memory for the parameters read so far.
  void prepare(RunState& rs) const { prepare_(rs); }
  // Notes why the file is refused; returns false for the field list to return.
  bool refuse(const std::string& why) {
    *err_ = why;
    return false;
  }

 private:
  const unsigned char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  const PrepareState& prepare_;
  std::string* err_;
};

// A Reader of the head alone: the field list stops after the loop
// positions, before anything whose size depends on the run.
class HeadReader : public Reader {
 public:
  static constexpr bool kHeadOnly = true;
  using Reader::Reader;
};

std::uint64_t rows_kept(const RunState& rs) {
  return rs.series.posit > 1 ? static_cast<std::uint64_t>(rs.series.posit - 1) : 0;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string num(std::uint64_t v) { return std::to_string(v); }

// The checkpoint's fields after its header, in file order: the one list the
// size, the writer and the reader share. A reading archive stores into rs
// and x and checks, at each point where enough is known, that the state is
// one this build can continue, returning false with the reason; a writing
// archive or the size counter leaves rs and x as they are and returns true.
// A new field is one line here (and a new format version).
template <class A>
bool visit(A& a, RunState& rs, CheckpointExtras& x) {
  constexpr bool kReads = A::kReads;
  const char* const bad = "inconsistent (";

  // The kind of record: 0 a run in progress, 1 a completion record.
  std::uint8_t kind = x.complete ? 1 : 0;
  a.value(kind);
  if constexpr (kReads) {
    if (kind > 1) return a.refuse(bad + std::string("its kind of record ") + std::to_string(kind) + " is unknown)");
    x.complete = kind == 1;
  }

  // Parameters: the derived values and names must be those this build derives.
  Params& p = rs.par;
  a.value(p.l);
  a.value(p.q);
  a.value(p.ntoss);
  a.value(p.nsamp);
  a.value(p.nw);
  a.value(p.seed);
  a.value(p.nblck);
  if constexpr (kReads) {
    derive(p);
    stamp_names(p);
  }
  std::int64_t v = p.v, totsamp = p.totsamp;
  std::int32_t m = p.m;
  double pb = p.pb, fpb = p.fpb;
  std::string ident = p.ident, datafile = p.datafile, datafile1 = p.datafile1, seedtag = p.seedtag;
  a.value(v);
  a.value(m);
  a.value(pb);
  a.value(fpb);
  a.value(totsamp);
  a.text(ident);
  a.text(datafile);
  a.text(datafile1);
  a.text(seedtag);
  if constexpr (kReads) {
    if (!a.ok()) return a.refuse(bad + std::string("its parameters are cut short)"));
    if (v != p.v || m != p.m || !same_bits(pb, p.pb) || !same_bits(fpb, p.fpb) || totsamp != p.totsamp)
      return a.refuse(bad + std::string("its derived values differ from those of its parameters)"));
    if (ident != p.ident || datafile != p.datafile || datafile1 != p.datafile1 || seedtag != p.seedtag)
      return a.refuse(bad + std::string("its output names differ from those of its parameters)"));
    if (!tst_and_prt(p).empty()) return a.refuse(bad + std::string("its parameters are outside the accepted ranges)"));
  }
  // A completion record ends here.
  if (x.complete) return true;

  // The timer and the timing totals; the open interval goes, in the file
  // only, to the phase in progress.
  Timer& t = rs.timer;
  a.value(t.tval);
  a.value(t.t_curr);
  a.value(t.t_prev);
  a.value(t.t_elap);
  a.value(t.h_curr);
  a.value(t.h_prev);
  double t_toss = rs.t_toss, t_simu = rs.t_simu;
  if constexpr (!kReads) {
    if (rs.pos.phase == Progress::kThermalisation) t_toss += x.open_interval;
    else t_simu += x.open_interval;
  }
  a.value(rs.t_init);
  a.value(t_toss);
  a.value(t_simu);
  a.value(rs.t_meas);
  a.flag(rs.stdout_failed);
  if constexpr (kReads) {
    rs.t_toss = t_toss;
    rs.t_simu = t_simu;
    x.open_interval = 0.0;
  }

  // The loop positions.
  Progress& pos = rs.pos;
  a.value(pos.phase);
  a.value(pos.toss_done);
  a.value(pos.block);
  a.value(pos.sample);
  a.value(pos.sweep);
  std::int64_t samples_done = 0;
  if constexpr (kReads) {
    if (!a.ok()) return a.refuse(bad + std::string("it is cut short)"));
    const std::int64_t toss_total = std::max<std::int64_t>(toss_sweeps(p), 0);
    if (pos.phase == Progress::kThermalisation) {
      if (pos.toss_done < 0 || pos.toss_done > toss_total || pos.block != 1 || pos.sample != 0 || pos.sweep != 0)
        return a.refuse(bad + std::string("its thermalisation position is out of range)"));
    } else if (pos.phase == Progress::kProduction) {
      if (pos.block < 1 || pos.block > p.nblck || pos.sample < 0 || pos.sample >= p.nsamp || pos.sweep < 0 ||
          pos.sweep > p.nw)
        return a.refuse(bad + std::string("its production position is out of range)"));
      samples_done = static_cast<std::int64_t>(pos.block - 1) * p.nsamp + pos.sample;
    } else if (pos.phase == Progress::kAnalysis) {
      // The sweeps are over; the run was writing its outputs.
      if (pos.block != p.nblck + 1 || pos.sample != 0 || pos.sweep != 0)
        return a.refuse(bad + std::string("its position after the sweeps is out of range)"));
      samples_done = p.totsamp;
    } else {
      return a.refuse(bad + std::string("its phase ") + std::to_string(pos.phase) + " is not one a run is saved in)");
    }
  }
  if constexpr (A::kHeadOnly) return true;

  // The ledger of the outputs: which are written, and where the one in
  // progress began.
  OutputLedger& out = rs.out;
  a.value(out.done);
  a.value(out.pending);
  a.value(out.mark.dev);
  a.value(out.mark.ino);
  a.value(out.mark.offset);
  a.flag(out.prompt_first);
  if constexpr (kReads) {
    if (!a.ok()) return a.refuse(bad + std::string("it is cut short)"));
    if (out.done >= (1u << kOutputSteps) || out.pending < -1 || out.pending >= kOutputSteps || out.mark.offset < -1 ||
        (out.pending >= 0 && out.is_done(out.pending)))
      return a.refuse(bad + std::string("its ledger of outputs is out of range)"));
  }

  // The generator, its bytes as they are.
  std::uint32_t rng_size = sizeof(Rng);
  a.value(rng_size);
  if constexpr (kReads) {
    if (rng_size != sizeof(Rng)) return a.refuse(bad + std::string("its generator state is cut short)"));
  }
  a.bytes(&rs.rng, sizeof(Rng));
  if constexpr (kReads) {
    if (!a.ok()) return a.refuse(bad + std::string("its generator state is cut short)"));
    const Rng& g = rs.rng;
    if (g.ipnt1 < 1 || g.ipnt1 > Rng::kLong || g.ipnf1 < 1 || g.ipnf1 > Rng::kLong || g.ipnt2 < 1 ||
        g.ipnt2 > Rng::kShort || g.ipnf2 < 1 || g.ipnf2 > Rng::kShort || g.nrannr < 0 ||
        // A stream just seeded (no refill yet) stands past its buffer, so
        // that the first draw refills: saved before the first sweep.
        g.nrannr > (g.nrefill == 0 ? Rng::kBuffer : Rng::kHanded))
      return a.refuse(bad + std::string("its generator positions are out of range)"));
  }

  // The configuration and the bonds of the last placement.
  SweepState& s = rs.sw;
  Stats& st = rs.stats;
  std::int32_t sv = s.v, sm = s.m;
  double sfpb = s.fpb;
  std::int64_t nbonds = s.nbonds;
  a.value(sv);
  a.value(sm);
  a.value(sfpb);
  a.value(nbonds);
  if constexpr (kReads) {
    if (!a.ok() || sv != p.v || sm != p.m || !same_bits(sfpb, p.fpb))
      return a.refuse(bad + std::string("its configuration does not belong to its parameters)"));
    if (nbonds < 0 || static_cast<std::uint64_t>(nbonds) > a.remaining() / 8)
      return a.refuse(bad + std::string("its bond count is out of range)"));
    a.prepare(rs);
    if (s.st.size() < static_cast<std::size_t>(sv) || st.nblck_cap != p.nblck ||
        st.obs_store.size() < static_cast<std::size_t>(kRows * p.nblck) || rs.series.totsamp != p.totsamp)
      return a.refuse("not loadable here (the memory prepared for it is too small)");
    if (s.bond_ends.size() < static_cast<std::size_t>(2 * nbonds)) s.bond_ends.resize(2 * nbonds);
  }
  a.bytes(s.st.data(), static_cast<std::size_t>(std::max(sv, 0)));
  if constexpr (kReads) {
    for (std::int32_t i = 0; i < sv; ++i)
      if (s.st[i] < 0 || s.st[i] >= sm) return a.refuse(bad + std::string("a spin is out of range)"));
  }
  a.bytes(s.bond_ends.data(), 8 * static_cast<std::size_t>(std::max<std::int64_t>(nbonds, 0)));
  if constexpr (kReads) {
    for (std::int64_t b = 0; b < nbonds; ++b) {
      const std::int32_t lo = s.bond_ends[2 * b], hi = s.bond_ends[2 * b + 1];
      if (lo < 1 || hi > sv || lo >= hi) return a.refuse(bad + std::string("a bond is out of range)"));
    }
    s.nbonds = nbonds;
  }
  a.value(s.m1);
  a.value(s.szcl);
  a.value(s.occbndcl);
  a.value(s.lnksp);
  a.value(s.altspsz);

  // The statistics.
  a.value(st.quan);
  std::int32_t nblck_cap = st.nblck_cap;
  a.value(nblck_cap);
  if constexpr (kReads) {
    if (nblck_cap != p.nblck) return a.refuse(bad + std::string("its block count differs from its parameters)"));
  }
  a.bytes(st.obs_store.data(), kRows * 8 * static_cast<std::size_t>(std::max(st.nblck_cap, 0)));
  a.value(st.ave);
  a.value(st.dev);
  a.value(st.cor);
  a.flag(st.prt);

  // The sample series so far.
  std::int64_t series_totsamp = rs.series.totsamp, posit = rs.series.posit;
  a.value(series_totsamp);
  a.value(posit);
  if constexpr (kReads) {
    if (!a.ok() || series_totsamp != p.totsamp || posit != samples_done + 1)
      return a.refuse(bad + std::string("its sample series does not match its position)"));
    rs.series.posit = posit;
  }
  const std::size_t rows = static_cast<std::size_t>(rows_kept(rs));
  for (int c = 1; c <= 4; ++c) a.bytes(rs.series.column(c), 8 * rows);
  return true;
}

// The field list over a state that is only read: the writing archives
// leave it as it is.
template <class A>
void visit_const(A& a, const RunState& rs, const CheckpointExtras& x) {
  static_assert(!A::kReads);
  visit(a, const_cast<RunState&>(rs), const_cast<CheckpointExtras&>(x));
}

}  // namespace

std::uint64_t checkpoint_size(const RunState& rs, const CheckpointExtras& x) {
  SizeCounter c;
  visit_const(c, rs, x);
  return kHeaderSize + c.count() + 8;  // the header, the fields, the checksum
}

bool write_checkpoint(const RunState& rs, const CheckpointExtras& x, const CheckpointSink& sink) {
  Writer w(sink);
  w.bytes(kCheckpointMagic, sizeof kCheckpointMagic);
  w.value(kCheckpointVersion);
  for (std::uint32_t c : build_capacities().values) w.value(c);
  w.value(checkpoint_size(rs, x));
  visit_const(w, rs, x);
  return w.finish();
}

std::string checkpoint_bytes(const RunState& rs, const CheckpointExtras& x) {
  std::string out;
  out.reserve(static_cast<std::size_t>(checkpoint_size(rs, x)));
  write_checkpoint(rs, x, [&](const unsigned char* d, std::size_t n) {
    out.append(reinterpret_cast<const char*>(d), n);
    return true;
  });
  return out;
}

namespace {

// The header's checks against the file's size `n`, given its first
// `have` bytes (all of the header, or all of a shorter file): the magic word,
// the format version, the capacities and the recorded length. Empty when the
// header is sound, else the reason.
std::string header_refusal(const unsigned char* data, std::size_t have, std::uint64_t n) {
  if (n == 0) return "empty (not a cgpotts checkpoint)";
  const std::size_t magic_have = std::min<std::size_t>(have, sizeof kCheckpointMagic);
  if (std::memcmp(data, kCheckpointMagic, magic_have) != 0)
    return "not a cgpotts checkpoint (it does not start with CGPOTTS-CKPT)";
  if (n < kHeaderSize || have < kHeaderSize)
    return "truncated (" + num(n) + " bytes, shorter than a checkpoint's header)";
  std::uint32_t version = 0;
  std::memcpy(&version, data + sizeof kCheckpointMagic, 4);
  if (version != kCheckpointVersion) {
    std::string why = "written in checkpoint format version " + num(version) + "; this build reads version " +
                      num(kCheckpointVersion);
    if (version < kCheckpointVersion && version > 0)
      why += " (continue it with the release that wrote it, or remove it to start the run afresh)";
    return why;
  }
  const Capacities here = build_capacities();
  for (int i = 0; i < 8; ++i) {
    std::uint32_t there = 0;
    std::memcpy(&there, data + sizeof kCheckpointMagic + 4 + 4 * i, 4);
    if (there != here.values[i])
      return std::string("written by a build with other capacities (") + kCapacityNames[i] + " " + num(there) +
             " there, " + num(here.values[i]) + " here)";
  }
  std::uint64_t length = 0;
  std::memcpy(&length, data + kHeaderSize - 8, 8);
  if (n < length) return "truncated (" + num(n) + " of its " + num(length) + " bytes)";
  if (n > length) return "corrupt (" + num(n) + " bytes, longer than the " + num(length) + " it records)";
  return "";
}

// More than any checkpoint of this build can take: the largest graph, run
// and generator, with room for far more bonds than a sweep places (at most
// about 1.7 per vertex on average at the coupling of any accepted q).
std::uint64_t largest_checkpoint() {
  const std::uint64_t v = static_cast<std::uint64_t>(MxL) * static_cast<std::uint64_t>(MxL);
  const std::uint64_t bonds = 16 * v + (1u << 20);
  const std::uint64_t fixed = kHeaderSize + 1 + 4096 + sizeof(Rng) + 4096 + 8;
  return fixed + v + 8 * bonds + 8 * static_cast<std::uint64_t>(kRows) * static_cast<std::uint64_t>(MxBlck) +
         32 * static_cast<std::uint64_t>(MxSamp);
}

}  // namespace

bool read_checkpoint(const unsigned char* data, std::size_t n, RunState& rs, CheckpointExtras* x,
                     const PrepareState& prepare, std::string* err) {
  auto refuse = [&](const std::string& why) {
    *err = why;
    return false;
  };
  if (std::string why = header_refusal(data, n, n); !why.empty()) return refuse(why);
  std::uint64_t stored_sum = 0;
  std::memcpy(&stored_sum, data + n - 8, 8);
  if (n < kHeaderSize + 8 || fnv1a(kFnvOffset, data, n - 8) != stored_sum)
    return refuse("corrupt (its checksum does not match its contents)");
  Reader r(data, n, prepare, err);
  unsigned char header[kHeaderSize];
  r.bytes(header, sizeof header);
  if (!visit(r, rs, *x)) return false;
  if (!r.ok() || r.remaining() != 8) return refuse("inconsistent (its length does not match its contents)");
  return true;
}

namespace {

// Writes rs (with x) to `path` atomically; see save_checkpoint.
bool save_record(const std::string& path, const RunState& rs, const CheckpointExtras& x, std::string* err) {
  std::string why;
  const bool ok = replace_file_raw(
      path,
      [&](int fd, const std::string& tmp, std::string* w) {
        std::uint64_t written = 0;
        const bool all = write_checkpoint(rs, x, [&](const unsigned char* d, std::size_t n) {
          if (const int e = write_all(fd, d, n); e != 0) {
            *w = "cannot write '" + tmp + "': " + std::strerror(e);
            return false;
          }
          written += n;
          return true;
        });
        if (all && written != checkpoint_size(rs, x))
          *w = "wrote " + num(written) + " bytes, expected " + num(checkpoint_size(rs, x)) + ": " + std::strerror(EIO);
        return all && written == checkpoint_size(rs, x);
      },
      &why);
  if (!ok) *err = "cannot save the checkpoint '" + path + "': " + why;
  return ok;
}

}  // namespace

bool save_checkpoint(const std::string& path, const RunState& rs, const CheckpointExtras& x, std::string* err) {
  CheckpointExtras state = x;
  state.complete = false;
  return save_record(path, rs, state, err);
}

bool save_completion_record(const std::string& path, const RunState& rs, std::string* err) {
  CheckpointExtras x;
  x.complete = true;
  return save_record(path, rs, x, err);
}

LoadResult load_checkpoint(const std::string& path, RunState& rs, CheckpointExtras* x, const PrepareState& prepare,
                           std::string* err) {
  // O_NONBLOCK: a FIFO in the checkpoint's place must not block the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  auto io_fail = [&](const std::string& what) {
    const int e = errno;
    if (fd >= 0) close(fd);
    *err = "cannot read the checkpoint '" + path + "': " + what + std::strerror(e);
    return LoadResult::kRefused;
  };
  auto refused = [&](const std::string& why) {
    if (fd >= 0) close(fd);
    *err = "the checkpoint '" + path + "' is refused: " + why +
           "; it is left as it is (remove it to start the run afresh)";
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
  auto read_at = [&](unsigned char* to, std::size_t want, std::size_t from) -> std::size_t {
    std::size_t got = 0;
    while (got < want) {
      const ssize_t k = pread(fd, to + got, want - got, static_cast<off_t>(from + got));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) break;
      got += static_cast<std::size_t>(k);
    }
    return got;
  };
  // The header first: a file that is not a checkpoint of this build, or whose
  // size is not the one it records, is refused without reading the rest.
  const std::uint64_t size = static_cast<std::uint64_t>(sb.st_size);
  unsigned char header[kHeaderSize];
  const std::size_t have = read_at(header, static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize)), 0);
  if (have < std::min<std::uint64_t>(size, kHeaderSize)) return io_fail("");
  if (std::string why = header_refusal(header, have, size); !why.empty()) return refused(why);
  // Only then is memory taken for it, and never more than a checkpoint of
  // this build can need.
  if (size > largest_checkpoint())
    return refused("too large (" + num(size) + " bytes; no checkpoint of this build exceeds " +
                   num(largest_checkpoint()) + ")");
  std::vector<unsigned char> data;
  try {
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return refused("too large to load (" + num(size) + " bytes)");
  } catch (const std::length_error&) {
    return refused("too large to load (" + num(size) + " bytes)");
  }
  // A file cut short meanwhile is refused as truncated.
  const std::size_t got = read_at(data.data(), data.size(), 0);
  close(fd);
  std::string why;
  if (!read_checkpoint(data.data(), got, rs, x, prepare, &why)) {
    *err = "the checkpoint '" + path + "' is refused: " + why +
           "; it is left as it is (remove it to start the run afresh)";
    return LoadResult::kRefused;
  }
  return x->complete ? LoadResult::kComplete : LoadResult::kLoaded;
}

bool read_checkpoint_head(const std::string& path, CheckpointHead* head, std::string* err) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return *err = std::string("unreadable (") + std::strerror(errno) + ")", false;
  struct stat sb {};
  if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    const int e = errno;
    close(fd);
    *err = S_ISREG(sb.st_mode) ? std::string("unreadable (") + std::strerror(e) + ")" : "not a regular file";
    return false;
  }
  std::vector<unsigned char> data(static_cast<std::size_t>(std::min<std::uint64_t>(sb.st_size, kHeadBytes)));
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t k = pread(fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += static_cast<std::size_t>(k);
  }
  close(fd);
  if (got < data.size()) return *err = "unreadable (shorter than its size)", false;
  if (std::string why = header_refusal(data.data(), got, static_cast<std::uint64_t>(sb.st_size)); !why.empty())
    return *err = why, false;
  auto rs = std::make_unique<RunState>();
  CheckpointExtras x;
  const PrepareState none;
  HeadReader r(data.data(), got, none, err);
  unsigned char header[kHeaderSize];
  r.bytes(header, sizeof header);
  if (!visit(r, *rs, x)) return false;
  if (!r.ok()) return *err = "inconsistent (it is cut short)", false;
  head->params = rs->par;
  head->complete = x.complete;
  head->pos = rs->pos;
  return true;
}

}  // namespace cgpotts
