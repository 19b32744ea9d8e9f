#include "sweep/sweep_team.h"

namespace cgpotts {
namespace {

constexpr int kSpins = 1 << 14;  // looks for a phase before sleeping (some tens of microseconds)

inline void relax() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

constexpr std::uint64_t kPieceMask = 0xffff;
inline std::uint32_t serial_of(std::uint64_t c) { return static_cast<std::uint32_t>(c >> 32); }
inline std::uint32_t pieces_of(std::uint64_t c) { return static_cast<std::uint32_t>(c >> 16 & kPieceMask); }
inline std::uint32_t next_of(std::uint64_t c) { return static_cast<std::uint32_t>(c & kPieceMask); }

}  // namespace

SweepTeam::SweepTeam(int capacity)
    : capacity_(capacity < 1              ? 1
                : capacity > kMaxCapacity ? kMaxCapacity
                                          : capacity),
      size_(capacity_),
      slots_(new Slot[capacity_]) {
  workers_.reserve(static_cast<std::size_t>(capacity_ - 1));
  for (int t = 1; t < capacity_; ++t) workers_.emplace_back([this, t] { work(t); });
}

SweepTeam::~SweepTeam() {
  stop_.store(true, std::memory_order_seq_cst);
  for (int t = 1; t < capacity_; ++t) {
    slots_[t].serial.store(serial_ + 1, std::memory_order_seq_cst);
    slots_[t].serial.notify_one();
  }
  for (auto& w : workers_) w.join();
}

void SweepTeam::take_pieces(std::uint32_t serial) {
  std::uint64_t c = claim_.load(std::memory_order_acquire);
  while (serial_of(c) == serial && next_of(c) < pieces_of(c)) {
    if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    // The claim holds the phase open: its job stays until this piece is done.
    (*job_)(static_cast<int>(next_of(c)));
    done_.fetch_add(1, std::memory_order_release);
    c = claim_.load(std::memory_order_acquire);
  }
}

void SweepTeam::run(int n, const std::function<void(int)>& job) {
  if (n > capacity_) n = capacity_;
  if (n <= 1) {
    job(0);
    return;
  }
  job_ = &job;
  done_.store(0, std::memory_order_relaxed);
  ++serial_;
  claim_.store(std::uint64_t{serial_} << 32 | static_cast<std::uint64_t>(n) << 16, std::memory_order_release);
  // Only the workers 1 .. n-1 are woken: a team of n takes n processors.
  for (int t = 1; t < n; ++t) {
    slots_[t].serial.store(serial_, std::memory_order_seq_cst);
    if (slots_[t].sleeping.load(std::memory_order_seq_cst)) slots_[t].serial.notify_one();
  }
  take_pieces(serial_);
  for (int spins = 0; done_.load(std::memory_order_acquire) < n; ++spins) {
    if (spins < kSpins) {
      relax();
    } else {
      std::this_thread::yield();
    }
  }
  job_ = nullptr;
}

void SweepTeam::work(int t) {
  Slot& slot = slots_[t];
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t now = slot.serial.load(std::memory_order_acquire);
    for (int spins = 0; now == seen && spins < kSpins; ++spins) {
      relax();
      now = slot.serial.load(std::memory_order_acquire);
    }
    if (now == seen) {
      slot.sleeping.store(true, std::memory_order_seq_cst);
      while ((now = slot.serial.load(std::memory_order_seq_cst)) == seen)
        slot.serial.wait(seen, std::memory_order_seq_cst);
      slot.sleeping.store(false, std::memory_order_relaxed);
    }
    seen = now;
    if (stop_.load(std::memory_order_acquire)) return;
    take_pieces(seen);
  }
}

}  // namespace cgpotts
