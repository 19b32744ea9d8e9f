// The sweep's helper thread for one run, and on large graphs its team of
// threads: there is neither where the run may not use a second thread
// (--threads 1, one processor) or has no sweeps; otherwise a HelperGate
// decides between sweeps whether it runs, and how many processors it may
// take. Graphs of more than ParallelSweep::kMinVertices vertices take the
// parallel sweep on that many threads (at most --threads) when they are at
// least ParallelSweep::kMinThreads, and the helper otherwise; smaller graphs
// take the helper. The helper is started on the run's stream as it stands
// and stopped accordingly; the team's threads are started once and sleep
// while it is not used. Owned here and handed to each sweep as arguments.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>

#include "run/helper_gate.h"
#include "run/run_state.h"
#include "sweep/parallel_sweep.h"
#include "sweep/steps_ahead.h"

namespace cgpotts {

class SweepHelper {
 public:
  // The gate measures this machine's idle processors on the steady clock.
  explicit SweepHelper(const RunState& rs);
  // The same with another gate and clock (in seconds), for tests.
  SweepHelper(const RunState& rs, std::unique_ptr<HelperGate> gate, std::function<double()> now);
  ~SweepHelper();
  SweepHelper(const SweepHelper&) = delete;
  SweepHelper& operator=(const SweepHelper&) = delete;

  // The helper for the next sweep, started or stopped as the gate decides
  // now; nullptr: the sweep goes without.
  StepsAhead* before_sweep(const RunState& rs) {
    if (!gate_) return nullptr;
    bool want = gate_->wanted(now_());
    if (team_) {
      const int n = want ? std::min(gate_->processors(), team_->team().capacity()) : 1;
      team_->team().set_size(n >= ParallelSweep::kMinThreads ? n : 1);
      want = want && !team_->takes(rs.sw);
    }
    if (want != (ahead_ != nullptr)) switch_to(want, rs);
    return ahead_.get();
  }
  // The team for the next sweep (after before_sweep), or nullptr.
  ParallelSweep* team() { return team_.get(); }

  const HelperGate* gate() const { return gate_.get(); }

 private:
  void switch_to(bool on, const RunState& rs);
  void make_team(const RunState& rs);

  std::unique_ptr<HelperGate> gate_;  // nullptr: never a helper
  std::function<double()> now_;
  std::unique_ptr<StepsAhead> ahead_;
  std::unique_ptr<ParallelSweep> team_;  // graphs past ParallelSweep::kMinVertices, --threads >= kMinThreads
};

}  // namespace cgpotts
