#include "run/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cgpotts {
namespace {

// Seconds: a positive decimal number, at most about 30 years.
bool parse_seconds(const std::string& text, double* out) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  if (!std::isfinite(v) || !(v > 0.0) || v > 1e9) return false;
  *out = v;
  return true;
}

bool parse_count(const std::string& text, std::int64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1) return false;
  *out = v;
  return true;
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, Options* opt, std::string* err) {
  *opt = Options();
  opt->any = !args.empty();
  bool seen_checkpoint = false, seen_every = false, seen_max = false, seen_stop = false, seen_threads = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    bool inline_value = false;
    if (name.rfind("--", 0) == 0) {
      std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        inline_value = true;
      }
    }
    const bool takes_value = name == "--checkpoint" || name == "--checkpoint-every" || name == "--max-time" ||
                             name == "--stop-after-sweeps" || name == "--threads";
    if (!takes_value) {
      if (name == "--help" && !inline_value) opt->help = true;
      else if (name == "--progress" && !inline_value) opt->progress = true;
      else if (name == "--no-progress" && !inline_value) opt->no_progress = true;
      else if (inline_value) return *err = "option '" + name + "' takes no value", false;
      else
        return *err = "unknown argument '" + args[i] +
                      "' (the program reads its parameters from standard input; see --help)",
               false;
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) return *err = "option '" + name + "' needs a value", false;
      value = args[++i];
    }
    bool* seen = name == "--checkpoint" ? &seen_checkpoint
                 : name == "--checkpoint-every" ? &seen_every
                 : name == "--max-time" ? &seen_max
                 : name == "--threads" ? &seen_threads
                                        : &seen_stop;
    if (*seen) return *err = "option '" + name + "' is given twice", false;
    *seen = true;
    if (name == "--checkpoint") {
      if (value.empty()) return *err = "option '--checkpoint' needs a file name", false;
      opt->checkpoint = value;
    } else if (name == "--threads") {
      std::int64_t n = 0;
      if (!parse_count(value, &n) || n > 1024)
        return *err = "option '--threads' needs a whole number from 1 to 1024, not '" + value + "'", false;
      opt->threads = static_cast<int>(n);
    } else if (name == "--stop-after-sweeps") {
      if (!parse_count(value, &opt->stop_after_sweeps))
        return *err = "option '--stop-after-sweeps' needs a whole number of sweeps from 1 up, not '" + value + "'",
               false;
    } else {
      double* target = name == "--max-time" ? &opt->max_time : &opt->checkpoint_every;
      if (!parse_seconds(value, target))
        return *err = "option '" + name + "' needs a number of seconds above 0, not '" + value + "'", false;
    }
  }
  // A time limit or a period without a file to save to would lose the run.
  if (opt->checkpoint.empty()) {
    if (seen_max) return *err = "option '--max-time' needs '--checkpoint FILE' to save the run to", false;
    if (seen_every) return *err = "option '--checkpoint-every' needs '--checkpoint FILE'", false;
  }
  return true;
}

std::string usage_text() {
  return "usage: cgpotts [options] < parameter-line\n"
         "Reads one line of seven values from standard input: L, q, Ntoss, Nsamp, nw, Seed, NBlck.\n"
         "\n"
         "options:\n"
         "  --progress               show a progress line on standard error (default when it is a terminal)\n"
         "  --no-progress            never show the progress line\n"
         "  --checkpoint FILE        save the run's state to FILE periodically and on SIGINT, SIGTERM or\n"
         "                           SIGUSR1 (then stop with exit status 75); when FILE exists, continue\n"
         "                           the run saved in it; FILE is removed when the run completes\n"
         "  --checkpoint-every SECONDS  period of the saves (default 600)\n"
         "  --max-time SECONDS       save and stop (exit status 75) once the run has taken SECONDS\n"
         "  --threads N              use at most N threads (default: one per processor the run may use;\n"
         "                           1 runs everything on one thread); the results do not depend on it\n"
         "  --help                   show this text\n";
}

}  // namespace cgpotts
