// The configuration of the Potts model on the complete graph and one
// Swendsen-Wang sweep: cl2sp grows the clusters of the previous bonds and
// recolours them, sp2cl places new bonds by geometric skips over the pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "rng/rng.h"

namespace cgpotts {

class StepsAhead;

struct SweepState {
  std::int32_t v = 0;  // number of vertices
  std::int32_t m = 0;  // number of Potts states, 1..4
  double fpb = 0.0;    // 1/ln(1 - pb)

  double m_tb[4][4] = {};       // m_tb[s][k]: component k (1..3) of the vector of state s
  std::vector<std::int8_t> st;  // spin of vertex i at st[i-1]

  // Bonds placed by the last sp2cl, in the order of the walk: the ends of
  // bond b are bond_ends[2b] < bond_ends[2b+1] (1-based vertex numbers), for
  // b < nbonds. The vector may be longer than 2*nbonds: entries past that are
  // scratch of the walk. No vertex has a cap on its bonds; allocate reserves
  // room for 2V + 1024 bonds (about four times the largest mean count of a
  // pass, 1.65 V at q = 4) and a pass that needs more grows it.
  std::vector<std::int32_t> bond_ends;
  std::int64_t nbonds = 0;

  // Per-sweep sums of the last cl2sp (index 0 unused).
  double m1[4] = {};          // magnetisation: components 1..m-1 of the mean Potts vector of the vertices
  double szcl[3] = {};        // szcl[1], szcl[2]: sums over the clusters of (size/V)^2 and (size/V)^4
  std::int32_t occbndcl = 0;  // occupied bonds: the bonds that the clusters were grown from
  std::int64_t lnksp = 0;     // pairs of vertices with equal spins
  std::int32_t altspsz = 0;   // a vertex count that only the reset sets (to 0); observables 11 and 12

  // The first `linked` bonds of bond_ends are already in parent (joined by
  // the helper while sp2cl placed them); cl2sp adds the rest. 0 whenever
  // parent is all -1.
  std::int64_t linked = 0;

  // Scratch of the fast sweep, sized once by allocate.
  // Union-find over the bonds, 0-based: parent[i] < i, or -(cluster size)
  // at the cluster's lowest vertex. All -1 between sweeps.
  std::vector<std::int32_t> parent;
  // The spins packed four to a byte (vertex i at bits 2((i-1) % 4) of byte
  // (i-1) / 4), made by each sp2cl from st: a quarter of st's size, so that
  // the random look-ups of the bond placement stay in the nearer caches.
  std::vector<std::uint8_t> packed;
  // The cluster sums for the small sizes, made by the same arithmetic as for
  // any size: (n/V)^2, (n/V)^4 and (n * m_tb[s][k]) / V for n < kSmall.
  static constexpr int kSmall = 64;
  double pow2_small[kSmall] = {};
  double pow4_small[kSmall] = {};
  double m1_small[4][4][kSmall] = {};  // [s][k][n]
};

// Sizes every per-vertex array to v, once.
void allocate(SweepState& s, std::int32_t v, std::int32_t m, double fpb);
// The Potts vectors for s.m states.
void fill_m_tb(SweepState& s);
// All spins 0, no bonds, sums describing that configuration.
void clear_memory(SweepState& s);
// Rebuilds whatever scratch the next sweep needs from st and bond_ends
// (after a state has been loaded from elsewhere).
void restore_scratch(SweepState& s);

// A helper thread, when given, makes part of the work ahead
// (steps_ahead.h); the results are the same with or without one, and with a
// different one or none at each call.
//
// Clusters to spins: the clusters of the last sp2cl's bonds, each given a
// fresh state (one draw per cluster, in order of its lowest vertex), and
// the per-sweep sums of the new configuration.
void cl2sp(SweepState& s, Rng& r, StepsAhead* helper = nullptr);
// Spins to clusters: new bonds between equal spins, each pair with
// probability pb, by geometric skips of scale fpb over the pairs.
void sp2cl(SweepState& s, Rng& r, StepsAhead* helper = nullptr);
// The sizes above which the one-thread cl2sp joins the bonds in increasing
// order with both ends fetched ahead (link_forward) instead of last row first,
// and fetches the state of each vertex's parent ahead in the recolouring
// scan. Both leave every result as it is; only the time changes.
struct OneThreadTuning {
  std::int32_t forward_join_vertices = 1 << 24;
  std::int32_t fetch_colour_vertices = 1 << 21;
};
// Sets the sizes (for the benchmark that measures the crossovers) and
// returns the previous ones. Not to be called while a sweep runs.
OneThreadTuning one_thread_tuning(const OneThreadTuning& t);

// One sweep: cl2sp, then sp2cl.
void markov(SweepState& s, Rng& r, StepsAhead* helper = nullptr);

}  // namespace cgpotts
