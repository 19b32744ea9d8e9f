#include "sweep/union_find.h"

namespace cgpotts {

std::int32_t link_forward(std::int32_t* parent, const std::int32_t* ends, std::int64_t from, std::int64_t to) {
  // The ends are random vertices: two stages of fetches ahead, as for the
  // rows (the entry of each end, and some bonds later that of its parent).
  constexpr std::int64_t kAhead = 8;
  std::int32_t joins = 0;
  std::int64_t b = from;
  for (; b + 2 * kAhead < to; ++b) {
    __builtin_prefetch(parent + ends[2 * (b + 2 * kAhead) + 1] - 1, 1);
    const std::int32_t pc = parent[ends[2 * (b + kAhead) + 1] - 1];
    __builtin_prefetch(parent + if_negative(pc, 0, pc), 1);
    const std::int32_t pa = parent[ends[2 * (b + kAhead)] - 1];
    __builtin_prefetch(parent + if_negative(pa, 0, pa), 1);
    joins += link_any(parent, ends[2 * b] - 1, ends[2 * b + 1] - 1);
  }
  for (; b < to; ++b) joins += link_any(parent, ends[2 * b] - 1, ends[2 * b + 1] - 1);
  return joins;
}

}  // namespace cgpotts
