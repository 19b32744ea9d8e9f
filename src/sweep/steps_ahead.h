// Work of the bond placement done ahead by a second thread.
//
// A geometric step depends only on its buffer word and the scale fpb, so a
// helper runs its own copy of the random stream a few buffers ahead of the
// run's and turns every handed-out word of each buffer into the step it
// gives; the bond placement reads those steps instead of computing them.
//
// On small graphs the helper also walks the placement: once the clusters of
// a sweep are joined, their number fixes where the next placement starts in
// the stream, so the sweep posts that start, and while it recolours the
// clusters the helper turns the steps into positions and pairs, one chunk
// per batch. The placement takes each batch from a chunk when the helper has
// made it, and otherwise makes the batch itself: it never waits.
//
// On large graphs it instead runs up to a whole sweep's draws ahead (the
// steps of a placement are then made while the clusters are joined and
// recoloured) and, while the bonds are placed, joins them into the
// union-find as they are stored. The placement stops it at the end, waiting
// at most for the piece in hand, and the rest of the bonds are joined in
// cl2sp: the union-find gives the same clusters in any order of the bonds.
//
// Whatever the helper has not made in time (or made for a stream that is not
// the run's) is made on the spot, exactly as without a helper. The numbers
// are the same either way, so nothing the run prints depends on the helper.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "rng/rng.h"
#include "sweep/geometric_step.h"
#include "sweep/pair_kernels.h"

namespace cgpotts {

class StepsAhead {
 public:
  // Starts the helper on a copy of `from` as it is now, for the scale fpb,
  // for sweeps of graphs of v vertices (0: small ones).
  StepsAhead(const Rng& from, double fpb, std::int32_t v = 0);
  ~StepsAhead();  // stops and joins the helper
  StepsAhead(const StepsAhead&) = delete;
  StepsAhead& operator=(const StepsAhead&) = delete;

  // The steps of the next n words of r's buffer (from upcoming(r)), for the
  // scale fpb, or nullptr when they are not ready or r is not the
  // stream the helper copied (once a stream goes back to an earlier buffer,
  // always nullptr). Valid until the next call. Only the thread that owns r
  // calls this.
  const std::int32_t* steps(const Rng& r, double fpb, int n);

  // Tells the helper which buffer r is on (any part of the sweep that draws
  // whole buffers calls this, so that the helper keeps ahead of them).
  void follow(const Rng& r) {
    if (r.nrefill != seen_) announce(r.nrefill);
  }

  // Walks are posted for graphs of at most this many vertices (their walks
  // take a few buffers; on larger ones the helper's time goes to steps).
  static constexpr std::int32_t kWalkVertices = 1 << 15;

  // One batch of a walk: the pairs tried among the words [index, index +
  // words) of buffer gen, starting after position pos_before.
  struct alignas(64) Chunk {
    std::uint64_t gen = 0;
    std::int32_t index = 0, words = 0, tried = 0;
    bool end = false;             // the walk ends in this batch: tried + 1 words drawn
    std::int64_t pos_before = 0, pos = 0;
    std::int32_t sample[8] = {};  // words of the buffer, to check that it is the run's
    // Each tried pair as row | column << 16 (both below 2^16 on these
    // graphs): half the bytes that cross from the helper's cache.
    std::uint32_t pairs[kStepBatch];
  };

  // Asks for the walk of the next placement over the pairs of v vertices
  // (positions 1..last), whose first draw is word `index` of buffer `gen`.
  void post_walk(std::uint64_t gen, std::int32_t index, std::int64_t last, std::int32_t v, double fpb);
  // Whether a walk for v vertices is posted for the current placement.
  bool walk_open(std::int32_t v) const { return open_ && v == posted_v_ && !lost_; }
  // Chunk k of that walk if the helper has made it and it is the batch of
  // n words that r's next draws make after position pos; else nullptr.
  const Chunk* walk_chunk(std::int64_t k, const Rng& r, int n, std::int64_t pos);
  // Starts fetching chunk k into this core's cache (it was written in the
  // helper's): called a batch ahead, it hides most of the transfer.
  void prefetch_chunk(std::int64_t k) const {
    const char* c = reinterpret_cast<const char*>(&chunks_[k % kChunks]);
    for (std::size_t at = 0; at < sizeof(Chunk); at += 64) __builtin_prefetch(c + at);
  }
  // Batch k is done (taken from a chunk or made on the spot).
  void release(std::int64_t k);
  // The placement is done with the walk, after `batches` batches. When the
  // helper made fewer than half of them (it has not the time for walks on
  // this machine, and its steps fall behind while it walks), the next
  // kWalkPause walks are not posted: the helper makes only steps meanwhile.
  void end_walk(std::int64_t batches = 0);
  static constexpr int kWalkPause = 64;
  // Walks on or off (on by default): off, post_walk posts nothing and the
  // helper makes only steps. For side-by-side measurements of the walks.
  void set_walks(bool on) { walks_ = on; }

  // Joining while the placement runs, on graphs of more than kWalkVertices
  // vertices: the helper adds the bonds stored so far to parent (in
  // increasing order, link_any), piece by piece. open_links starts it for
  // one placement (parent all -1, ends the bond list, whose storage must not
  // move until close_links); publish_bonds(nb) says that bonds [0, nb) are
  // stored; close_links stops the helper and returns how many bonds it has
  // joined, with the number of unions in *joins. Between open and close only
  // the helper touches parent.
  void open_links(std::int32_t* parent, const std::int32_t* ends);
  void publish_bonds(std::int64_t nb) {
    published_.store(nb, std::memory_order_release);
    if (sleeping_.load(std::memory_order_relaxed)) ring();
  }
  std::int64_t close_links(std::int32_t* joins);

