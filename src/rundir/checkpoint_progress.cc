#include "rundir/checkpoint_progress.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>

#include "input/checks.h"
#include "input/param_line.h"
#include "run/checkpoint.h"
#include "run/progress_line.h"

namespace cgpotts::rundir {
namespace {

// Reads little-endian fields one after another; past the end it fails.
class Fields {
 public:
  explicit Fields(const std::string& bytes) : b_(bytes) {}
  template <class T>
  T get() {
    T v{};
    if (ok_ && sizeof v <= b_.size() - at_) std::memcpy(&v, b_.data() + at_, sizeof v);
    else ok_ = false;
    at_ += ok_ ? sizeof v : 0;
    return v;
  }
  void skip(std::size_t n) {
    if (ok_ && n <= b_.size() - at_) at_ += n;
    else ok_ = false;
  }
  void skip_text() {
    const std::uint32_t n = get<std::uint32_t>();
    if (n > 256) ok_ = false;
    skip(n);
  }
  bool ok() const { return ok_; }

 private:
  const std::string& b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

bool read_saved_progress(const std::string& path, SavedProgress* out, std::string* err) {
  const std::string where = "checkpoint '" + path + "'";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return *err = where + " cannot be read: " + std::strerror(errno), false;
  if (!S_ISREG(st.st_mode)) return *err = where + " is not a regular file", false;
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return *err = where + " cannot be read", false;
  head.resize(static_cast<std::size_t>(in.gcount()));

  Fields f(head);
  char magic[sizeof kCheckpointMagic];
  for (char& c : magic) c = f.get<char>();
  if (!f.ok() || std::memcmp(magic, kCheckpointMagic, sizeof magic) != 0)
    return *err = where + " is not a checkpoint", false;
  if (f.get<std::uint32_t>() != kCheckpointVersion) return *err = where + " is of another format version", false;
  f.skip(8 * sizeof(std::uint32_t));  // the capacities
  const std::uint64_t length = f.get<std::uint64_t>();
  if (!f.ok() || length != static_cast<std::uint64_t>(st.st_size))
    return *err = where + " is truncated or damaged (its length is not the one it records)", false;

  const std::uint8_t kind = f.get<std::uint8_t>();  // 0 a run in progress, 1 a completion record
  if (!f.ok() || kind > 1) return *err = where + " is damaged (its kind of record is unknown)", false;
  out->complete = kind == 1;
  Params& p = out->params;
  p = Params();
  p.l = f.get<std::int32_t>();
  p.q = f.get<double>();
  p.ntoss = f.get<std::int32_t>();
  p.nsamp = f.get<std::int32_t>();
  p.nw = f.get<std::int32_t>();
  p.seed = f.get<std::int32_t>();
  p.nblck = f.get<std::int32_t>();
  f.skip(8 + 4 + 8 + 8 + 8);                      // V, m, pb, fpb, totsamp
  for (int i = 0; i < 4; ++i) f.skip_text();      // the output names
  if (out->complete) {
    // A completion record ends with its parameters.
    if (!f.ok()) return *err = where + " is truncated", false;
    derive(p);
    if (!tst_and_prt(p).empty()) return *err = where + " holds parameters outside the accepted ranges", false;
    out->percent = 100.0;
    return true;
  }
  f.skip(8 * 4 + 3 * 8 + 2 * 4 + 4 * 8 + 1);      // the timer, the timing totals, stdout_failed
  Progress pos;
  pos.phase = f.get<std::int32_t>();
  pos.toss_done = f.get<std::int64_t>();
  pos.block = f.get<std::int32_t>();
  pos.sample = f.get<std::int32_t>();
  pos.sweep = f.get<std::int32_t>();
  if (!f.ok()) return *err = where + " is truncated", false;
  if (pos.phase != Progress::kThermalisation && pos.phase != Progress::kProduction &&
      pos.phase != Progress::kAnalysis)
    return *err = where + " is damaged (its phase is not one a run is saved in)", false;
  derive(p);
  if (!tst_and_prt(p).empty()) return *err = where + " holds parameters outside the accepted ranges", false;
  const std::int64_t total = sweeps_total(p), done = sweeps_done(p, pos);
  if (done < 0 || done > total) return *err = where + " holds a position outside its run", false;
  out->percent = total > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(total) : 100.0;
  return true;
}

}  // namespace cgpotts::rundir
