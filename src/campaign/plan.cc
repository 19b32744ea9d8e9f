#include "campaign/plan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <type_traits>
#include <toml++/toml.h>

#include "rundir/folder_name.h"
#include "text/number_text.h"

namespace cgpotts::campaign {
namespace {

// More runs than this in one plan is a typing error, not a campaign.
constexpr std::int64_t kMaxRuns = 1000000;

// A text of the plan as it may be shown in a one-line error: control
// characters and backslashes as escapes.
std::string printable(const std::string& text) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up are not negative and taken for control characters; UTF-8
  // text passes unchanged. An escape byte 0x1b comes out as \x1b.
  for (unsigned char c : text) {
    // Doubled, so that a backslash in the plan cannot be mistaken for the start of an escape made
    // here.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

// Writes an error into the caller's string and returns false, which lets the readers report and
// leave with one return statement. It keeps only the pointer, so the string must outlive it.
class PlanError {
 public:
  PlanError(std::string file, std::string* err) : file_(std::move(file)), err_(err) {}
  bool operator()(const toml::source_region& where, const std::string& key, const std::string& why) const {
    *err_ = printable(file_ + ":" + std::to_string(where.begin.line) + ": key '" + key + "': " + why);
    return false;
  }
  // A key that is absent has no place in the file, so this message carries no line number.
  bool missing(const std::string& key, const std::string& why) const {
    *err_ = file_ + ": key '" + key + "' is missing: " + why;
    return false;
  }

 private:
  std::string file_;
  std::string* err_;
};

const char* type_name(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "a list";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a real number";
    case toml::node_type::boolean: return "true or false";
    default: return "a date or time";
  }
}

// Only TOML integers are taken: 8.0 is refused, not rounded.
bool to_int32(const toml::node& n, std::int32_t* out, std::string* why) {
  if (!n.is_integer()) return *why = std::string("needs whole numbers, not ") + type_name(n), false;
  const std::int64_t v = n.as_integer()->get();
  // Compared in 64 bits before narrowing; 3000000000 is refused here instead of turning into a
  // negative number.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return *why = "value " + std::to_string(v) + " is beyond the 32-bit range of the parameter", false;
  *out = static_cast<std::int32_t>(v);
  return true;
}

// Whole numbers are taken as well, so q = 2 and q = 2.0 mean the same.
bool to_real(const toml::node& n, double* out, std::string* why) {
  if (n.is_integer()) *out = static_cast<double>(n.as_integer()->get());
  else if (n.is_floating_point()) *out = n.as_floating_point()->get();
  else return *why = std::string("needs numbers, not ") + type_name(n), false;
  // TOML has inf and nan as real numbers, and neither can be used as a parameter.
  if (!std::isfinite(*out)) return *why = "needs finite numbers", false;
  return true;
}

// One value, a list of values, or (for the seed) a range {from, to}.
template <class T, class Convert>
bool read_values(const toml::key& key, const toml::node& node, bool range_ok, const PlanError& fail,
                 std::vector<T>* out, Convert convert) {
  std::string why;
  const std::string name(key.str());
  if (const toml::table* t = node.as_table()) {
    if (!range_ok) return fail(node.source(), name, "needs a value or a list of values, not a table");
    std::int32_t bounds[2] = {0, 0};
    const char* ends[2] = {"from", "to"};
    for (auto&& [k, v] : *t)
      if (k.str() != "from" && k.str() != "to")
        return fail(k.source(), name, "a range has only 'from' and 'to', not '" + std::string(k.str()) + "'");
    for (int i = 0; i < 2; ++i) {
      const toml::node* v = t->get(ends[i]);
      if (v == nullptr) return fail(node.source(), name, std::string("the range needs '") + ends[i] + "'");
      if (!to_int32(*v, &bounds[i], &why)) return fail(v->source(), name, why);
    }
    if (bounds[0] > bounds[1])
      return fail(node.source(), name,
                  "the range's 'from' (" + std::to_string(bounds[0]) + ") is above its 'to' (" +
                      std::to_string(bounds[1]) + ")");
    if (static_cast<std::int64_t>(bounds[1]) - bounds[0] >= kMaxRuns)
      return fail(node.source(), name, "the range holds more than " + std::to_string(kMaxRuns) + " values");
    for (std::int64_t s = bounds[0]; s <= bounds[1]; ++s) out->push_back(static_cast<T>(s));
    return true;
  }
  auto one = [&](const toml::node& v) {
    T x{};
    if (!convert(v, &x, &why)) return fail(v.source(), name, why);
    for (const T& seen : *out)
      if (seen == x) return fail(v.source(), name, "a value is listed twice");
    out->push_back(x);
    return true;
  };
  if (const toml::array* a = node.as_array()) {
    if (a->empty()) return fail(node.source(), name, "the list is empty");
    for (const toml::node& v : *a)
      if (!one(v)) return false;
    return true;
  }
  return one(node);
}

// The whole text has to match, so the patterns need no anchors and a line break cannot slip in
// after a valid start. This matters because the strings go unquoted into #SBATCH lines.
bool matches(const std::string& text, const char* pattern) { return std::regex_match(text, std::regex(pattern)); }

// The text in what completes the message "... is not", so it has to read as a noun phrase.
bool read_string(const toml::key& k, const toml::node& v, const char* pattern, const char* what, const PlanError& fail,
                 std::string* out) {
  const std::string name(k.str());
  if (!v.is_string()) return fail(v.source(), name, std::string("needs a string, not ") + type_name(v));
  *out = v.as_string()->get();
  if (!matches(*out, pattern)) return fail(v.source(), name, std::string("'") + *out + "' is not " + what);
  return true;
}

// Both ends, lo and hi, are themselves allowed.
bool read_int(const toml::key& k, const toml::node& v, int lo, int hi, const PlanError& fail, int* out) {
  const std::string name(k.str());
  std::int32_t x = 0;
  std::string why;
  if (!to_int32(v, &x, &why)) return fail(v.source(), name, why);
  if (x < lo || x > hi)
    return fail(v.source(), name, "needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  *out = x;
  return true;
}

// The option of sbatch that the campaign sets itself and that `option`
// names: sbatch takes every unambiguous prefix of a long option for the
// option ("--arr" for "--array"), so every prefix of one is refused too.
// Empty when it names none.
std::string reserved_option(const std::string& option) {
  static const char* const reserved[] = {"--array", "--signal",  "--requeue", "--no-requeue", "--output",  "--error",
                                         "--chdir", "--workdir", "--wrap",    "--open-mode",  "--parsable"};
  const std::string name = option.substr(0, option.find('='));
  for (const char* r : reserved)
    if (name.size() > 2 && std::string(r).rfind(name, 0) == 0) return r;
  return std::string();
}

bool read_slurm(const toml::table& t, const PlanError& fail, SlurmSettings* s) {
  for (auto&& [k, v] : t) {
    const std::string key(k.str());
    if (key == "partition") {
      if (!read_string(k, v, "[A-Za-z0-9_.-]{1,64}(,[A-Za-z0-9_.-]{1,64}){0,15}",
                       "a partition name (letters, digits, _ . - and commas)", fail, &s->partition))
        return false;
    } else if (key == "time") {
      if (!read_string(k, v, "([0-9]{1,4}-)?[0-9]{1,6}(:[0-9]{1,2}){0,2}",
                       "a time limit (minutes, M:S, H:M:S, D-H, D-H:M or D-H:M:S)", fail, &s->time))
        return false;
    } else if (key == "mem") {
      if (!read_string(k, v, "[0-9]{1,9}[KMGT]?", "a memory size (a number with an optional K, M, G or T)", fail,
                       &s->mem))
        return false;
    } else if (key == "account") {
      if (!read_string(k, v, "[A-Za-z0-9_.-]{1,64}", "an account name (letters, digits, _ . -)", fail, &s->account))
        return false;
    } else if (key == "cpus_per_task") {
      if (!read_int(k, v, 1, 1024, fail, &s->cpus_per_task)) return false;
    } else if (key == "signal_margin") {
      if (!read_int(k, v, 10, 65535, fail, &s->signal_margin)) return false;
    } else if (key == "extra") {
      const toml::array* a = v.as_array();
      if (a == nullptr) return fail(v.source(), key, std::string("needs a list of strings, not ") + type_name(v));
      for (const toml::node& e : *a) {
        std::string line;
        if (!e.is_string()) return fail(e.source(), key, std::string("needs strings, not ") + type_name(e));
        line = e.as_string()->get();
        if (!matches(line, "--[a-z][a-z0-9-]{0,40}(=[A-Za-z0-9_.,:@%+/=-]{1,200})?"))
          return fail(e.source(), key,
                      "'" + line +
                          "' is not an sbatch option of the form --name or --name=value (value of letters, "
                          "digits and _ . , : @ % + / = -)");
        if (const std::string r = reserved_option(line); !r.empty())
          return fail(e.source(), key,
                      "'" + line + "' is set by the campaign itself" +
                          (line.substr(0, line.find('=')) == r ? std::string() : " (sbatch reads it as " + r + ")"));
        s->extra.push_back(line);
      }
    } else {
      return fail(k.source(), "slurm." + key,
                  "is not a setting of the [slurm] table (partition, time, cpus_per_task, mem, account, "
                  "signal_margin, extra)");
    }
  }
  return true;
}

// A setting's number, above 0 and at most `most`; false with the failure
// (`needs` when the number is out of that range).
bool read_positive(const toml::node& v, const std::string& key, double most, const char* needs, const PlanError& fail,
                   std::optional<double>* out) {
  double s = 0;
  std::string why;
  if (!to_real(v, &s, &why)) return fail(v.source(), key, why);
  if (!(s > 0) || s > most) return fail(v.source(), key, needs);
  *out = s;
  return true;
}

template <class T>
std::string text_of(T v) {
  if constexpr (std::is_same_v<T, double>) return shortest_number_text(v);
  else return std::to_string(v);
}

}  // namespace

bool parse_plan(const std::string& text, const std::string& file, Plan* plan, std::string* err) {
  *plan = Plan();
  const PlanError fail(file, err);
  toml::table root;
  try {
    root = toml::parse(text, file);
  } catch (const toml::parse_error& e) {
    *err = printable(file + ":" + std::to_string(e.source().begin.line) +
                     ": not a TOML file: " + std::string(e.description()));
    return false;
  }
  bool seen[7] = {};
  for (auto&& [k, v] : root) {
    const std::string key(k.str());
    int which = -1;
    for (int i = 0; i < 7; ++i)
      if (key == kParamNames[i]) which = i;
    if (which >= 0) {
      seen[which] = true;
      // Only Seed takes a range.
      bool ok = true;
      for_each_param(
          [&](const char* name, auto& values) {
            if (key != name) return;
            if constexpr (std::is_same_v<typename std::decay_t<decltype(values)>::value_type, double>)
              ok = read_values(k, v, false, fail, &values, to_real);
            else ok = read_values(k, v, key == "Seed", fail, &values, to_int32);
          },
          *plan);
      if (!ok) return false;
      if (key == "Seed") {
        std::map<std::int64_t, std::int32_t> by_stream;
        for (const std::int32_t seed : plan->seed) {
          auto [it, fresh] = by_stream.emplace(random_stream(seed), seed);
          if (!fresh)
            return fail(v.source(), key,
                        "Seed " + std::to_string(it->second) + " and " + std::to_string(seed) +
                            " are one random stream (a seed and its negative start the generator alike); keep one");
        }
      }
    } else if (key == "checkpoint_every") {
      if (!read_positive(v, key, 1e9, "needs a number of seconds above 0", fail, &plan->checkpoint_every)) return false;
    } else if (key == "series") {
      if (!v.is_boolean()) return fail(v.source(), key, std::string("needs true or false, not ") + type_name(v));
      plan->series = v.as_boolean()->get();
    } else if (key == "tau_s") {
      if (!read_positive(v, key, 1e6, "needs a number above 0 (at most 1e6), as --tau-s does", fail, &plan->tau_s))
        return false;
    } else if (key == "slurm") {
      const toml::table* t = v.as_table();
      if (t == nullptr) return fail(v.source(), key, std::string("needs a table, not ") + type_name(v));
      if (!read_slurm(*t, fail, &plan->slurm)) return false;
    } else {
      return fail(k.source(), key,
                  "is not a plan setting (the parameters L, q, Ntoss, Nsamp, nw, Seed, NBlck; checkpoint_every, "
                  "series, tau_s; the [slurm] table)");
    }
  }
  for (int i = 0; i < 7; ++i)
    if (!seen[i]) return fail.missing(kParamNames[i], "every one of the seven parameters needs a value or a list");
  double n = 1;
  for_each_param([&](const char*, const auto& values) { n *= static_cast<double>(values.size()); }, *plan);
  if (n > static_cast<double>(kMaxRuns)) {
    *err = file + ": the plan makes " + shortest_number_text(n) + " runs, more than " + std::to_string(kMaxRuns);
    return false;
  }
  return true;
}

std::vector<PlannedRun> planned_runs(const Plan& p) {
  std::vector<PlannedRun> runs;
  for (auto l : p.l)
    for (auto q : p.q)
      for (auto ntoss : p.ntoss)
        for (auto nsamp : p.nsamp)
          for (auto nw : p.nw)
            for (auto nblck : p.nblck)
              for (auto seed : p.seed) {
                const Params one{l, q, ntoss, nsamp, nw, seed, nblck};
                // A name states L, q and Seed, and each other value the plan varies.
                KnownParams stated = known_params(one);
                if (p.ntoss.size() < 2) stated.ntoss.reset();
                if (p.nsamp.size() < 2) stated.nsamp.reset();
                if (p.nw.size() < 2) stated.nw.reset();
                if (p.nblck.size() < 2) stated.nblck.reset();
                PlannedRun r;
                r.name = rundir::encode_folder_name(stated);
                for_each_param([&](const char*, const auto& v) { r.line += (r.line.empty() ? "" : " ") + text_of(v); },
                               one);
                runs.push_back(std::move(r));
              }
  return runs;
}

}  // namespace cgpotts::campaign
