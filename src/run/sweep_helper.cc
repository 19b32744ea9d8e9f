#include "run/sweep_helper.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "input/checks.h"
#include "run/idle_processors.h"

namespace cgpotts {
namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool may_have_helper(const RunState& rs) {
  const bool sweeps = toss_sweeps(rs.par) > 0 || rs.par.nw > 0;  // a run may have none
  // With one usable thread, or sw.v below 2, gate_ stays null and before_sweep returns nullptr
  // every time.
  return sweeps && usable_threads(rs.threads) >= 2 && rs.sw.v >= 2;
}

}  // namespace

SweepHelper::SweepHelper(const RunState& rs) : now_(steady_seconds) {
  if (!may_have_helper(rs)) return;
  auto idle = std::make_shared<IdleProcessors>();
  // Runs started together scatter their waits by their process numbers.
  const auto seed = static_cast<std::uint64_t>(getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  gate_ = std::make_unique<HelperGate>([idle] { return idle->sample(); }, seed);
  make_team(rs, kTeamVertices, 0);
}

void SweepHelper::make_team(const RunState& rs, std::int32_t team_vertices, int least_team) {
  const int threads = std::min(usable_threads(rs.threads), ParallelSweep::kMaxThreads);
  least_team_ = std::max(least_team > 0 ? least_team : SweepHelper::least_team(rs.sw.v), ParallelSweep::kMinThreads);
  if (rs.sw.v > std::max(team_vertices, ParallelSweep::kMinVertices) && threads >= least_team_) {
    team_ = std::make_unique<ParallelSweep>(threads);
    team_->team().set_size(1);
  }
}

SweepHelper::SweepHelper(const RunState& rs, std::unique_ptr<HelperGate> gate, std::function<double()> now,
                         std::int32_t team_vertices, int least_team)
    : now_(std::move(now)) {
  if (!may_have_helper(rs)) return;
  gate_ = std::move(gate);
  make_team(rs, team_vertices, least_team);
}

SweepHelper::~SweepHelper() = default;

void SweepHelper::sweep(RunState& rs) {
  StepsAhead* ahead = before_sweep(rs);
  const bool first = !swept_;
  swept_ = true;
  if (!first || !team_ || ahead || team_->takes(rs.sw)) {
    markov(rs.sw, rs.rng, ahead, team_.get());
    return;
  }
  // On one thread so far (the gate's first window): the recolouring, then
  // the gate once more. Only the team may start here, never the helper,
  // which starts between sweeps.
  cl2sp(rs.sw, rs.rng);
  size_team(gate_->wanted(now_()));
  if (team_->takes(rs.sw)) {
    team_->sp2cl(rs.sw, rs.rng);
  } else {
    sp2cl(rs.sw, rs.rng);
  }
}

void SweepHelper::switch_to(bool on, const RunState& rs) {
  if (on) ahead_ = std::make_unique<StepsAhead>(rs.rng, rs.sw.fpb, rs.sw.v);
  else ahead_.reset();
}

}  // namespace cgpotts
