#include "run/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cli/command_line.h"
#include "input/capacities.h"
#include "run/driver.h"

namespace cgpotts {

static_assert(cli::kExitUsage == kExitInput, "one exit status for a command line that cannot be used");

namespace {

const char kUnknownHint[] = " (the program reads its parameters from standard input; see --help)";

// The two refusals are kept apart so that convert can tell a malformed number from one that is
// only too large.
enum class Seconds { kOk, kNotANumber, kTooLong };

// Seconds: a positive decimal number, at most kMaxSeconds.
Seconds parse_seconds(const std::string& text, double* out) {
  // strtod would skip leading space and take a sign, so both are refused here. A sign further in
  // stays allowed for exponents, as in "1e-3".
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return Seconds::kNotANumber;
  // Keeps out the other spellings strtod knows: "inf", "nan" and hexadecimal such as "0x10".
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
      return Seconds::kNotANumber;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success. "1e999" therefore ends as
  // kNotANumber, not kTooLong.
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "1.5.2" stops after "1.5" and is refused.
  if (errno != 0 || end != text.c_str() + text.size()) return Seconds::kNotANumber;
  if (!std::isfinite(v) || !(v > 0.0)) return Seconds::kNotANumber;
  if (v > kMaxSeconds) return Seconds::kTooLong;
  *out = v;
  // *out is written on success only, so a refused text leaves the field as it was.
  return Seconds::kOk;
}

// Reads plain digits, no sign or space. At most 18 of them keeps the value below 10^18, under the
// 64-bit limit of about 9.2 * 10^18, so the loop cannot overflow. "416" builds up as 4, 41, 416.
bool parse_count(const std::string& text, std::int64_t* out) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Zero is refused because in Options a 0 stands for "not set".
  if (v < 1) return false;
  *out = v;
  return true;
}

// The options as the parser knows them: flags bound to Options, values kept
// as the text given, checked afterwards with reasons of our own.
struct Parser {
  CLI::App app;
  struct Value {
    std::string name, text;
    // Owned by app; its count() tells whether the option was given, which the text alone cannot.
    CLI::Option* option = nullptr;
  };
  // Each Value has its own allocation because CLI11 keeps a reference to its text; growth of the
  // vector must not move it.
  std::vector<std::unique_ptr<Value>> values;

  // Binds the flags to fields of *opt, which must outlive the parse.
  explicit Parser(Options* opt);
  Value* value(const std::string& name) {
    for (auto& v : values)
      if (v->name == name) return v.get();
    return nullptr;
  }

