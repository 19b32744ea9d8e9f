#include "summary/series_file.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "analysis/gamma_method.h"
#include "text/replace_file.h"
#include "summary/series_module.h"
#include "process/module_loader.h"

#ifndef CGPOTTS_SERIES_MODULE
#error "CGPOTTS_SERIES_MODULE: the writer module's path relative to the program's folder"
#endif

namespace cgpotts {
namespace {

// A symbol of the HDF5 writer module, opened at the first call and kept open.
void* module_symbol(const char* symbol, std::string* err) {
  return cgpotts::module_symbol(CGPOTTS_SERIES_MODULE, "HDF5 writer", symbol, err);
}

CgpottsSeriesWrite writer(std::string* err) {
  return reinterpret_cast<CgpottsSeriesWrite>(module_symbol(kSeriesModuleSymbol, err));
}

}  // namespace

bool series_writer_loads(std::string* err) { return writer(err) != nullptr; }

bool write_series_file(const FinishedRun& run, const std::string& path, std::string* err) {
  std::string why;
  const CgpottsSeriesWrite write = writer(&why);
  if (write == nullptr) {
    *err = "cannot write '" + path + "': " + why;
    return false;
  }
  const Params& p = run.par;
  // The fifth recorded observable is 0 in every sample (its block means
  // say so) and is not kept in memory.
  for (std::int32_t j = 1; j <= p.nblck; ++j)
    if (run.blocks.obs(kAltFraction, j) != 0.0) {
      *err = "cannot write '" + path + "': the alt_fraction series is not 0 in every sample and was not kept";
      return false;
    }
  const auto n = static_cast<std::size_t>(run.series.totsamp);
  const std::vector<double> zeros(n, 0.0);
  const auto blocks = static_cast<std::size_t>(std::max<std::int32_t>(p.nblck, 0));
  std::vector<std::vector<double>> means(kObservables, std::vector<double>(blocks));
  CgpottsSeriesInput in{};
  in.abi = kSeriesModuleAbi;
  in.format = kSeriesFormat;
  in.version = kSeriesVersion;
  in.l = p.l;
  in.q = p.q;
  in.ntoss = p.ntoss;
  in.nsamp = p.nsamp;
  in.nw = p.nw;
  in.seed = p.seed;
  in.nblck = p.nblck;
  in.v = p.v;
  in.pb = p.pb;
  in.fpb = p.fpb;
  in.samples = run.series.totsamp;
  in.tau_convention = kTauConvention;
  static_assert(kSeries + 1 == kSeriesModuleColumns && kObservables == kSeriesModuleBlockRows);
  for (int c = 1; c <= kSeries; ++c) {
    in.series_names[c - 1] = kSeriesNames[c];
    in.series_rows[c - 1] = kSeriesRow[c];
    in.series[c - 1] = run.series.column(c);
  }
  in.series_names[kSeries] = kRowNames[kAltFraction];
  in.series_rows[kSeries] = kAltFraction;
  in.series[kSeries] = zeros.data();
  in.blocks = static_cast<long long>(blocks);
  for (int r = 1; r <= kObservables; ++r) {
    for (std::size_t j = 1; j <= blocks; ++j) means[r - 1][j - 1] = run.blocks.obs(r, static_cast<std::int32_t>(j));
    in.block_names[r - 1] = kRowNames[r];
    in.block_rows[r - 1] = r;
    in.block_means[r - 1] = means[r - 1].data();
  }
  return replace_file_with(
      path,
      [&](const std::string& tmp, std::string* reason) {
        // The file is made here first, so that a failure has its system reason.
        const int fd = create_temporary(tmp, reason);
        if (fd < 0) return false;
        close(fd);
        in.path = tmp.c_str();
        char text[512] = "";
        if (write(&in, text, sizeof text) == 0) return true;
        *reason = text;
        return false;
      },
      err);
}

bool read_series_dataset(const std::string& path, const std::string& dataset, std::vector<double>* out,
                         std::string* err) {
  std::string why;
  const auto read = reinterpret_cast<CgpottsSeriesRead>(module_symbol(kSeriesReadSymbol, &why));
  if (read == nullptr) {
    *err = "cannot read '" + path + "': " + why;
    return false;
  }
  char text[512] = "";
  long long count = 0;
  if (read(path.c_str(), dataset.c_str(), nullptr, 0, &count, text, sizeof text) == 0 && count >= 0) {
    out->assign(static_cast<std::size_t>(count), 0.0);
    if (read(path.c_str(), dataset.c_str(), out->data(), count, &count, text, sizeof text) == 0) return true;
  }
  *err = "'" + path + "': " + text;
  return false;
}

}  // namespace cgpotts
