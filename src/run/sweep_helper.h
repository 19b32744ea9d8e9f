// The sweep's helper thread for one run, and on large graphs its team of
// threads: there is neither where the run may not use a second thread
// (--threads 1, one processor) or has no sweeps; otherwise a HelperGate
// decides between sweeps whether it runs, and how many processors it may
// take. Graphs of more than kTeamVertices vertices take the
// parallel sweep on that many threads (at most --threads) when they are at
// least least_team(V), and the helper otherwise; smaller graphs take the
// helper. The helper is started on the run's stream as it stands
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
  // The same with another gate and clock (in seconds), the size from
  // which the team sweeps and the least team there, for tests.
  SweepHelper(const RunState& rs, std::unique_ptr<HelperGate> gate, std::function<double()> now,
              std::int32_t team_vertices = kTeamVertices, int least_team = 0);

  // Graphs of more vertices than this take the team (from L = 725 on)
  // when the gate lets the run have at least least_team(V) processors; the
  // helper otherwise.
  static constexpr std::int32_t kTeamVertices = 1 << 19;
  // Up to this size the team's phases are short (a sweep of a few
  // milliseconds): at L = 1024 a team of 8 was only as fast as the helper
  // (6.7 against 6.6-6.9 ns per vertex per sweep) and one of 15 1.5x
  // faster, so the team takes 12 processors or more there; beyond it a team
  // of ParallelSweep::kMinThreads already gains.
  static constexpr std::int32_t kLargeTeamVertices = 1 << 21;
  static constexpr int kLeastSmallTeam = 12;
  static int least_team(std::int64_t v) {
    return v > kLargeTeamVertices ? ParallelSweep::kMinThreads : kLeastSmallTeam;
  }
  ~SweepHelper();
  SweepHelper(const SweepHelper&) = delete;
  SweepHelper& operator=(const SweepHelper&) = delete;

  // The helper for the next sweep, started or stopped as the gate decides
  // now; nullptr: the sweep goes without.
  StepsAhead* before_sweep(const RunState& rs) {
    if (!gate_) return nullptr;
    bool want = gate_->wanted(now_());
    if (team_) {
      size_team(want);
      want = want && !team_->takes(rs.sw);
    }
    if (want != (ahead_ != nullptr)) switch_to(want, rs);
    return ahead_.get();
  }
  // The team for the next sweep (after before_sweep), or nullptr.
  ParallelSweep* team() { return team_.get(); }

  // One sweep of rs with the helper or team the gate gives. The first sweep
  // of a run with a team asks the gate again between its two halves: on a
  // large graph the recolouring alone outlasts the gate's first window, and
  // the placement may then be the team's.
  void sweep(RunState& rs);

  const HelperGate* gate() const { return gate_.get(); }

 private:
  void switch_to(bool on, const RunState& rs);
  // The team's size for the next sweep: the processors the gate gives when
  // it is on and they are at least least_team_, 1 otherwise.
  void size_team(bool on) {
    const int n = on ? std::min(gate_->processors(), team_->team().capacity()) : 1;
    team_->team().set_size(n >= least_team_ ? n : 1);
  }
  // least_team 0: least_team(V).
  void make_team(const RunState& rs, std::int32_t team_vertices, int least_team);

  std::unique_ptr<HelperGate> gate_;  // nullptr: never a helper
  std::function<double()> now_;
  std::unique_ptr<StepsAhead> ahead_;
  std::unique_ptr<ParallelSweep> team_;  // graphs past the team's size, --threads >= least_team_
  bool swept_ = false;                   // a sweep was made
  int least_team_ = ParallelSweep::kMinThreads;
};

}  // namespace cgpotts