 private:
  void add_value(const char* name, const char* type, const std::string& what) {
    values.push_back(std::make_unique<Value>());
    Value& v = *values.back();
    v.name = name;
    v.option =
        app.add_option(name, v.text, what)->type_name(type)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  }
  void add_flag(const char* name, bool* target, const std::string& what) {
    app.add_flag(name, *target, what)->disable_flag_override();
  }
};

Parser::Parser(Options* opt) : app("", "cgpotts") {
  app.set_help_flag();  // --help is an option like the others, acted on after the whole line is checked
  app.allow_extras();   // unknown arguments are refused below, with our own reason
  add_flag("--progress", &opt->progress, "show a progress line on standard error (default when it is a terminal)");
  add_flag("--no-progress", &opt->no_progress, "never show the progress line");
  add_value("--progress-every", "SECONDS",
            "when standard error is not a terminal, the progress is a plain\n"
            "line every SECONDS seconds (default 60)");
  add_value("--checkpoint", "FILE",
            "save the run's state to FILE periodically and on SIGINT, SIGTERM,\n"
            "SIGHUP or SIGUSR1 (then stop with exit status 75); when FILE exists,\n"
            "continue the run saved in it; when the run completes, FILE records\n"
            "that, and a rerun does nothing (remove FILE to run afresh)");
  add_value("--checkpoint-every", "SECONDS", "period of the saves (default 600)");
  add_value("--max-time", "SECONDS", "save and stop (exit status 75) once the run has taken SECONDS");
  add_value("--stop-after-sweeps", "N",
            "save and stop after N sweeps, as on SIGTERM (without --checkpoint\n"
            "the run ends as SIGTERM ends it)");
  add_value("--threads", "N",
            "use at most N threads (default: one per processor the run may use;\n"
            "1 runs everything on one thread); the results do not depend on it");
  add_value("--summary", "FILE", "write a JSON summary of the run to FILE when it completes");
  add_value("--progress-file", "FILE",
            "rewrite FILE every few seconds with the run's progress (JSON: the\n"
            "phase, the sweeps done of the total, the speed); campaign runs do");
  add_value("--series", "FILE", "write the measured series and the block means to FILE (HDF5)");
  add_value("--tau-s", "S",
            "factor S of the automatic window of the autocorrelation time\n(a number above 0, default 1.5)");
  add_flag("--version", &opt->version, "show the version, the capacities and the vector extensions");
  add_flag("-h,--help", &opt->help, "show this text");
}

std::string value_error(const std::string& name, const std::string& needs, const std::string& text) {
  return "option '" + name + "' needs " + needs + ", not '" + text + "'";
}

// Turns the checked texts into the fields of *opt.
bool convert(Parser& p, Options* opt, std::string* err) {
  for (auto& v : p.values) {
    if (v->option->count() == 0) continue;
    const std::string& name = v->name;
    const std::string& text = v->text;
    if (name == "--checkpoint" || name == "--summary" || name == "--series" || name == "--progress-file") {
      if (text.empty()) return *err = "option '" + name + "' needs a file name", false;
      (name == "--checkpoint" ? opt->checkpoint
       : name == "--summary"  ? opt->summary
       : name == "--series"   ? opt->series
                              : opt->progress_file) = text;
    } else if (name == "--threads") {
      std::int64_t n = 0;
      if (!parse_count(text, &n) || n > 1024)
        return *err = value_error(name, "a whole number from 1 to 1024", text), false;
      opt->threads = static_cast<int>(n);
    } else if (name == "--stop-after-sweeps") {
      if (!parse_count(text, &opt->stop_after_sweeps))
        return *err = value_error(name, "a whole number of sweeps from 1 up", text), false;
    } else if (name == "--tau-s") {
      if (parse_seconds(text, &opt->tau_s) != Seconds::kOk || opt->tau_s > 1e6)
        return *err = value_error(name, "a number above 0 and at most 1e6", text), false;
    } else {
      double* target = name == "--max-time"           ? &opt->max_time
                       : name == "--checkpoint-every" ? &opt->checkpoint_every
                                                      : &opt->progress_every;
      switch (parse_seconds(text, target)) {
        case Seconds::kOk: break;
        case Seconds::kNotANumber: return *err = value_error(name, "a number of seconds above 0", text), false;
        case Seconds::kTooLong:
          return *err = value_error(name, "a number of seconds up to 1e9 (about 31 years)", text), false;
      }
    }
  }
  return true;
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, Options* opt, std::string* err) {
  *opt = Options();
  opt->any = !args.empty();
  Parser p(opt);
  // The forms the parser would take too kindly: a value glued to a flag, an
  // empty glued value (it would take the next argument instead), a value
  // missing at the end, and the bare "--" (which would end the options).
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") return *err = "unknown argument '--'" + std::string(kUnknownHint), false;
    if (a.rfind("--", 0) != 0) continue;
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const CLI::Option* o = p.app.get_option_no_throw(name);
    if (o == nullptr) continue;
    const bool flag = o->get_expected_max() == 0;
    if (eq != std::string::npos && flag) return *err = "option '" + name + "' takes no value", false;
    if (eq != std::string::npos && eq + 1 == a.size())
      return *err = name == "--checkpoint" || name == "--summary" || name == "--series" || name == "--progress-file"
                        ? "option '" + name + "' needs a file name"
                        : "option '" + name + "' needs a value",
             false;
    if (eq == std::string::npos && !flag) {
      if (i + 1 == args.size()) return *err = "option '" + name + "' needs a value", false;
      ++i;  // the value, whatever it looks like: checked below
    }
  }
  try {
    cli::parse_in_order(p.app, args);
  } catch (const CLI::ParseError& e) {
    return *err = e.what(), false;
  }
  for (auto& v : p.values) {
    if (v->option->count() > 1) return *err = "option '" + v->name + "' is given twice", false;
    if (v->option->count() == 1 && v->text.rfind("--", 0) == 0)
      return *err = "option '" + v->name + "' needs a value, not the option '" + v->text + "'", false;
  }
  if (!p.app.remaining().empty())
    return *err = "unknown argument '" + p.app.remaining().front() + "'" + kUnknownHint, false;
  if (!convert(p, opt, err)) return false;
  // A time limit or a period without a file to save to would lose the run.
  if (opt->checkpoint.empty()) {
    if (p.value("--max-time")->option->count() > 0)
      return *err = "option '--max-time' needs '--checkpoint FILE' to save the run to", false;
    if (p.value("--checkpoint-every")->option->count() > 0)
      return *err = "option '--checkpoint-every' needs '--checkpoint FILE'", false;
  }
  return true;
}

namespace {

// The head of --help: the usage lines and what the program does.
std::string usage_head(bool subcommands) {
  return std::string("usage: cgpotts [options] < parameter-line\n") +
         (subcommands ? "       cgpotts SUBCOMMAND [arguments]\n" : "") +
         "\n"
         "Monte Carlo simulation of the critical q-state Potts model on the complete graph.\n"
         "Reads one line of seven values from standard input: L, q, Ntoss, Nsamp, nw, Seed, NBlck.\n";
}

}  // namespace

std::vector<std::string> option_names() {
  Options unused;
  Parser p(&unused);
  std::vector<std::string> names;
  for (const CLI::Option* o : p.app.get_options()) {
    for (const std::string& s : o->get_snames()) names.push_back("-" + s);
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

std::string usage_text(const std::vector<SubcommandLine>& subcommands) {
  Options unused;
  Parser p(&unused);
  p.app.formatter(std::make_shared<cli::Layout>(usage_head(!subcommands.empty())));
  p.app.footer(
      "exit status: 0 a complete run; 1 refused parameters, or bad input of a subcommand;\n"
      "2 unreadable input, command line or checkpoint; 3 a file or standard output could not be\n"
      "written; 75 saved to the checkpoint and stopped\n"
      "capacities of this build: " +
      capacities_text());
  for (const SubcommandLine& s : subcommands) p.app.add_subcommand(s.name, s.what);
  return p.app.help();
}

}  // namespace cgpotts
