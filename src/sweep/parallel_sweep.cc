#include "sweep/parallel_sweep.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "sweep/cluster_sums.h"
#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"

namespace cgpotts {
namespace {

// The forest's entries while threads share it: relaxed atomic reads and
// writes (what one thread writes, another may read at once); the team's
// hand-over between phases orders everything else.
using Entry = std::atomic_ref<std::int32_t>;
inline std::int32_t get(std::int32_t* parent, std::int64_t i) {
  return Entry(parent[i]).load(std::memory_order_relaxed);
}
inline void put(std::int32_t* parent, std::int64_t i, std::int32_t x) {
  Entry(parent[i]).store(x, std::memory_order_relaxed);
}

// Root of x while other threads link and shorten paths: path halving. Every
// entry only ever moves to a lower vertex of the same cluster, so any value
// read is an ancestor, and writing x's grandparent into x is safe whoever
// else writes x.
inline std::int32_t find_shared(std::int32_t* parent, std::int32_t x) {
  for (;;) {
    const std::int32_t p = get(parent, x);
    if (p < 0) return x;
    const std::int32_t g = get(parent, p);
    if (g < 0) return p;
    put(parent, x, g);
    x = g;
  }
}

// Joins the clusters of a and c: the higher root hangs under the lower one,
// by compare-and-swap on the higher root's entry, which succeeds only while
// it is still a root; otherwise the roots are found again.
inline void link_shared(std::int32_t* parent, std::int32_t a, std::int32_t c) {
  for (;;) {
    const std::int32_t ra = find_shared(parent, a), rc = find_shared(parent, c);
    if (ra == rc) return;
    const std::int32_t lo = ra < rc ? ra : rc, hi = ra ^ rc ^ lo;
    std::int32_t seen = get(parent, hi);
    if (seen < 0 && Entry(parent[hi]).compare_exchange_strong(seen, lo, std::memory_order_relaxed)) return;
    a = ra;
    c = rc;
  }
}

// The entry of 1-based vertex x, and (once it has arrived) its parent's.
inline void fetch_entry(const std::int32_t* parent, std::int32_t x) { __builtin_prefetch(parent + x - 1, 1); }
inline void fetch_parent_entry(std::int32_t* parent, std::int32_t x) {
  const std::int32_t p = get(parent, x - 1);
  __builtin_prefetch(parent + (p < 0 ? 0 : p), 1);
}

// The next n words of r's stream into out, exactly as n draws would take them.
void take_into(Rng& r, std::int32_t* out, std::int64_t n) {
  while (n > 0) {
    const std::int32_t k = static_cast<std::int32_t>(std::min<std::int64_t>(upcoming_words(r), n));
    std::memcpy(out, upcoming(r), sizeof(std::int32_t) * static_cast<std::size_t>(k));
    take_words(r, k);
    out += k;
    n -= k;
  }
}

// Moves r on by n draws.
void skip_words(Rng& r, std::int64_t n) {
  while (n > 0) {
    const std::int32_t k = static_cast<std::int32_t>(std::min<std::int64_t>(upcoming_words(r), n));
    take_words(r, k);
    n -= k;
  }
}

// Adds the seconds since *t to *to and moves *t on.
void lap(std::chrono::steady_clock::time_point* t, double* to) {
  const auto now = std::chrono::steady_clock::now();
  *to += std::chrono::duration<double>(now - *t).count();
  *t = now;
}

// The vertex ranges of the recolouring: blocks of 2^shift vertices, each
// thread a run of whole blocks, the owner of each block in a table.
struct Ranges {
  int shift = 6;
  std::vector<std::int64_t> begin;  // thread t: vertices [begin[t], begin[t + 1])
  std::vector<std::uint8_t> owner;  // by block
  Ranges(std::int32_t v, int n) {
    while ((std::int64_t{64} << shift) * n < v) ++shift;  // about 64 blocks per thread
    const std::int64_t block = std::int64_t{1} << shift;
    const std::int64_t blocks = (v + block - 1) / block;
    begin.resize(static_cast<std::size_t>(n + 1));
    owner.resize(static_cast<std::size_t>(blocks));
    for (int t = 0; t <= n; ++t) begin[t] = std::min<std::int64_t>(v, blocks * t / n * block);
    for (std::int64_t b = 0; b < blocks; ++b)
      owner[b] = static_cast<std::uint8_t>(std::upper_bound(begin.begin(), begin.end(), b * block) - begin.begin() - 1);
  }
  int of(std::int32_t x) const { return owner[static_cast<std::size_t>(x) >> shift]; }
};

constexpr std::int64_t kChunk = 1 << 14;                // most words of one chunk of the placement
constexpr int kChunksPerThread = 8;                     // chunks of a window, per thread
constexpr std::int64_t kSnapWords = 16 * Rng::kHanded;  // draws between two copies of the generator

// The placement's chunks: as short as lets one window hold about the draws
// of the last placement (only the time depends on it).
struct Window {
  int chunks;
  std::int64_t chunk, words;
};
Window placement_window(std::int64_t last_draws, std::int32_t v, int n) {
  const int chunks = kChunksPerThread * n;
  const std::int64_t expect = last_draws > 0 ? last_draws + last_draws / 8 : v;
  const std::int64_t chunk =
      std::clamp<std::int64_t>((expect / chunks + kStepBatch) / kStepBatch * kStepBatch, kStepBatch, kChunk);
  return {chunks, chunk, chunks * chunk};
}

}  // namespace

void ParallelSweep::restart_ahead(const Rng& r) {
  ahead_.gen = r;
  ahead_.count = 0;
}

void ParallelSweep::extend_ahead(std::int64_t to) {
  Ahead& a = ahead_;
  if (to <= a.count) return;
  if (a.words.size() < static_cast<std::size_t>(to)) a.words.resize(static_cast<std::size_t>(to + to / 8));
  a.at.reserve(static_cast<std::size_t>((to + to / 8) / kSnapWords + 1));
  while (a.count < to) {
    const std::int64_t k = a.count / kSnapWords, in = a.count - k * kSnapWords;
    if (in == 0) {
      if (a.at.size() <= static_cast<std::size_t>(k)) a.at.resize(static_cast<std::size_t>(k + 1));
      a.at[static_cast<std::size_t>(k)] = a.gen;
    }
    const std::int64_t m = std::min(kSnapWords - in, to - a.count);
    take_into(a.gen, a.words.data() + a.count, m);
    a.count += m;
  }
}

void ParallelSweep::generator_ahead(std::int64_t i, Rng& out) const {
  const Ahead& a = ahead_;
  if (i == a.count) {
    out = a.gen;
    return;
  }
  const std::size_t k = static_cast<std::size_t>(i / kSnapWords);
  out = a.at[k];
  skip_words(out, i - static_cast<std::int64_t>(k) * kSnapWords);
}

void ParallelSweep::join(SweepState& s, int n, std::int64_t ahead) {
  std::int32_t* parent = s.parent.data();
  const std::int32_t* e = s.bond_ends.data();
  const std::int64_t to = s.nbonds;
  std::atomic<std::int64_t> next{s.linked};
  team_.run(n, [&](int t) {
    if (t == 0) extend_ahead(ahead);  // the stream for the recolouring and the placement, beside the join
    constexpr std::int64_t kPiece = 1 << 13, kAhead = 8;
    for (;;) {
      const std::int64_t b0 = next.fetch_add(kPiece, std::memory_order_relaxed);
      if (b0 >= to) return;
      const std::int64_t b1 = std::min(to, b0 + kPiece);
      std::int64_t b = b0;
      for (; b + 2 * kAhead < b1; ++b) {
        fetch_entry(parent, e[2 * (b + 2 * kAhead) + 1]);
        fetch_parent_entry(parent, e[2 * (b + kAhead) + 1]);
        fetch_parent_entry(parent, e[2 * (b + kAhead)]);
        link_shared(parent, e[2 * b] - 1, e[2 * b + 1] - 1);
      }
      for (; b < b1; ++b) link_shared(parent, e[2 * b] - 1, e[2 * b + 1] - 1);
    }
  });
  s.linked = 0;
}

template <std::uint64_t M>
void ParallelSweep::recolour(SweepState& s, int n) {
  const std::int32_t v = s.v;
  std::int32_t* parent = s.parent.data();
  std::int8_t* st = s.st.data();
  auto clock = std::chrono::steady_clock::now();
  const Ranges ranges(v, n);
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<std::int64_t> roots(nn);
  buckets_.resize(nn * nn);  // [t n + d]: the roots in range d of range t's other vertices

  // Every vertex pointed straight at its root; roots made -1 (the helper may
  // have left sizes there) and counted; every other vertex's root put in the
  // bucket of its range. Other threads' entries are only read here. The
  // entries are fetched in three stages: the vertex's parent, its
  // grandparent, then the walk.
  team_.run(n, [&](int t) {
    for (std::size_t d = 0; d < nn; ++d) buckets_[t * nn + d].clear();
    std::vector<std::int32_t>* mine = buckets_.data() + t * nn;
    std::int64_t nr = 0;
    const std::int64_t a = ranges.begin[t], b = ranges.begin[t + 1];
    constexpr std::int64_t kAhead = 24;
    for (std::int64_t j = a; j < b; ++j) {
      if (j + 2 * kAhead < b) {
        const std::int32_t pf = get(parent, j + 2 * kAhead);
        __builtin_prefetch(parent + (pf < 0 ? 0 : pf));
      }
      if (j + kAhead < b) {
        const std::int32_t pf = get(parent, j + kAhead);
        if (pf >= 0) {
          const std::int32_t gf = get(parent, pf);
          __builtin_prefetch(parent + (gf < 0 ? 0 : gf));
        }
      }
      const std::int32_t p = get(parent, j);
      if (p < 0) {
        if (p != -1) put(parent, j, -1);
        ++nr;
        continue;
      }
      std::int32_t x = p;
      for (std::int32_t px = get(parent, x); px >= 0; px = get(parent, x)) x = px;
      if (x != p) put(parent, j, x);
      mine[ranges.of(x)].push_back(x);
    }
    roots[t] = nr;
  });
  lap(&clock, &times_.roots);

  // One draw per cluster, in order of their lowest vertex: the first words
  // made ahead (made now where the join made too few). The storage of the
  // joined bonds, free now, takes the clusters' sizes.
  std::vector<std::int64_t> root_base(nn + 1);
  for (std::size_t t = 0; t < nn; ++t) root_base[t + 1] = root_base[t] + roots[t];
  const std::int64_t nroots = root_base[nn];
  if (s.bond_ends.size() < static_cast<std::size_t>(nroots)) s.bond_ends.resize(static_cast<std::size_t>(nroots));
  std::int32_t* room = s.bond_ends.data();
  extend_ahead(nroots);
  const std::int32_t* drawn = ahead_.words.data();
  ahead_base_ = nroots;
  last_roots_ = nroots;
  lap(&clock, &times_.draws);

  // Each range's roots take their states and count their sizes from the
  // buckets of their range (only this thread touches the range's entries).
  team_.run(n, [&](int d) {
    const std::int32_t* w = drawn + root_base[d];
    std::int64_t k = 0;
    for (std::int64_t j = ranges.begin[d], b = ranges.begin[d + 1]; j < b; ++j)
      if (parent[j] < 0) st[j] = static_cast<std::int8_t>(state_of<M>(w[k++]));
    constexpr std::size_t kAhead = 16;
    for (std::size_t t = 0; t < nn; ++t) {
      const std::vector<std::int32_t>& in = buckets_[t * nn + d];
      const std::size_t m = in.size();
      for (std::size_t i = 0; i < m; ++i) {
        if (i + kAhead < m) __builtin_prefetch(parent + in[i + kAhead], 1);
        --parent[in[i]];
      }
    }
  });
  lap(&clock, &times_.sizes);

  // Every other vertex takes its root's state; the roots' sizes and states
  // listed in root order (over their words); the forest reset; the states
  // counted.
  std::vector<std::int64_t> states(4 * nn);
  team_.run(n, [&](int t) {
    std::int32_t* sizes = room + root_base[t];
    std::int64_t k = 0, c[4] = {0, 0, 0, 0};
    const std::int64_t a = ranges.begin[t], b = ranges.begin[t + 1];
    constexpr std::int64_t kAhead = 64;
    for (std::int64_t j = a; j < b; ++j) {
      if (j + kAhead < b) {
        const std::int32_t pf = parent[j + kAhead];
        __builtin_prefetch(st + (pf < 0 ? 0 : pf));
      }
      const std::int32_t p = parent[j];
      parent[j] = -1;
      std::int32_t x;
      if (p < 0) {
        x = st[j];
        sizes[k++] = (-p) << 2 | x;
      } else {
        x = st[p];
        st[j] = static_cast<std::int8_t>(x);
      }
      ++c[x];
    }
    for (int q = 0; q < 4; ++q) states[4 * t + q] = c[q];
  });
  lap(&clock, &times_.states);
  std::int64_t per_state[4] = {0, 0, 0, 0};
  for (std::size_t t = 0; t < nn; ++t)
    for (int q = 0; q < 4; ++q) per_state[q] += states[4 * t + q];
  s.lnksp = equal_pairs(per_state);
  pending_roots_ = nroots;
}

template <std::uint64_t M>
void add_listed(SweepState& s, std::int64_t nroots) {
  Sums a;
  const double dv = static_cast<double>(s.v);
  const std::int32_t* listed = s.bond_ends.data();
  for (std::int64_t k = 0; k < nroots; ++k) add_cluster<M>(s, listed[k] >> 2, listed[k] & 3, dv, a);
  s.szcl[1] = a.sz1;
  s.szcl[2] = a.sz2;
  s.m1[1] = a.m1a;
  s.m1[2] = a.m1b;
  s.m1[3] = a.m1c;
}

void ParallelSweep::add_sums(SweepState& s) {
  if (pending_roots_ < 0) return;
  switch (s.m) {
    case 1: add_listed<1>(s, pending_roots_); break;
    case 2: add_listed<2>(s, pending_roots_); break;
    case 3: add_listed<3>(s, pending_roots_); break;
    default: add_listed<4>(s, pending_roots_); break;
  }
  pending_roots_ = -1;
}

void ParallelSweep::cl2sp(SweepState& s, Rng& r) {
  if (team_.size() < 2 || s.v < 2) {
    cgpotts::cl2sp(s, r);
    return;
  }
  cl2sp_leaving_sums(s, r);
  auto clock = std::chrono::steady_clock::now();
  add_sums(s);
  generator_ahead(ahead_base_, r);
  ahead_base_ = -1;
  lap(&clock, &times_.sums);
}

void ParallelSweep::cl2sp_leaving_sums(SweepState& s, Rng& r) {
  const int n = team_.size();
  const std::int64_t nb = s.nbonds;
  auto t0 = std::chrono::steady_clock::now();
  // The words made ahead: about as many as the last sweep's clusters and
  // the placement's first window take.
  restart_ahead(r);
  join(s, n, last_roots_ + last_roots_ / 8 + placement_window(last_draws_, s.v, n).words);
  lap(&t0, &times_.join);
  switch (s.m) {
    case 1: recolour<1>(s, n); break;
    case 2: recolour<2>(s, n); break;
    case 3: recolour<3>(s, n); break;
    default: recolour<4>(s, n); break;
  }
  s.occbndcl = static_cast<std::int32_t>(nb);
}

void ParallelSweep::sp2cl(SweepState& s, Rng& r) {
  const int n = team_.size();
  const std::int32_t v = s.v;
  if (ahead_base_ >= 0 && (n < 2 || v < 2)) {  // the team shrank since cl2sp: the stream where it left it
    generator_ahead(ahead_base_, r);
    ahead_base_ = -1;
  }
  if (n < 2 || v < 2) {
    add_sums(s);
    cgpotts::sp2cl(s, r);
    return;
  }
  const std::int64_t last = static_cast<std::int64_t>(v) * (v - 1) / 2;  // positions 1..last
  const std::int8_t* st = s.st.data();
  std::uint8_t* pk = s.packed.data();

  const Window win = placement_window(last_draws_, v, n);
  const int chunks = win.chunks;
  const std::int64_t chunk = win.chunk, window = win.words;
  const std::size_t snaps = static_cast<std::size_t>((window + kSnapWords - 1) / kSnapWords);
  steps_.resize(static_cast<std::size_t>(window));
  chunk_bonds_.resize(static_cast<std::size_t>(2 * window));
  for (auto* x : {&chunk_length_, &chunk_start_, &chunk_bonds_count_, &chunk_tried_}) x->resize(chunks);

  // The first window is the words made ahead from `base` on (by cl2sp
  // beside its join, or now); each later one is made from the generator
  // gen_ during the window before, with a copy of gen_ every kSnapWords
  // draws (to leave r where the placement ends).
  auto clock = std::chrono::steady_clock::now();
  std::int64_t base = ahead_base_;
  ahead_base_ = -1;
  if (base < 0) {
    restart_ahead(r);
    base = 0;
  }
  extend_ahead(base + window);
  lap(&clock, &times_.pack);
  auto make_window = [&](int b) {
    words_[b].resize(static_cast<std::size_t>(window));
    gen_at_[b].resize(snaps);
    for (std::size_t k = 0; k < snaps; ++k) {
      gen_at_[b][k] = gen_;
      take_into(gen_, words_[b].data() + k * kSnapWords, std::min<std::int64_t>(kSnapWords, window - k * kSnapWords));
    }
  };

  // Beside the first window's steps: the spins packed four to a byte (for
  // the random look-ups of the far ends), a forest the helper left half
  // joined made afresh, and the sums of the last cl2sp.
  const bool refresh = s.linked > 0;
  constexpr std::int64_t kPackPiece = 1 << 16;  // bytes
  const std::int64_t bytes = v / 4, pieces = (bytes + kPackPiece - 1) / kPackPiece;
  auto pack = [&](std::atomic<std::int64_t>& next_piece) {
    for (std::int64_t c; (c = next_piece.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
      const std::int64_t a = c * kPackPiece, b = std::min(bytes, a + kPackPiece);
      for (std::int64_t i = a; i < b; ++i)
        pk[i] = static_cast<std::uint8_t>(st[4 * i] | st[4 * i + 1] << 2 | st[4 * i + 2] << 4 | st[4 * i + 3] << 6);
      if (refresh) std::fill(s.parent.begin() + 4 * a, s.parent.begin() + (b == bytes ? v : 4 * b), -1);
    }
  };
  if (v % 4 != 0) {
    std::uint8_t tail = 0;
    for (std::int32_t i = v & ~3; i < v; ++i) tail |= static_cast<std::uint8_t>(st[i] << (2 * (i & 3)));
    pk[v / 4] = tail;
  }
  s.linked = 0;

  const double fpb = s.fpb;
  std::int64_t pos = 0, nb = 0, first = 0;  // first: draws before this window
  std::int64_t at_window = 0;               // 0: the words made ahead; then words_[at_window & 1]
  std::vector<std::int64_t> at_bond(static_cast<std::size_t>(chunks));
  int to_copy = 0;  // chunks of the last window whose bonds are still to be put in the list
  // Puts chunk c's bonds in the list (from a phase's job).
  auto copy_chunk = [&](int c) {
    std::memcpy(s.bond_ends.data() + 2 * at_bond[c], chunk_bonds_.data() + 2 * c * chunk,
                sizeof(std::int32_t) * static_cast<std::size_t>(2 * chunk_bonds_count_[c]));
  };
  for (;;) {
    // The last window's bonds into the list (the first window: the spins
    // packed and the sums added instead); this window's steps and their
    // sum per chunk.
    const std::int32_t* w =
        at_window == 0 ? ahead_.words.data() + base : words_[static_cast<std::size_t>(at_window & 1)].data();
    std::int32_t* steps = steps_.data();
    std::atomic<int> next_copy{0}, next{0};
    std::atomic<std::int64_t> next_piece{0};
    team_.run(n, [&](int t) {
      if (at_window == 0) {
        if (t == 0) add_sums(s);
        pack(next_piece);
      }
      for (int c; (c = next_copy.fetch_add(1, std::memory_order_relaxed)) < to_copy;) copy_chunk(c);
      for (int c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
        std::int64_t sum = 0;
        for (std::int64_t at = c * chunk; at < (c + 1) * chunk; at += kStepBatch) {
          step_batch(w + at, kStepBatch, fpb, steps + at);
          for (int k = 0; k < kStepBatch; ++k) sum += steps[at + k];
        }
        chunk_length_[c] = sum;
      }
    });
    lap(&clock, &times_.steps);
    int used = chunks;  // chunks of this window the walk reaches
    std::int64_t p = pos;
    for (int c = 0; c < chunks; ++c) {
      chunk_start_[c] = p;
      p += chunk_length_[c];
      if (p > last) {
        used = c + 1;
        break;
      }
    }
    const bool end = p > last;
    // The pairs, far-end spins and bonds of each chunk; the next window made
    // beside them.
    next.store(0, std::memory_order_relaxed);
    team_.run(n, [&](int t) {
      if (t == 0 && !end) {
        if (at_window == 0) generator_ahead(base + window, gen_);
        make_window(static_cast<int>((at_window + 1) & 1));
      }
      for (int c; (c = next.fetch_add(1, std::memory_order_relaxed)) < used;) {
        std::int64_t at_pos = chunk_start_[c], bonds = 0, tried_here = 0;
        std::int32_t* out = chunk_bonds_.data() + 2 * c * chunk;
        for (std::int64_t at = c * chunk; at < (c + 1) * chunk; at += kStepBatch) {
          std::int64_t q[kStepBatch + kLanes];
          std::int32_t ends[2 * (kStepBatch + kLanes)];
          const int tried = positions_of_steps(steps + at, kStepBatch, last, &at_pos, q);
          pairs_of_positions(q, tried, v, ends);
          for (int k = 0; k < tried; ++k) __builtin_prefetch(pk + ((ends[2 * k + 1] - 1) >> 2));
          for (int k = 0; k < tried; ++k) {
            std::uint64_t pair;  // row in the low half, column in the high half
            std::memcpy(&pair, ends + 2 * k, sizeof pair);
            std::memcpy(out + 2 * bonds, &pair, sizeof pair);
            const std::uint32_t a = static_cast<std::uint32_t>(pair) - 1,
                                cc = static_cast<std::uint32_t>(pair >> 32) - 1;
            bonds += st[a] == ((pk[cc >> 2] >> (2 * (cc & 3))) & 3);
          }
          tried_here += tried;
          if (tried < kStepBatch) break;
        }
        chunk_bonds_count_[c] = bonds;
        chunk_tried_[c] = tried_here;
      }
    });
    lap(&clock, &times_.bonds);
    for (int c = 0; c < used; ++c) {
      at_bond[c] = nb;
      nb += chunk_bonds_count_[c];
    }
    const std::size_t need = static_cast<std::size_t>(2 * nb);
    if (s.bond_ends.size() < need) s.bond_ends.resize(std::max(need, std::min(s.bond_ends.capacity(), need + 65536)));
    to_copy = used;
    if (end) {
      std::atomic<int> next_last{0};
      team_.run(n, [&](int) {
        for (int c; (c = next_last.fetch_add(1, std::memory_order_relaxed)) < to_copy;) copy_chunk(c);
      });
      lap(&clock, &times_.copy);
      // The draws used in this window: the tried pairs and the one past the last.
      const std::int64_t here = (used - 1) * chunk + chunk_tried_[used - 1] + 1;
      last_draws_ = first + here;
      if (at_window == 0) {
        generator_ahead(base + here, r);
      } else {
        const std::size_t k = static_cast<std::size_t>((here - 1) / kSnapWords);
        r = gen_at_[static_cast<std::size_t>(at_window & 1)][k];
        skip_words(r, here - static_cast<std::int64_t>(k) * kSnapWords);
      }
      break;
    }
    pos = p;
    first += window;
    ++at_window;
  }
  s.nbonds = nb;
}

void ParallelSweep::markov(SweepState& s, Rng& r) {
  if (team_.size() < 2 || s.v < 2) {
    cgpotts::markov(s, r);
    return;
  }
  cl2sp_leaving_sums(s, r);
  sp2cl(s, r);
}

void markov(SweepState& s, Rng& r, StepsAhead* helper, ParallelSweep* team) {
  if (team && team->takes(s)) {
    team->markov(s, r);
  } else {
    markov(s, r, helper);
  }
}

}  // namespace cgpotts
