// The outputs of a run, each written exactly once.
//
// Every piece of standard output and every file addition is one output step
// (OutputStep, in run_state.h). With a checkpoint, a step is written thus:
// the checkpoint is saved first, recording the step as pending and where it
// begins (the file's device, inode and length, taken under the file's lock;
// for standard output, its position when it is a regular file); then the
// text is written; the next save records it done. A run continued after a
// kill at any instant finds the pending step and looks at the file: the
// whole text there from the mark means it is done, a first part of it at
// the file's end means only the rest is written, and anything else (nothing,
// or other runs' additions) means it is written whole at the end. Without a
// checkpoint the steps are simply written in order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/driver.h"
#include "run/run_state.h"

namespace cgpotts {

// Saves the run's state, its ledger included, to the checkpoint.
class OutputJournal {
 public:
  virtual ~OutputJournal() = default;
  virtual bool save_now(const RunState& rs, std::string* err) = 0;
};

// What a file holds of `text` at the mark of a pending step: `same_file`
// whether the file is still the one marked, `size` its length now, `at_mark`
// its bytes from the mark (up to the text's length). nullopt when none of it
// is there (nothing, or other runs' additions): the text is still to be
// written whole. Otherwise the text's place begins at the mark and holds its
// first k bytes, the rest of the place being zeros (its room was made and the
// write cut short) or past the file's end: the rest is written there; k is
// the text's length when it is all there.
std::optional<std::size_t> held_at_mark(std::string_view text, bool same_file, std::int64_t size, std::int64_t mark,
                                        std::string_view at_mark);

// The texts of the standard output steps, from the state alone (so that a
// continued run writes the same bytes).
std::string start_lines_text(const RunState& rs);
std::string thermalisation_line_text(const RunState& rs);

// Writes a standard output step unless it is done; with a journal, saves
// first. A failed write to standard output is remembered (the run goes on
// and fails at its end); false only when the save fails (*err says why).
bool emit_stdout(RunState& rs, int step, const std::string& text, OutputJournal* journal, std::string* err);

// The end of a run: the analysis and every output step not yet done, in
// order; a file that fails does not stop the others. `errors` receives one
// line per failure (a file, standard output, a save of the checkpoint).
struct EndOfRun {
  bool all_written = false;     // every file step is done
  bool journal_failed = false;  // a save failed: the checkpoint no longer describes the outputs
  std::vector<std::string> errors;
};
// Outputs written after the documented files, before the completion record
// (the run summary and series files of --summary and --series): `analysed`
// holds the statistics after the block analysis (rs.stats keeps the block
// means as the sweeps left them), `final_blocks` the blocks left after
// merging. They write their files whole (a temporary file renamed over
// each), so that a continued run may simply write them again (output step
// kSummaryStep). False with a one-line reason in *err on a failure.
using AfterFiles =
    std::function<bool(const RunState& rs, const Stats& analysed, std::int32_t final_blocks, std::string* err)>;
EndOfRun write_end_of_run(RunState& rs, OutputJournal* journal, SweepObserver* observer,
                          const AfterFiles& after_files = {});

}  // namespace cgpotts
