// The threads of the parallel sweep: the run's own thread and up to
// capacity - 1 workers, started once and handed one phase of work at a time.
//
// run(n, job) calls job(t) for t = 0 .. n-1, t = 0 on the calling thread and
// the rest on workers 1 .. n-1, and returns when every call has returned; a
// phase's writes are then seen by every thread in the next phase (each
// hand-over and each report of a finished job is an atomic release read
// with acquire). A worker that has no phase spins a while for the next one
// (phases follow each other within microseconds inside a sweep), then
// sleeps on its own word until woken, so a team between sweeps or with a
// smaller n costs no processor time.
//
// Thread safety: one thread owns the team and calls run and size; jobs run
// on the workers and must not call run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace cgpotts {

class SweepTeam {
 public:
  explicit SweepTeam(int capacity);
  ~SweepTeam();  // stops and joins the workers
  SweepTeam(const SweepTeam&) = delete;
  SweepTeam& operator=(const SweepTeam&) = delete;

  int capacity() const { return capacity_; }
  // The threads the sweeps use, 1 .. capacity (set between sweeps).
  int size() const { return size_; }
  void set_size(int n) { size_ = n < 1 ? 1 : n > capacity_ ? capacity_ : n; }

  // job(t) for t = 0 .. n-1 (n at most capacity), on n threads at once.
  void run(int n, const std::function<void(int)>& job);
  void run(const std::function<void(int)>& job) { run(size_, job); }

 private:
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> serial{0};  // the owner's count of phases handed to this worker
  };
  void work(int t);

  int capacity_;
  int size_;
  const std::function<void(int)>* job_ = nullptr;
  std::unique_ptr<Slot[]> slots_;
  alignas(64) std::atomic<int> done_{0};
  alignas(64) std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace cgpotts
