// How the helper thread sleeps and how the run wakes it.
//
// Thread safety: ring() and sleeping() are called by the run's thread (the
// owner), sleep_unless() only by the helper.
//
// No wake-up is lost when the owner stores what the helper waits for (with
// a sequentially consistent store) before it looks at sleeping(), and busy()
// reads it with a sequentially consistent load: the helper announces its
// sleep before it tests busy(), so of the owner's store and the helper's
// announcement one side sees the other's. Then either busy() is true and the
// helper does not sleep, or the owner sees it sleeping and rings; a ring
// after the helper read the count ends the wait at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace cgpotts {

class HelperBell {
 public:
  // Owner: whether the helper sleeps (or is about to), and the wake-up.
  bool sleeping() const { return sleeping_.load(); }
  void ring() {
    count_.fetch_add(1);
    count_.notify_all();
  }
  // Helper: sleeps until the bell rings, unless busy() is true already.
  template <class Busy>
  void sleep_unless(Busy busy) {
    sleeping_.store(true);
    const std::uint32_t b = count_.load();
    if (!busy()) count_.wait(b);
    sleeping_.store(false);
  }

 private:
  alignas(64) std::atomic<std::uint32_t> count_{0};
  std::atomic<bool> sleeping_{false};
};

}  // namespace cgpotts
