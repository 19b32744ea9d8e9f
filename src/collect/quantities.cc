#include "collect/quantities.h"

#include <cmath>

namespace cgpotts::collect {

std::string quantity_name(int k) {
  if (k < kRows) return kRowNames[k + 1];
  if (k == kBinderQuantity) return "binder_ratio";
  if (k == kTunnelQuantity) return "tunnelling_sweeps";
  return std::string(kSeriesNames[k - kRows]) + "_tau_int";
}

std::optional<Measured> quantity_of(const RunRecord& r, int k) {
  std::optional<double> v, e;
  if (k < kRows) {
    v = r.mean[k + 1];
    e = r.error[k + 1];
  } else if (k == kBinderQuantity) {
    v = r.binder;
    e = r.binder_err;
  } else if (k == kTunnelQuantity) {
    v = r.tunnel_sweeps;
    e = r.tunnel_sweeps_err;
  } else {
    v = r.series[k - kRows].tau_int;
    e = r.series[k - kRows].tau_int_err;
  }
  if (!v || !e || !std::isfinite(*v) || !std::isfinite(*e) || *e < 0) return std::nullopt;
  return Measured{*v, *e};
}

std::optional<double> exact_of(const ExactColumns& e, int k) {
  if (k < kRows) return e.mean[k + 1];
  if (k == kBinderQuantity) return e.binder;
  if (k == kTunnelQuantity) return std::nullopt;
  return e.tau_int[k - kRows];
}

}  // namespace cgpotts::collect
