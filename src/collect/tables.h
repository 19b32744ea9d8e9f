// The three tables collect writes: results.csv (one row per run),
// summary.csv (one row per parameter set) and fits.csv (one row per fit),
// and the short fit table printed on standard output.
#pragma once

#include <string>
#include <vector>

#include "collect/fits.h"
#include "collect/run_record.h"
#include "collect/seeds.h"

namespace cgpotts::collect {

std::string results_csv(const std::vector<RunRecord>& runs);
std::string summary_csv(const std::vector<ParameterSet>& sets);
std::string fits_csv(const std::vector<FitResult>& fits);
std::string fits_table(const std::vector<FitResult>& fits, std::int32_t min_l);

// The runs of a set that carry warnings, and their codes, each once, in the
// order first met, ';'-separated.
int runs_with_warnings(const ParameterSet& s);
std::string set_warning_codes(const ParameterSet& s);

// The series whose seeds' R-hat is above 1.01, ';'-separated.
std::string rhat_flagged(const ParameterSet& s);

}  // namespace cgpotts::collect
