// Reading the normalised autocorrelation function back from an
// autocorrelation file: the last of its blocks of 5001 lines (lag, rho,
// running tau_int), the one the latest run appended.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cgpotts::collect {

// rho(t) for t = 0..5000 (NaN where the file says NaN). False with a
// one-line reason when the file is missing, cut off or not of that form.
bool read_last_autocorr(const std::filesystem::path& path, std::vector<double>* rho, std::string* err);

}  // namespace cgpotts::collect
