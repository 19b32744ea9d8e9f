// The threads of the parallel sweep: the run's own thread and up to
// capacity - 1 workers, started once and handed one phase of work at a time.
//
// run(n, job) calls job(t) once for each piece t = 0 .. n-1 of a phase and
// returns when every call has returned. The pieces are claimed one at a
// time by whichever of the threads comes first, the caller's included, so
// that a worker the system has not scheduled yet holds nothing up: the
// others take its pieces, and a worker that comes after the last piece was
// claimed leaves the phase alone. What a job computes must therefore depend
// on its piece only, never on the thread it runs on, and no piece may wait
// for another. A phase's writes are seen by every thread in the next phase
// (each claim is an atomic read-modify-write of one word, each finished
// piece an atomic release add that the caller reads with acquire). A worker
// without a phase spins a while for the next one (phases follow each other
// within microseconds inside a sweep), then sleeps until woken, so a team
// between sweeps or with a smaller n costs no processor time.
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
  // At most kMaxCapacity threads (the pieces of a phase are counted in 16
  // bits).
  static constexpr int kMaxCapacity = 1 << 15;
  explicit SweepTeam(int capacity);
  ~SweepTeam();  // stops and joins the workers
  SweepTeam(const SweepTeam&) = delete;
  SweepTeam& operator=(const SweepTeam&) = delete;

  int capacity() const { return capacity_; }
  // The threads the sweeps use, 1 .. capacity (set between sweeps).
  int size() const { return size_; }
  void set_size(int n) { size_ = n < 1 ? 1 : n > capacity_ ? capacity_ : n; }

  // job(t) for t = 0 .. n-1 (n at most capacity), on up to n threads.
  void run(int n, const std::function<void(int)>& job);
  void run(const std::function<void(int)>& job) { run(size_, job); }

 private:
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> serial{0};  // the last phase handed to this worker
    std::atomic<bool> sleeping{false};
  };
  // Claims and runs pieces of the phase `serial` while any are left.
  void take_pieces(std::uint32_t serial);
  void work(int t);

  int capacity_;
  int size_;
  std::uint32_t serial_ = 0;  // of the last phase handed out
  const std::function<void(int)>* job_ = nullptr;
  std::unique_ptr<Slot[]> slots_;
  // The phase being handed out: its serial in the high 32 bits, its number
  // of pieces in the next 16 and the next piece to claim in the low 16.
  alignas(64) std::atomic<std::uint64_t> claim_{0};
  alignas(64) std::atomic<int> done_{0};  // pieces of this phase finished
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace cgpotts
