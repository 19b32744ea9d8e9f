#include "sweep/union_find.h"

namespace cgpotts {
namespace {

// The two stages of a fetch ahead of the joining: the entry of vertex x
// (1-based), and, some bonds later when that entry has arrived, the entry
// of x's parent (x itself at a root).
inline void fetch_entry(const std::int32_t* parent, std::int32_t x) { __builtin_prefetch(parent + x - 1, 1); }
inline void fetch_parent_entry(const std::int32_t* parent, std::int32_t x) {
  const std::int32_t p = parent[x - 1];
  __builtin_prefetch(parent + if_negative(p, 0, p), 1);
}

// The union of link_row for the bond (a, c) whose far end c has the root
// rc: c's cluster hangs under a unless it is a's already. Then each root
// still pending (found before this union) is made the root it has after it.
template <int kPending>
inline std::int32_t unite_row(std::int32_t* parent, std::int32_t a, std::int32_t rc, std::int32_t* pending) {
  const std::int32_t size = parent[a] + if_equal(rc, a, 0, parent[rc]);
  parent[a] = size;
  parent[rc] = if_equal(rc, a, size, a);
  for (int t = 0; t < kPending; ++t) pending[t] = if_equal(pending[t], rc, a, pending[t]);
  return rc != a;
}

template <bool kFetch>
std::int32_t link_rows_of(std::int32_t* parent, const std::int32_t* ends, std::int64_t nb) {
  constexpr std::int64_t kAhead = 16;  // fetch distance, in bonds
  std::int32_t joins = 0;
  std::int64_t b = nb - 1;
  if (nb < 3) {
    for (; b >= 0; --b) joins += link_row(parent, ends[2 * b] - 1, ends[2 * b + 1] - 1);
    return joins;
  }
  // Roots of the far ends of bonds b and b - 1 as the forest is now.
  std::int32_t root[2] = {find_root(parent, ends[2 * b + 1] - 1), find_root(parent, ends[2 * b - 1] - 1)};
  for (; b >= 2; --b) {
    if (kFetch && b >= 2 * kAhead) {
      fetch_entry(parent, ends[2 * (b - 2 * kAhead) + 1]);
      fetch_parent_entry(parent, ends[2 * (b - kAhead) + 1]);
    }
    const std::int32_t rc = root[0];
    root[0] = root[1];
    root[1] = find_root(parent, ends[2 * (b - 2) + 1] - 1);
    joins += unite_row<2>(parent, ends[2 * b] - 1, rc, root);
  }
  joins += unite_row<1>(parent, ends[2] - 1, root[0], root + 1);
  joins += unite_row<0>(parent, ends[0] - 1, root[1], nullptr);
  return joins;
}

}  // namespace

std::int32_t link_rows(std::int32_t* parent, const std::int32_t* ends, std::int64_t nb, bool fetch_ahead) {
  return fetch_ahead ? link_rows_of<true>(parent, ends, nb) : link_rows_of<false>(parent, ends, nb);
}

std::int32_t link_forward(std::int32_t* parent, const std::int32_t* ends, std::int64_t from, std::int64_t to) {
  // The ends are random vertices: two stages of fetches ahead, as for the
  // rows (the far end's entry first; both ends' parents later).
  constexpr std::int64_t kAhead = 8;
  std::int32_t joins = 0;
  std::int64_t b = from;
  for (; b + 2 * kAhead < to; ++b) {
    fetch_entry(parent, ends[2 * (b + 2 * kAhead) + 1]);
    fetch_parent_entry(parent, ends[2 * (b + kAhead) + 1]);
    fetch_parent_entry(parent, ends[2 * (b + kAhead)]);
    joins += link_any(parent, ends[2 * b] - 1, ends[2 * b + 1] - 1);
  }
  for (; b < to; ++b) joins += link_any(parent, ends[2 * b] - 1, ends[2 * b + 1] - 1);
  return joins;
}

}  // namespace cgpotts
