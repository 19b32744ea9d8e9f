#include "run/run_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "corr/autocorr.h"
#include "input/checks.h"
#include "input/param_line.h"
#include "meas/results_file.h"
#include "text/fixed_field.h"
#include "text/output_file.h"

namespace cgpotts {
namespace {

std::string timing_line(const char* label, double seconds) {
  std::string out = "\n";
  out += label;
  put_f(out, seconds, 16, 7);
  put_x(out, 2);
  out += "s\n";
  return out;
}

// Where the next byte written to standard output lands, when it is a regular file.
OutputMark stdout_mark() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  const off_t at = flags >= 0 && (flags & O_APPEND) ? st.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (at < 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(at)};
}

// How much of `text` standard output holds from the mark of a pending step.
std::size_t stdout_held(const OutputMark& m, const std::string& text) {
  if (m.offset < 0) return 0;
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const bool same = static_cast<std::uint64_t>(st.st_dev) == m.dev && static_cast<std::uint64_t>(st.st_ino) == m.ino;
  if (!same) return 0;
  std::string bytes;
  if (!read_file_part("/proc/self/fd/1", m.dev, m.ino, m.offset, text.size(), &bytes)) {
    // It cannot be read back: its length alone tells whether the text went out.
    const auto end = m.offset + static_cast<std::int64_t>(text.size());
    return st.st_size >= end ? text.size() : 0;
  }
  return held_at_mark(text, true, st.st_size, m.offset, bytes).value_or(0);
}

// Appends one file step unless it is done; a failure goes to end->errors.
// A failed save of the checkpoint does not hold back the addition (the
// results matter more than the record), but ends the journal.
bool append_step(RunState& rs, int step, const std::string& name, const std::string& text, OutputJournal*& journal,
                 EndOfRun* end, const std::function<std::string(const std::string&)>& describe) {
  if (rs.out.is_done(step)) return true;
  BeforeAppend hook;
  if (journal != nullptr) {
    hook = [&](const LockedFile& f, std::int64_t* place, std::string*) -> std::int64_t {
      const OutputMark& m = rs.out.mark;
      if (rs.out.pending == step && m.offset >= 0 && f.regular) {
        const bool same = f.dev == m.dev && f.ino == m.ino;
        std::string bytes;
        if (same && m.offset < f.size) read_file_part(name, f.dev, f.ino, m.offset, text.size(), &bytes);
        if (const std::optional<std::size_t> held = held_at_mark(text, same, f.size, m.offset, bytes)) {
          // An earlier piece made its place: the checkpoint says so already.
          *place = m.offset;
          return static_cast<std::int64_t>(*held);
        }
      }
      rs.out.pending = step;
      rs.out.mark = {f.dev, f.ino, f.regular ? f.size : -1};
      std::string why;
      if (!journal->save_now(rs, &why)) {
        end->errors.push_back(why);
        end->journal_failed = true;
        journal = nullptr;
      }
      if (f.regular) *place = f.size;
      return 0;
    };
  }
  std::string err;
  if (!append_to_file(name, text, hook, &err)) {
    end->errors.push_back(describe(err));
    return false;
  }
  rs.out.set_done(step);
  rs.out.pending = -1;
  return true;
}

}  // namespace

std::optional<std::size_t> held_at_mark(std::string_view text, bool same_file, std::int64_t size, std::int64_t mark,
                                        std::string_view at_mark) {
  if (!same_file || mark < 0 || size <= mark) return std::nullopt;
  const std::size_t there = static_cast<std::size_t>(std::min<std::int64_t>(size - mark, text.size()));
  if (at_mark.size() != there) return std::nullopt;  // it could not all be read
  std::size_t k = 0;
  while (k < there && at_mark[k] == text[k]) ++k;
  if (k == text.size()) return k;
  // The rest of what is there must be the zeros of the text's place.
  for (std::size_t i = k; i < there; ++i)
    if (at_mark[i] != '\0') return std::nullopt;
  return k;
}

std::string start_lines_text(const RunState& rs) {
  std::string out = rs.out.prompt_first ? "" : kPrompt;
  out += banner_text(rs.par);
  out += timing_line("        set up time:", rs.t_init);
  return out;
}

