// The plots of a collected campaign, each drawn by gnuplot from a script and
// a data file written beside it (NAME.gp, NAME.dat -> NAME.png, NAME.svg),
// so that users can restyle and draw them again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "collect/fits.h"
#include "collect/run_record.h"
#include "collect/seeds.h"

namespace cgpotts::collect {

inline constexpr int kPlotWidth = 800, kPlotHeight = 560;  // pixels of every PNG (and SVG)

struct PlotsDrawn {
  std::vector<std::string> names;     // drawn, in order (binder, tau_energy, ...)
  std::vector<std::string> skipped;   // "NAME: why" for plots without data
  std::vector<std::string> notes;     // files left out of a plot, with the reason
  std::vector<std::string> failures;  // gnuplot or a file write failed
};

// The sizes at which the exact curves of q are drawn: the campaign's and,
// where they are quick to compute, a grid between them.
std::vector<std::int32_t> exact_curve_sizes(const std::vector<ParameterSet>& sets, double q);

// series is the index (1..4) of the series whose rho(t) is drawn.
PlotsDrawn draw_plots(const std::filesystem::path& dir, const std::vector<ParameterSet>& sets,
                      const std::vector<FitResult>& fits, int series);

}  // namespace cgpotts::collect
