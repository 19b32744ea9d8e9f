// The sweep on a team of threads, for large graphs: every phase (joining the
// bonds, recolouring the clusters, placing the new bonds) split among the
// threads so that what it leaves is the same bit for bit as the one-thread
// sweep's, whatever the number of threads and however they are scheduled.
//
// - Joining: a union-find shared by all threads, linked by compare-and-swap,
//   whose root is always the lowest vertex of its cluster (a root only ever
//   hangs under a lower one): the partition and the roots come out the same
//   in any order of the unions.
// - Recolouring: the vertices in one range per thread; the roots of each
//   range are counted, and a prefix sum gives each root its word of the
//   stream (made ahead by one thread during the join), so the clusters still
//   take their draws in increasing order of their lowest vertex. The cluster sizes are counted by the thread owning
//   each root's range (the vertices of the other ranges handed to it in
//   buckets), and the floating-point sums are then added in root order on
//   one thread; the pairs of equal spins are exact integer sums per range.
// - Placement: the stream in windows of words, the first the words made
//   ahead after the clusters' draws, each later one made during the window
//   before; the geometric steps of each chunk of a window, a prefix sum of the chunks'
//   lengths, then the pairs, the far ends' spins and the bonds of each chunk,
//   the chunks' bonds put in order. The stream is then left where the
//   one-thread placement would leave it.
//
// Thread safety: the object belongs to one thread, which calls every member;
// the team's workers run only inside its calls.
#pragma once

#include <cstdint>
#include <vector>

#include "rng/rng.h"
#include "sweep/sweep.h"
#include "sweep/sweep_team.h"

namespace cgpotts {

class ParallelSweep {
 public:
  // Graphs of more vertices than this take the parallel way when the team
  // has two threads or more (smaller ones: the phases are too short to
  // share).
  static constexpr std::int32_t kMinVertices = 1 << 18;
  // Fewer threads than this: the one-thread sweep with the helper does as
  // well.
  static constexpr int kMinThreads = 4;

  // A team of up to `capacity` threads (the caller's included).
  explicit ParallelSweep(int capacity) : team_(capacity < kMaxThreads ? capacity : kMaxThreads) {}
  static constexpr int kMaxThreads = 255;

  SweepTeam& team() { return team_; }

  // Seconds spent in each phase so far (for the benchmarks).
  struct PhaseTimes {
    // draws: the clusters' words made on one thread where the join made too
    // few; pack: likewise the first window's; steps: the first window's also
    // packs the spins and adds the last recolouring's sums.
    double join = 0, roots = 0, draws = 0, sizes = 0, states = 0, sums = 0;  // cl2sp
    double pack = 0, steps = 0, bonds = 0, copy = 0;                         // sp2cl
  };
  const PhaseTimes& times() const { return times_; }
  void clear_times() { times_ = PhaseTimes{}; }
  // Whether a sweep of s goes the parallel way.
  bool takes(const SweepState& s) const { return team_.size() >= 2 && s.v > kMinVertices; }

  // cl2sp and sp2cl (sweep.h) on the team's size() threads; the same results
  // on any number. Between the two the bond list is scratch (cl2sp keeps its
  // draws and cluster list there); only nbonds and occbndcl tell its bonds.
  void cl2sp(SweepState& s, Rng& r);
  void sp2cl(SweepState& s, Rng& r);
  // Both, the cluster sums of cl2sp added on one thread while the others
  // begin the placement.
  void markov(SweepState& s, Rng& r);

 private:
  template <std::uint64_t M>
  void recolour(SweepState& s, int n);
  // cl2sp but for the floating-point sums, whose clusters are left listed
  // (size << 2 | state, in root order) at the start of the bond list.
  void cl2sp_leaving_sums(SweepState& s, Rng& r);
  // The sums of the clusters cl2sp_leaving_sums listed (if it did).
  void add_sums(SweepState& s);
  // The bonds joined; beside them the words made ahead up to `ahead`.
  void join(SweepState& s, int n, std::int64_t ahead);
  // The stream made ahead starts again at r.
  void restart_ahead(const Rng& r);
  // Words of the stream made ahead up to `to` in all (on one thread).
  void extend_ahead(std::int64_t to);
  // In out, the generator before word i of those made ahead (i <= count).
  void generator_ahead(std::int64_t i, Rng& out) const;

  SweepTeam team_;
  PhaseTimes times_;
  // The stream made ahead of the run's generator: from the start of cl2sp
  // (the clusters' draws, then the placement's first window) or of a
  // sp2cl on its own. words[i] is the i-th word from there; at[k] the
  // generator before word k * kSnapWords, gen the one after the last.
  struct Ahead {
    std::vector<std::int32_t> words;
    std::vector<Rng> at;
    Rng gen;
    std::int64_t count = 0;
  };
  Ahead ahead_;
  std::int64_t ahead_base_ = -1;  // where the stream stands in ahead_ after cl2sp's draws (-1: not there)
  std::int64_t last_roots_ = 0;   // clusters of the last recolouring
  // Scratch of the placement, sized on first use.
  std::vector<std::int32_t> words_[2];              // the windows after the first
  std::vector<Rng> gen_at_[2];                      // the generator at every kSnapWords of each window
  Rng gen_;                                         // the generator past the windows made
  std::int64_t last_draws_ = 0;                     // draws of the last placement
  std::int64_t pending_roots_ = -1;                 // clusters listed whose sums are not added yet
  std::vector<std::vector<std::int32_t>> buckets_;  // of the recolouring
  std::vector<std::int32_t> steps_;
  std::vector<std::int32_t> chunk_bonds_;
  std::vector<std::int64_t> chunk_length_, chunk_start_, chunk_bonds_count_, chunk_tried_;
};

// One sweep: on the team when it takes s, otherwise markov(s, r, helper).
void markov(SweepState& s, Rng& r, StepsAhead* helper, ParallelSweep* team);

}  // namespace cgpotts
