// The checkpoint file: the complete state of a run between two sweeps, so
// that a stopped run can continue to exactly the result it would have had.
//
// Layout, little-endian with explicit sizes: the magic word "CGPOTTS-CKPT",
// the format version (u32), the build's capacities, the file's total length
// (u64), the kind of record (a run in progress, or a completion record),
// then the parameters, derived values and names; a run in progress goes on
// with the timer and the timing totals, whether standard output failed, the
// loop positions, the ledger of the run's outputs, the generator (its bytes
// as they are), the configuration and bonds, the statistics and the sample
// series so far. Last comes a 64-bit FNV-1a checksum of everything before
// it. Arrays are written only as far as the run uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "run/run_state.h"

namespace cgpotts {

inline constexpr char kCheckpointMagic[12] = {'C', 'G', 'P', 'O', 'T', 'T', 'S', '-', 'C', 'K', 'P', 'T'};
inline constexpr std::uint32_t kCheckpointVersion = 2;

// What a checkpoint holds besides the RunState.
struct CheckpointExtras {
  // Seconds since the timer's last read: added, in the file only, to the
  // total of the phase in progress (t_toss or t_simu), so that the time of
  // the sweeps since that read is not lost.
  double open_interval = 0.0;
  // The file is a completion record: the run it names is complete, and the
  // record holds only its parameters.
  bool complete = false;
};

// The exact length of the checkpoint (or completion record) of rs.
std::uint64_t checkpoint_size(const RunState& rs, const CheckpointExtras& x = {});

// Writes the checkpoint through `sink` in pieces of bounded size; stops at
// the first piece the sink refuses (returns false then).
using CheckpointSink = std::function<bool(const unsigned char* data, std::size_t n)>;
bool write_checkpoint(const RunState& rs, const CheckpointExtras& x, const CheckpointSink& sink);

// The checkpoint as bytes in memory.
std::string checkpoint_bytes(const RunState& rs, const CheckpointExtras& x);

// Called once the parameters have been read and checked, to size the
// state's memory for the run (the driver allocates and fills the Potts
// vectors; a test may size the vectors by hand).
using PrepareState = std::function<void(RunState& rs)>;

// Decodes a checkpoint into rs (a fresh RunState). Refuses, with a one-line
// reason in *err, a file that is not a checkpoint, of another format
// version, written by a build with other capacities, truncated, corrupt, or
// describing a state this build cannot continue. The caller then rebuilds
// the sweep's scratch (restore_scratch).
bool read_checkpoint(const unsigned char* data, std::size_t n, RunState& rs, CheckpointExtras* x,
                     const PrepareState& prepare, std::string* err);

// Saves atomically: a temporary file beside `path` (path + ".tmp." + pid),
// written whole, flushed to disk, closed, renamed over `path`, and the
// directory flushed. On failure the previous file at `path` is intact and
// *err names the file and the reason.
bool save_checkpoint(const std::string& path, const RunState& rs, const CheckpointExtras& x, std::string* err);

// The completion record of rs: saved like a checkpoint, over it.
bool save_completion_record(const std::string& path, const RunState& rs, std::string* err);

// kComplete: the file is a completion record (only rs.par is filled).
enum class LoadResult { kLoaded, kAbsent, kRefused, kComplete };
// Loads `path` when it exists; a refused file is left as it is. Anything
// but a regular file is refused without waiting (a FIFO is not opened for
// reading), and the size the header records is checked against the file's
// before the rest is read.
LoadResult load_checkpoint(const std::string& path, RunState& rs, CheckpointExtras* x, const PrepareState& prepare,
                           std::string* err);

// The head of a checkpoint: what the start of the file says, read through
// the same field list as the whole file and checked as far as it goes.
struct CheckpointHead {
  Params params;          // with its derived values and names
  bool complete = false;  // the file is a completion record (pos is then unset)
  Progress pos;           // where the run stands
};

// How much of the file the head reader reads at most.
inline constexpr std::size_t kHeadBytes = 4096;

// Reads the head of the checkpoint at `path`: its first kHeadBytes bytes
// (a few kilobytes whatever the run's size), without waiting on what is not
// a regular file. The header is checked (the magic word, the format version,
// the capacities, the recorded length against the file's) and the fields up
// to the loop positions; the checksum and the rest are not, they are checked
// by the run itself when it continues. False with the reason in *err, to
// follow "the checkpoint is": "truncated (...)", "not a regular file", ...
bool read_checkpoint_head(const std::string& path, CheckpointHead* head, std::string* err);

}  // namespace cgpotts
