// The sweep's helper thread: part of the bond placement done by a second
// processor while the run's thread (the owner) sweeps.
//
// The helper does two kinds of work, each a piece of its own:
// - steps (step_ring.h): it runs its own copy of the random stream ahead of
//   the run's and makes the geometric steps of every buffer, which the
//   placement then takes instead of computing them;
// - joining (link_handoff.h), on graphs of more than kLinkVertices
//   vertices: while the placement stores the bonds, the helper joins the
//   first ones into the union-find, and cl2sp joins the rest. The ring then
//   holds enough buffers for the draws of a whole sweep, so that the steps
//   of a placement are made while the clusters are joined and recoloured,
//   and the helper's time during the placement goes to the joining.
//
// Invariants:
// - The helper only changes who computes, never what: whatever it has not
//   made in time, or made from a stream that is not the run's, the sweep
//   makes itself, exactly as without a helper, so nothing the run prints
//   depends on the helper, on its timing or on whether there is one.
// - The owner never waits for the helper, except in LinkHandoff::close for
//   the piece of joining in hand (a few microseconds of work).
// - The helper's order of work: steps while it is fewer than kNearSlots
//   buffers ahead of the owner, then a piece of joining, then steps further
//   ahead. With nothing to do it spins 50 us, then sleeps on the bell until
//   the owner has used up half the ring, a joining is opened or bonds are
//   published, or it is stopped.
//
// Thread safety: one owner thread calls every public member; the helper is
// the object's own thread, started by the constructor and stopped and
// joined by the destructor. An object is handed to the sweep functions as
// an argument by whoever owns it; the sweep keeps no pointer to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "rng/rng.h"
#include "sweep/helper_bell.h"
#include "sweep/link_handoff.h"
#include "sweep/step_ring.h"

namespace cgpotts {

class StepsAhead {
 public:
  // Starts the helper on a copy of `from` as it is now, for the scale fpb,
  // for sweeps of graphs of v vertices (0: small ones).
  StepsAhead(const Rng& from, double fpb, std::int32_t v = 0);
  ~StepsAhead();  // stops and joins the helper
  StepsAhead(const StepsAhead&) = delete;
  StepsAhead& operator=(const StepsAhead&) = delete;

  // Above this many vertices the helper joins bonds during the placement.
  static constexpr std::int32_t kLinkVertices = 1 << 15;
  // Buffers of steps held: kSlots up to kLinkVertices vertices; above, enough
  // for the draws of a whole sweep.
  static constexpr int kSlots = 8;
  static std::int32_t slots_for(std::int32_t v);
  // While the helper's steps are fewer than this many buffers ahead of the
  // run, it makes steps before it joins bonds.
  static constexpr int kNearSlots = 4;

  // The steps of the next n words of r's buffer, or nullptr (StepRing::steps).
  const std::int32_t* steps(const Rng& r, double fpb, int n) { return ring_.steps(r, fpb, n); }
  // r's buffer, told to the helper (StepRing::follow).
  void follow(const Rng& r) { ring_.follow(r); }
  // The joining during a placement (LinkHandoff).
  void open_links(std::int32_t* parent, const std::int32_t* ends) { links_.open(parent, ends); }
  void publish_bonds(std::int64_t nb) { links_.publish(nb); }
  std::int64_t close_links(std::int32_t* joins) { return links_.close(joins); }

  // Look-ups answered with the helper's steps and look-ups that were not
  // ready (for tests and benchmarks).
  std::uint64_t hits() const { return ring_.hits(); }
  std::uint64_t misses() const { return ring_.misses(); }
  std::int32_t slot_count() const { return ring_.slots(); }

 private:
  void work();
  void idle();

  HelperBell bell_;
  StepRing ring_;
  LinkHandoff links_;
  alignas(64) std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace cgpotts
