// report.html: one self-contained page of a collected campaign (parameters,
// status counts, the runs left out and those with warnings, the summary and
// fit tables, every plot inline as SVG with a link to its PNG), viewable
// offline, on a phone's width as on a desktop's: the tables scroll within
// their box, the plots scale to the width.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "collect/fits.h"
#include "collect/plots.h"
#include "collect/run_record.h"
#include "collect/seeds.h"

namespace cgpotts::collect {

struct ReportInput {
  std::string title;  // the campaign folder's name
  std::string plan;   // plan.toml's text, or empty
  std::int32_t min_l = 0;
  std::string series;  // the series of the rho(t) plot
  const std::vector<RunRecord>* runs = nullptr;
  const std::vector<ParameterSet>* sets = nullptr;
  const std::vector<FitResult>* fits = nullptr;
  const PlotsDrawn* plots = nullptr;
  std::filesystem::path plots_dir;  // where the SVG files are read from
  std::string version;              // the program's
  std::string date;                 // when collected, UTC
  std::string command;              // the command line that made the report
  std::string rhat;                 // the seeds' comparison by R-hat, as a section of the page (or empty)
};

std::string report_html(const ReportInput& in);

// The section that compares the seeds of each set by R-hat (empty when no
// set has two seeds).
std::string rhat_section(const std::vector<ParameterSet>& sets);

std::string html_escape(const std::string& text);

}  // namespace cgpotts::collect
