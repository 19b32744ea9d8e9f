#include "campaign/engines.h"

#include <cstdio>

#include "text/number_text.h"

namespace cgpotts::campaign {
namespace {

// Lists the characters that may be shown unquoted, so a space, * or ~ leads to quotes. An empty
// word is refused too, since it would vanish from the line.
bool plain_word(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
          c == '.' || c == '/' || c == ',' || c == ':' || c == '=' || c == '+' || c == '@'))
      return false;
  return true;
}

std::string seconds_text(double s) { return full_number_text(s); }

}  // namespace

std::string shell_word(const std::string& text) {
  std::string q = "'";
  // Inside single quotes only the quote itself is special, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string shown_command(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + (plain_word(a) ? a : shell_word(a));
  return line;
}

std::vector<std::string> parallel_argv(const EngineSettings& s, const std::string& joblog) {
  // -q: every word of the command is passed as it is (quoted for the shell
  // that parallel runs it in, here or on another host), and so is each run
  // directory read, NUL-separated, from standard input.
  std::vector<std::string> argv = {"parallel",   "-q",         "--null", "--joblog",
                                   "+" + joblog, "--term-seq", kTermSeq, "--line-buffer"};
  argv.insert(argv.end(), {"-j", s.jobs > 0 ? std::to_string(s.jobs) : std::string("100%")});
  if (!s.hosts_file.empty()) argv.insert(argv.end(), {"--slf", s.hosts_file});
  for (const std::string& login : s.sshlogins) argv.insert(argv.end(), {"--sshlogin", login});
  argv.insert(argv.end(), {s.program, "campaign", "run-one", "--threads", std::to_string(s.threads)});
  if (s.checkpoint_every) argv.insert(argv.end(), {"--checkpoint-every", seconds_text(*s.checkpoint_every)});
  if (s.series) argv.push_back("--series");
  if (s.tau_s) argv.insert(argv.end(), {"--tau-s", seconds_text(*s.tau_s)});
  argv.push_back("{}");
  return argv;
}

std::string sbatch_script(const EngineSettings& s, std::size_t first, std::size_t count) {
  const SlurmSettings& sl = s.slurm;
  std::string t = "#!/bin/bash\n";
  t += "#SBATCH --job-name=cgpotts-campaign\n";
  t += "#SBATCH --array=0-" + std::to_string(count - 1) + (s.jobs > 0 ? "%" + std::to_string(s.jobs) : "") + "\n";
  t += "#SBATCH --ntasks=1\n";
  t += "#SBATCH --cpus-per-task=" + std::to_string(sl.cpus_per_task) + "\n";
  if (!sl.partition.empty()) t += "#SBATCH --partition=" + sl.partition + "\n";
  if (!sl.time.empty()) t += "#SBATCH --time=" + sl.time + "\n";
  if (!sl.mem.empty()) t += "#SBATCH --mem=" + sl.mem + "\n";
  if (!sl.account.empty()) t += "#SBATCH --account=" + sl.account + "\n";
  t += "#SBATCH --requeue\n";
  t += "#SBATCH --signal=B:USR1@" + std::to_string(sl.signal_margin) + "\n";
  t += "#SBATCH --open-mode=append\n";
  for (const std::string& line : sl.extra) t += "#SBATCH " + line + "\n";
  t += "\n";
  t += "# One task per run. A requeued task starts this script again from the top; the\n"
       "# run then continues from its checkpoint.\n";
  t += "set -u\n";
  t += "campaign=" + shell_word(s.campaign_dir) + "\n";
  t += "cgpotts=" + shell_word(s.program) + "\n";
  t += "runs=(";
  for (std::size_t i = first; i < first + count; ++i) t += (i == first ? "" : " ") + shell_word(s.runs[i]);
  t += ")\n";
  t += "run=${runs[$SLURM_ARRAY_TASK_ID]}\n";
  t += "task=${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}\n";
  t += "echo \"cgpotts campaign: task $task, run $run, restart count ${SLURM_RESTART_COUNT:-0}, host "
       "$(hostname), $(date -u +%FT%TZ)\"\n";
  t += "\n";
  t += "# USR1 comes from SLURM before the time limit (--signal) or from\n"
       "# scancel --signal=USR1 --batch; TERM from scancel. Either goes to the run,\n"
       "# which saves its state and stops with exit status 75.\n";
  t += "\"$cgpotts\" campaign run-one --threads \"${SLURM_CPUS_PER_TASK:-1}\"";
  if (s.checkpoint_every) t += " --checkpoint-every " + seconds_text(*s.checkpoint_every);
  if (s.series) t += " --series";
  if (s.tau_s) t += " --tau-s " + seconds_text(*s.tau_s);
  t += " \"$campaign/runs/$run\" &\n";
  t += "child=$!\n";
  t += "signal=\n";
  t += "trap 'signal=USR1; kill -USR1 \"$child\" 2>/dev/null' USR1\n";
  t += "trap 'signal=TERM; kill -TERM \"$child\" 2>/dev/null' TERM\n";
  t += "while :; do\n"
       "  wait \"$child\"\n"
       "  status=$?\n"
       "  # A wait cut short by a signal returns above 128 while the run is still\n"
       "  # saving: wait again until it has ended.\n"
       "  kill -0 \"$child\" 2>/dev/null || break\n"
       "done\n";
  t += "echo \"cgpotts campaign: task $task, run $run, exit status $status${signal:+ after SIG$signal}\"\n";
  t += "if [ \"$status\" -eq 75 ] && [ \"$signal\" = USR1 ]; then\n"
       "  # Saved and stopped before the time limit: back in the queue, to\n"
       "  # continue from the checkpoint. (Cancelled with TERM: not requeued.)\n"
       "  echo \"cgpotts campaign: task $task requeued\"\n"
       "  scontrol requeue \"$task\"\n"
       "fi\n";
  t += "exit \"$status\"\n";
  return t;
}

std::vector<std::string> sbatch_argv(const EngineSettings& s, const std::string& script) {
  // SLURM expands % in the log's name: a % of the directory's own is doubled.
  std::string log_dir;
  // A campaign in /data/50% logs to /data/50%%/slurm, while the %A and %a added below stay single
  // so that SLURM fills in the array job and task index.
  for (char c : s.campaign_dir + "/slurm") log_dir += c == '%' ? std::string("%%") : std::string(1, c);
  return {"sbatch", "--parsable", "--chdir=" + s.campaign_dir, "--output=" + log_dir + "/task-%A_%a.log", script};
}

}  // namespace cgpotts::campaign
