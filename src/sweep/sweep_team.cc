#include "sweep/sweep_team.h"

#include <chrono>

namespace cgpotts {
namespace {

constexpr int kSpins = 1 << 14;  // looks at the slot before sleeping (some tens of microseconds)

inline void relax() {
#if defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

SweepTeam::SweepTeam(int capacity)
    : capacity_(capacity < 1 ? 1 : capacity), size_(capacity_), slots_(new Slot[capacity_]) {
  workers_.reserve(static_cast<std::size_t>(capacity_ - 1));
  for (int t = 1; t < capacity_; ++t) workers_.emplace_back([this, t] { work(t); });
}

SweepTeam::~SweepTeam() {
  stop_.store(true, std::memory_order_release);
  for (int t = 1; t < capacity_; ++t) {
    slots_[t].serial.fetch_add(1, std::memory_order_release);
    slots_[t].serial.notify_one();
  }
  for (auto& w : workers_) w.join();
}

void SweepTeam::run(int n, const std::function<void(int)>& job) {
  if (n > capacity_) n = capacity_;
  if (n <= 1) {
    job(0);
    return;
  }
  job_ = &job;
  done_.store(0, std::memory_order_relaxed);
  for (int t = 1; t < n; ++t) {
    slots_[t].serial.fetch_add(1, std::memory_order_release);
    slots_[t].serial.notify_one();
  }
  job(0);
  for (int spins = 0; done_.load(std::memory_order_acquire) < n - 1; ++spins) {
    if (spins < kSpins) {
      relax();
    } else {
      std::this_thread::yield();
    }
  }
  job_ = nullptr;
}

void SweepTeam::work(int t) {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t now = slots_[t].serial.load(std::memory_order_acquire);
    for (int spins = 0; now == seen && spins < kSpins; ++spins) {
      relax();
      now = slots_[t].serial.load(std::memory_order_acquire);
    }
    while (now == seen) {
      slots_[t].serial.wait(seen, std::memory_order_acquire);
      now = slots_[t].serial.load(std::memory_order_acquire);
    }
    seen = now;
    if (stop_.load(std::memory_order_acquire)) return;
    (*job_)(t);
    done_.fetch_add(1, std::memory_order_release);
  }
}

}  // namespace cgpotts
