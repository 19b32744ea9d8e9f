// Transparent huge pages for the per-vertex arrays of large graphs. The
// sweep reads them at random (the far end of every bond, the parent of every
// vertex): past a few MiB nearly every such read also misses the TLB with
// 4 KiB pages, and 2 MiB pages cover 512 times as much. Only a hint: where
// the kernel has no huge pages to give, nothing changes.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cgpotts {

// Asks for huge pages on the whole 2 MiB pages inside [p, p + bytes).
inline void advise_huge_pages(const void* p, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// x holding n copies of value, its storage advised before it is first
// touched (the pages are then made huge as they are touched). An x that has
// room already keeps its storage.
template <class T>
void assign_huge(std::vector<T>& x, std::size_t n, const T& value) {
  if (x.capacity() < n) {
    std::vector<T>().swap(x);
    x.reserve(n);
    advise_huge_pages(x.data(), n * sizeof(T));
  }
  x.assign(n, value);
}

// Room for n elements in x, advised, untouched.
template <class T>
void reserve_huge(std::vector<T>& x, std::size_t n) {
  if (x.capacity() >= n) return;
  x.reserve(n);
  advise_huge_pages(x.data(), n * sizeof(T));
}

}  // namespace cgpotts
