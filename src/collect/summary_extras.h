// What collect takes from a run's summary.json beyond its rows and series:
// the run's warnings, as short codes, and the tunnelling figures of a
// first-order point.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "collect/run_record.h"

namespace cgpotts::collect {

// A short code for a warning's text, for summaries that give no codes of
// their own (checks.warning_codes), named as the summary names them:
// run-too-short, block-correlation, few-samples, no-sweeps-between-samples,
// slow-mode, running-tau, no-estimate or other.
std::string warning_code(const std::string& text);

// checks.warnings (and checks.warning_codes where present, else codes from
// the texts; each code once, in order) and tunnelling.sweeps_between_events
// with its error (given, or the time over the square root of the number of
// events). Keys that are absent or of another type are left unread.
void read_summary_extras(const nlohmann::json& summary, RunRecord* r);

}  // namespace cgpotts::collect