std::string thermalisation_line_text(const RunState& rs) { return timing_line("thermalization time:", rs.t_toss); }

bool emit_stdout(RunState& rs, int step, const std::string& text, OutputJournal* journal, std::string* err) {
  if (rs.out.is_done(step)) return true;
  std::size_t held = 0;
  if (journal != nullptr) {
    OutputMark now = stdout_mark();
    if (now.offset < 0 && !(rs.out.pending == step && rs.out.mark.offset >= 0)) {
      // A pipe or a terminal cannot be read back: the step is recorded as
      // done before it is written, so that a run killed at any later instant
      // never writes it twice (one killed between this save and the write
      // loses it).
      const OutputLedger before = rs.out;
      rs.out.set_done(step);
      rs.out.pending = -1;
      if (!journal->save_now(rs, err)) {
        rs.out = before;
        return false;
      }
      write_run_stdout(rs, text);
      return true;
    }
    if (rs.out.pending == step) {
      held = stdout_held(rs.out.mark, text);
      if (held == text.size()) {
        rs.out.set_done(step);
        rs.out.pending = -1;
        return true;
      }
      if (held > 0) now = rs.out.mark;
    }
    rs.out.pending = step;
    rs.out.mark = now;
    if (!journal->save_now(rs, err)) return false;
  }
  write_run_stdout(rs, std::string_view(text).substr(held));
  rs.out.set_done(step);
  rs.out.pending = -1;
  return true;
}

EndOfRun write_end_of_run(RunState& rs, OutputJournal* journal, SweepObserver* observer,
                          const AfterFiles& after_files) {
  EndOfRun end;
  const Params& p = rs.par;
  if (observer) observer->analysis_running(p);
  // The analysis works on a copy: the state (and so every save of the
  // checkpoint) keeps the statistics as the sweeps left them.
  Stats analysed = rs.stats;
  std::int32_t nblck = p.nblck;
  stat_analy(analysed, nblck, static_cast<std::int32_t>(p.v));
  const Timings t{rs.t_toss, rs.t_simu, rs.t_meas};
  if (observer) observer->before_output();

  const std::string results = results_file_name(p, analysed);
  append_step(rs, kResultsFile, results, results_file_text(p, analysed), journal, &end,
              [&](const std::string& why) { return results_file_reason(results, why); });
  std::string err;
  if (!emit_stdout(rs, kResultsTable, results_screen_text(p, analysed, nblck, t), journal, &err)) {
    end.errors.push_back(err);
    end.journal_failed = true;
    journal = nullptr;
    emit_stdout(rs, kResultsTable, results_screen_text(p, analysed, nblck, t), nullptr, &err);
  }

  bool any_autocorr = false;
  for (int c = 0; c < 4; ++c) any_autocorr = any_autocorr || !rs.out.is_done(kAutocorrFile1 + c);
  if (any_autocorr) {
    if (observer) observer->analysis_running(p);
    const int threads = std::min(autocorr_threads(rs.series.totsamp), usable_threads(rs.threads));
    const std::vector<std::string> texts = autocorr_texts(rs.series, threads);
    if (observer) observer->before_output();
    for (int c = 0; c < 4; ++c)
      append_step(rs, kAutocorrFile1 + c, autocorr_file_name(c + 1, p.ident, p.seedtag), texts[c], journal, &end,
                  [](const std::string& why) { return why; });
  }

  // The outputs after the documented files, once these are all written;
  // before the completion record.
  bool files_done = true;
  for (int s : {kResultsFile, kAutocorrFile1, kAutocorrFile2, kAutocorrFile3, kAutocorrFile4})
    files_done = files_done && rs.out.is_done(s);
  if (files_done && !rs.out.is_done(kSummaryStep)) {
    if (!after_files || after_files(rs, analysed, nblck, &err)) rs.out.set_done(kSummaryStep);
    else end.errors.push_back(err);
  }

  end.all_written = true;
  for (int s : {kResultsFile, kAutocorrFile1, kAutocorrFile2, kAutocorrFile3, kAutocorrFile4, kSummaryStep})
    end.all_written = end.all_written && rs.out.is_done(s);
  return end;
}

}  // namespace cgpotts
