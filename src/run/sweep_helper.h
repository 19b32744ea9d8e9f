// The sweep's helper thread for one run: there is none where the run may not
// use a second thread (--threads 1, one processor) or has no sweeps;
// otherwise a HelperGate decides between sweeps whether it runs, and it is
// started on the run's stream as it stands and stopped accordingly. Owned
// here and handed to each sweep as an argument.
#pragma once

#include <functional>
#include <memory>

#include "run/helper_gate.h"
#include "run/run_state.h"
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
    const bool want = gate_->wanted(now_());
    if (want != (ahead_ != nullptr)) switch_to(want, rs);
    return ahead_.get();
  }

  const HelperGate* gate() const { return gate_.get(); }

 private:
  void switch_to(bool on, const RunState& rs);

  std::unique_ptr<HelperGate> gate_;  // nullptr: never a helper
  std::function<double()> now_;
  std::unique_ptr<StepsAhead> ahead_;
};

}  // namespace cgpotts
