// Joining the bonds into the union-find while the placement still stores
// them, handed from the run's thread (the owner) to the helper thread.
//
// The union-find gives the same roots and sizes in any order of the bonds,
// so the helper may join a first part of a placement's bonds, in increasing
// order (link_any), while the owner places the rest; cl2sp then joins the
// bonds the helper has not.
//
// Invariants:
// - Each open() starts a joining with a new serial, on a forest of all -1
//   entries and a bond list whose storage does not move until close().
// - Between open() and close() only the helper writes the forest; after
//   close() returns, only the owner.
// - published (release) counts bonds that are stored; the helper joins only
//   those, in increasing order, in pieces of kPiece bonds.
// - close() stores the serial in stop and then waits while busy is set; the
//   helper sets busy before it reads stop. Of the two sequentially consistent
//   stores and the two loads after them one side sees the other's, so either
//   the piece sees the stop (and joins nothing more) or the owner waits for
//   the piece. The counts close() returns are then final.
// - The counts (linked, joins) belong to the serial stored with them: a
//   joining the helper never started returns 0 bonds.
//
// Thread safety: open(), publish() and close() are called by the owner,
// pending() and piece() by the helper only. Every field written by one side
// lies on a cache line of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "sweep/helper_bell.h"

namespace cgpotts {

class LinkHandoff {
 public:
  static constexpr std::int64_t kPiece = 512;  // bonds joined between two looks at the owner

  explicit LinkHandoff(HelperBell& bell) : bell_(bell) {}
  LinkHandoff(const LinkHandoff&) = delete;
  LinkHandoff& operator=(const LinkHandoff&) = delete;

  // ---- owner ----
  // Starts a joining into parent (all -1) of the 1-based bond list ends.
  void open(std::int32_t* parent, const std::int32_t* ends);
  // Bonds [0, nb) are stored. (A ring that comes too late only leaves the
  // joining to cl2sp: the wake-up is not ordered with the store.)
  void publish(std::int64_t nb) {
    published_.store(nb, std::memory_order_release);
    if (bell_.sleeping()) bell_.ring();
  }
  // Stops the joining; returns how many bonds (the first ones) the helper
  // joined, with the number of unions in *joins.
  std::int64_t close(std::int32_t* joins);
  bool is_open() const { return open_; }

  // ---- helper ----
  // Whether there are bonds to join.
  bool pending() const;
  // Joins the next piece of the stored bonds; false when there was nothing
  // to join.
  bool piece();

 private:
  HelperBell& bell_;
  // Written by the owner: the joining asked for (serial stored last), the
  // bonds stored so far, the last serial stopped.
  alignas(64) std::atomic<std::uint64_t> serial_{0};
  std::atomic<std::int32_t*> parent_{nullptr};
  std::atomic<const std::int32_t*> ends_{nullptr};
  alignas(64) std::atomic<std::int64_t> published_{0};
  alignas(64) std::atomic<std::uint64_t> stop_{0};
  // Written by the helper: a piece is being joined; the joining the counts
  // are of, bonds joined and unions.
  alignas(64) std::atomic<bool> busy_{false};
  std::atomic<std::uint64_t> linked_serial_{0};
  std::atomic<std::int64_t> linked_count_{0};
  std::atomic<std::int32_t> linked_joins_{0};
  // Helper side: the joining in hand (serial, bonds joined, unions) and the
  // last one found stopped.
  alignas(64) std::uint64_t h_serial_ = 0;
  std::int64_t h_done_ = 0;
  std::int32_t h_joins_ = 0;
  std::uint64_t h_stopped_ = 0;
  // Owner side.
  alignas(64) std::uint64_t posted_ = 0;  // serial of the joining opened last
  bool open_ = false;
};

}  // namespace cgpotts
