#include "run/helper_gate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cgpotts {

namespace {

// The seed mixed (splitmix64's finish), so that neighbouring seeds give
// unrelated waits.
std::uint64_t mixed(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z ? z : 1;  // xorshift needs a state other than 0
}

}  // namespace

HelperGate::HelperGate(std::function<double()> idle_since_last, std::uint64_t seed)
    : idle_(std::move(idle_since_last)), x_(mixed(seed)) {}

double HelperGate::scatter() {  // a factor in [0.5, 1.5)
  x_ ^= x_ << 13;
  x_ ^= x_ >> 7;
  x_ ^= x_ << 17;
  return 0.5 + static_cast<double>(x_ >> 11) * 0x1p-53;
}

bool HelperGate::decide(double now) {
  if (!started_) {  // the measurement starts here
    started_ = true;
    idle_();
    window_start_ = now;
    window_end_ = now + kFirstWindow;
    return on_;
  }
  const double idle = idle_();
  // A window no longer than the short first one may have seen only runs
  // that were starting together with this one.
  const bool long_window = now - window_start_ > 2 * kFirstWindow;
  window_start_ = now;
  window_end_ = now + kWindow;
  constexpr int kMostExtra = 1 << 12;
  // All the idle processors but half a processor, when there are at least
  // kStartIdle of them (none measured: one).
  auto spare = [&] { return idle >= kStartIdle ? static_cast<int>(std::min<double>(idle - 0.5, kMostExtra)) : 0; };
  if (on_ && !(idle >= kKeepIdle) && !std::isnan(idle)) {
    on_ = false;
    ++stops_;
    if (now - on_since_ < kShortRun) {  // others took the processors too: wait, longer each time
      not_before_ = now + retry_ * scatter();
      retry_ = std::min(2.0 * retry_, kMaxRetry);
    } else {
      retry_ = kRetry;
    }
  } else if (!on_ && (std::isnan(idle) || idle >= kStartIdle) && now >= not_before_) {
    on_ = true;
    on_since_ = now;
    ++starts_;
    // Over a short window, 2 (runs started together would otherwise each take
    // every idle processor at once); more in the windows after while
    // processors stay idle beside the run.
    extra_ = long_window ? std::max(1, spare()) : 1;
  } else if (on_) {
    extra_ = std::min(extra_ + spare(), kMostExtra);
  }
  return on_;
}

}  // namespace cgpotts
