// sp2cl: bond placement by geometric skips over the pairs (1,2), (1,3), ...,
// (1,V), (2,3), ..., (V-1,V). Walking row by row with a carry tries exactly
// the pairs at positions S(1), S(1)+S(2), ... of that order, so the walk is
// done on positions: the draws of a pass are a contiguous run of the stream,
// steps are made in batches straight from the generator's buffer, their
// running sum gives the positions, and the (row, column) of each position
// comes from a closed form, with no branch per row end. The stream is then
// advanced by the draws the pass really used. Bonds are stored without a
// branch: the pair is always written and the count moves on only when the
// spins are equal.
#include <algorithm>

#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"
#include "sweep/steps_ahead.h"
#include "sweep/sweep.h"

namespace cgpotts {
namespace {

// Above this many vertices the far end's spin is read from a copy of the
// spins packed four to a byte: the look-ups are random, and the copy (a
// quarter of st) stays in the nearer caches where st would not.
constexpr std::int32_t kNearVertices = 1 << 18;

void pack_spins(const std::int8_t* st, std::int32_t v, std::uint8_t* pk) {
  for (std::int32_t i = 0; i < v / 4; ++i)
    pk[i] = static_cast<std::uint8_t>(st[4 * i] | st[4 * i + 1] << 2 | st[4 * i + 2] << 4 | st[4 * i + 3] << 6);
  if (v % 4 != 0) {
    std::uint8_t last = 0;
    for (std::int32_t i = v & ~3; i < v; ++i) last |= static_cast<std::uint8_t>(st[i] << (2 * (i & 3)));
    pk[v / 4] = last;
  }
}

// Stores the tried pairs ends[0..2n) at bond slot nb on, each a bond when its
// spins are equal; returns the new bond count.
template <bool kPacked>
std::int64_t store_bonds(const std::int32_t* ends, int n, const std::int8_t* st, const std::uint8_t* pk,
                         std::int32_t* e, std::int64_t nb) {
  if (kPacked)
    for (int t = 0; t < n; ++t) __builtin_prefetch(pk + ((ends[2 * t + 1] - 1) >> 2));
  for (int t = 0; t < n; ++t) {
    std::uint64_t pair;  // row in the low half, column in the high half
    __builtin_memcpy(&pair, ends + 2 * t, sizeof pair);
    __builtin_memcpy(e + 2 * nb, &pair, sizeof pair);
    const std::uint32_t a = static_cast<std::uint32_t>(pair) - 1, c = static_cast<std::uint32_t>(pair >> 32) - 1;
    if (kPacked) nb += st[a] == ((pk[c >> 2] >> (2 * (c & 3))) & 3);
    else nb += st[a] == st[c];
  }
  return nb;
}

}  // namespace

void sp2cl(SweepState& s, Rng& r, StepsAhead* helper) {
  const std::int32_t v = s.v;
  if (v < 2) {  // no pairs: the pass draws its first step and stops
    rn(r);
    s.nbonds = 0;
    return;
  }
  const std::int64_t last = static_cast<std::int64_t>(v) * (v - 1) / 2;  // positions 1..last
  const std::int8_t* st = s.st.data();
  std::uint8_t* pk = s.packed.data();
  const bool packed = v > kNearVertices;
  if (packed) pack_spins(st, v, pk);
  std::int64_t nb = 0;
  std::int64_t pos = 0;  // position of the last tried pair
  std::int32_t steps[kStepBatch];
  std::int64_t q[kStepBatch + kLanes];
  std::int32_t ends[2 * (kStepBatch + kLanes)];
  if (s.linked > 0) {  // joined bonds that no cl2sp took: the forest starts afresh
    std::fill(s.parent.begin(), s.parent.end(), -1);
    s.linked = 0;
  }
  // On large graphs the helper joins the bonds while they are placed; it is
  // told every few batches how far the bonds go, and stopped before the
  // list could move.
  constexpr std::int64_t kPublishEvery = 8;
  std::int32_t joins;  // the helper's unions (cl2sp needs only the bonds)
  bool linking = helper && v > StepsAhead::kLinkVertices;
  if (linking) helper->open_links(s.parent.data(), s.bond_ends.data());
  // After the helper had nothing for a batch, the next few batches do not
  // ask it: each question reads a line the helper writes, which is slow.
  constexpr std::int64_t kAskAgain = 4;
  std::int64_t ask_steps = 0;
  bool end = false;
  for (std::int64_t k = 0; !end; ++k) {
    const int n = std::min<std::int32_t>(upcoming_words(r), kStepBatch);
    // The batch's steps as the helper made them, or made here.
    const std::int32_t* made = helper && k >= ask_steps ? helper->steps(r, s.fpb, n) : nullptr;
    if (helper && !made && k >= ask_steps) ask_steps = k + kAskAgain;
    if (!made) {
      step_batch(upcoming(r), n, s.fpb, steps);
      made = steps;
    }
    const int tried = positions_of_steps(made, n, last, &pos, q);
    end = tried < n;
    pairs_of_positions(q, tried, v, ends);
    take_words(r, end ? tried + 1 : n);
    const std::size_t need = static_cast<std::size_t>(2 * (nb + tried));
    if (s.bond_ends.size() < need) {
      const std::size_t size = std::max(need, std::min(s.bond_ends.capacity(), need + 65536));
      if (linking && size > s.bond_ends.capacity()) {
        s.linked = helper->close_links(&joins);
        linking = false;
      }
      s.bond_ends.resize(size);
    }
    nb = packed ? store_bonds<true>(ends, tried, st, pk, s.bond_ends.data(), nb)
                : store_bonds<false>(ends, tried, st, pk, s.bond_ends.data(), nb);
    if (linking && (k + 1) % kPublishEvery == 0) helper->publish_bonds(nb);
  }
  if (linking) s.linked = helper->close_links(&joins);
  s.nbonds = nb;
}

}  // namespace cgpotts