  // Look-ups answered with the helper's steps, look-ups that were not
  // ready, and walk chunks used (for tests and benchmarks).
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  std::uint64_t chunks_used() const { return chunks_used_; }

  // Buffers of steps held: kSlots on small graphs; on large ones enough
  // for the draws of a whole sweep, so that the helper makes the steps of a
  // placement while the clusters are joined and recoloured, and has its
  // time during the placement for joining the bonds.
  static constexpr int kSlots = 8;
  static std::int32_t slots_for(std::int32_t v);
  std::int32_t slot_count() const { return nslots_; }
  // While the helper's steps are fewer than this many buffers ahead of the
  // run, it makes steps before it joins bonds.
  static constexpr int kNearSlots = 4;
  static constexpr int kChunks = 64;  // walk chunks held

 private:
  struct Slot;
  void work();
  bool produce_unit();
  bool link_piece();
  bool link_pending() const;
  void idle();
  bool walk_gone(std::uint64_t serial) const;
  void walk();
  const Slot* lookup(const Rng& r);
  void announce(std::uint64_t g);
  void ring();

  double fpb_;
  std::int32_t nslots_;
  std::unique_ptr<Rng> copy_;
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<Chunk[]> chunks_;
  // Written by the owner, each on its own cache line, away from what the
  // helper writes: a line that both sides write slows both.
  // The buffer (refill count) the run is on: the helper never writes the
  // slot of that buffer, and runs at most nslots_ - 1 buffers past it.
  alignas(64) std::atomic<std::uint64_t> current_{0};
  alignas(64) std::atomic<std::uint32_t> bell_{0};  // rung to wake the helper
  std::atomic<bool> stop_{false};
  // The walk asked for: its serial number (stored last) and its start.
  alignas(64) std::atomic<std::uint64_t> walk_serial_{0};
  std::atomic<std::uint64_t> walk_gen_{0};
  std::atomic<std::int32_t> walk_index_{0}, walk_v_{0};
  std::atomic<std::int64_t> walk_last_{0};
  // Batches done by the owner and the walk it gave up on, (serial << 24) | count.
  alignas(64) std::atomic<std::uint64_t> used_{0};
  alignas(64) std::atomic<std::uint64_t> cancel_{0};
  // The joining asked for: serial (stored last), forest and bond list; the
  // bonds stored so far; the last serial stopped.
  alignas(64) std::atomic<std::uint64_t> link_serial_{0};
  std::atomic<std::int32_t*> link_parent_{nullptr};
  std::atomic<const std::int32_t*> link_ends_{nullptr};
  alignas(64) std::atomic<std::int64_t> published_{0};
  alignas(64) std::atomic<std::uint64_t> link_stop_{0};
  // Written by the helper.
  alignas(64) std::atomic<bool> link_busy_{false};  // a piece is being joined
  std::atomic<std::uint64_t> linked_serial_{0};     // the joining those counts are of
  std::atomic<std::int64_t> linked_count_{0};
  std::atomic<std::int32_t> linked_joins_{0};
  alignas(64) std::atomic<std::uint64_t> made_{0};  // chunks made, (serial << 24) | count
  alignas(64) std::atomic<bool> sleeping_{false};
  std::atomic<std::uint64_t> wake_at_{0};  // it sleeps until current_ reaches this
  // Helper side: the buffer in hand, how many of its words are made, and
  // the walk taken up last.
  alignas(64) std::uint64_t h_ = 0;
  std::int32_t at_ = 0;
  std::uint64_t served_ = 0;
  // The joining in hand: its serial, bonds joined, unions, and the last
  // joining found stopped.
  std::uint64_t lk_serial_ = 0;
  std::int64_t lk_done_ = 0;
  std::int32_t lk_joins_ = 0;
  std::uint64_t lk_stopped_ = 0;
  // Owner side: the buffer last looked up.
  alignas(64) std::uint64_t seen_ = ~std::uint64_t{0};
  const Slot* seen_slot_ = nullptr;  // its slot (nullptr: not ready)
  std::int32_t seen_ready_ = 0;      // the slot's ready count as last read
  const Rng* seen_rng_ = nullptr;
  std::int32_t seen_first_ = 0, seen_last_ = 0;
  bool lost_ = false;  // the stream went back: not the helper's any more
  std::uint64_t posted_ = 0;     // serial of the walk posted last
  int walk_pause_ = 0;           // walks still to skip
  bool walks_ = true;
  std::uint64_t used_at_post_ = 0;  // chunks_used_ when the walk was posted
  bool open_ = false;            // that walk is the current placement's
  std::int32_t posted_v_ = 0;
  std::uint64_t made_seen_ = 0;  // made_ as last read
  std::uint64_t link_posted_ = 0;  // serial of the joining opened last
  bool link_open_ = false;
  std::uint64_t verified_ = ~std::uint64_t{0};  // the buffer whose chunks were checked last
  const Rng* verified_rng_ = nullptr;           // and its stream
  std::uint64_t hits_ = 0, misses_ = 0, chunks_used_ = 0;
  std::thread thread_;
};

}  // namespace cgpotts
