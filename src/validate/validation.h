// The self-check of a build: a fixed set of simulations run in-process by
// the real driver, every average, the Binder ratio and the susceptibility
// (and tau_int of the four series at q = 2) compared with its exact value
// in units of its error bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/run_state.h"

namespace cgpotts {

struct ValidationCase {
  Params params;  // the parameter line; q a whole number of states
  std::int32_t q() const { return static_cast<std::int32_t>(params.q); }
  std::string name() const;  // "L=8 q=2"
};

// The fixed set: the quick one (about 20 s on one core) or the whole one.
std::vector<ValidationCase> validation_set(bool quick);

struct Comparison {
  std::string case_name, observable;
  double exact = 0, measured = 0, error = 0;
  double z = 0;      // (measured - exact) / error; 0 for a comparison without spread
  double bound = 0;  // the largest |z| that passes; 0 for one that must be exact
  bool pass = false;
};

struct ValidationReport {
  std::vector<Comparison> rows;
  std::vector<std::string> notes;  // the run summaries' warnings, "case: warning"
  int tests = 0;                   // the comparisons with a spread (the ones the false-alarm rate counts)
  double level = 0;                // the two-sided level of each of them: kFalseAlarm / tests
  int failures = 0;
  double seconds = 0;  // wall time of the runs and the analysis
  bool passed() const { return failures == 0; }
};

// The chance that a correct build fails the whole set is below this.
inline constexpr double kFalseAlarm = 0.01;

// Called on each run's state between the set-up and the sweeps; tests use
// it to break the sweep on purpose. Empty: the run as built.
using RunHook = std::function<void(RunState&)>;

// The measured side of one case: a run of the real driver (nothing written
// to standard output or to files) and its run summary: the rows' means and
// block errors, and at q = 2 tau_int of energy and m2 with their errors.
struct CaseResult {
  ValidationCase c;
  double ave[15] = {}, dev[15] = {};  // rows 1..14 as the run's table
  std::int32_t blocks = 0;            // final number of blocks
  // tau_int and its error of the four series (energy, m2, bond_density,
  // cluster_s2), NaN where the summary has null.
  double tau[5] = {}, tau_error[5] = {};
  bool has_tau = false;
  // The summary's derived quantities (jackknife over the NBlck blocks) and its warnings.
  double binder = 0, binder_error = 0, susceptibility = 0, susceptibility_error = 0;
  std::vector<std::string> warnings;
};
CaseResult run_case(const ValidationCase& c, const RunHook& hook = {});

// Runs every case and compares. Bonferroni: with M comparisons each tested
// at two-sided level kFalseAlarm / M (Student's t with the blocks' degrees
// of freedom for the averages, the normal law for tau_int), the chance of
// any false alarm is at most kFalseAlarm whatever their correlations.
ValidationReport validate(const std::vector<ValidationCase>& cases, const RunHook& hook = {});

std::string report_text(const ValidationReport& r);

}  // namespace cgpotts
