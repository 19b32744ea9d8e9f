#include "sweep/link_handoff.h"

#include <immintrin.h>

#include <algorithm>
#include <thread>

#include "sweep/union_find.h"

namespace cgpotts {

// ---- helper ----

bool LinkHandoff::pending() const {
  const std::uint64_t serial = serial_.load(std::memory_order_relaxed);
  if (serial == 0 || serial == h_stopped_) return false;
  return serial != h_serial_ || published_.load(std::memory_order_relaxed) > h_done_;
}

bool LinkHandoff::piece() {
  if (!pending()) return false;
  const std::uint64_t serial = serial_.load(std::memory_order_acquire);
  if (serial != h_serial_) {
    h_serial_ = serial;
    h_done_ = 0;
    h_joins_ = 0;
  }
  if (published_.load(std::memory_order_relaxed) <= h_done_) return false;
  busy_.store(true);
  if (stop_.load() >= serial) {
    busy_.store(false, std::memory_order_release);
    h_stopped_ = serial;
    return false;
  }
  const std::int64_t to = std::min(published_.load(std::memory_order_acquire), h_done_ + kPiece);
  if (to > h_done_) {
    h_joins_ +=
        link_forward(parent_.load(std::memory_order_relaxed), ends_.load(std::memory_order_relaxed), h_done_, to);
    h_done_ = to;
    linked_serial_.store(serial, std::memory_order_relaxed);
    linked_count_.store(to, std::memory_order_relaxed);
    linked_joins_.store(h_joins_, std::memory_order_relaxed);
  }
  busy_.store(false, std::memory_order_release);
  return true;
}

// ---- owner ----

void LinkHandoff::open(std::int32_t* parent, const std::int32_t* ends) {
  if (open_) {
    std::int32_t joins;
    close(&joins);
  }
  // Serials start at 1, leaving 0 to mean that nothing was ever opened.
  ++posted_;
  published_.store(0, std::memory_order_relaxed);
  parent_.store(parent, std::memory_order_relaxed);
  ends_.store(ends, std::memory_order_relaxed);
  serial_.store(posted_, std::memory_order_release);
  open_ = true;
  if (bell_.sleeping()) bell_.ring();
}

std::int64_t LinkHandoff::close(std::int32_t* joins) {
  *joins = 0;
  if (!open_) return 0;
  open_ = false;
  stop_.store(posted_);
  // A piece takes microseconds; a helper that lost its processor meanwhile
  // gets this one.
  for (int k = 0; busy_.load(); ++k)
    if (k < 4096) _mm_pause();
    else std::this_thread::yield();
  // busy_ was cleared with release after the counts, and the load that saw
  // it clear is sequentially consistent (so an acquire): the counts are the
  // final ones of this serial, or of an earlier one (then nothing was joined).
  if (linked_serial_.load(std::memory_order_relaxed) != posted_) return 0;
  *joins = linked_joins_.load(std::memory_order_relaxed);
  return linked_count_.load(std::memory_order_relaxed);
}

}  // namespace cgpotts
