// The name of a run folder, L<L>_q<q>_Seed<Seed>, then _Ntoss<n>, _Nsamp<n>,
// _nw<n>, _NBlck<n> for each parameter the plan varies: written by campaign
// init, read back by status and collect to check a folder against its
// parameter line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "input/params.h"

namespace cgpotts::rundir {

// Which of the parameters after L, q and Seed a name states.
struct NamedExtras {
  bool ntoss = false, nsamp = false, nw = false, nblck = false;
};

// The folder name of a run (q as the shortest text that reads back to it).
std::string encode_folder_name(const Params& p, const NamedExtras& extras);

// What a folder name (or the last part of a path) states; unset where it
// says nothing. A name of another form states nothing at all (nullopt).
struct NamedParams {
  std::int64_t l = 0, seed = 0;
  double q = 0;
  std::optional<std::int64_t> ntoss, nsamp, nw, nblck;
};
std::optional<NamedParams> decode_folder_name(const std::string& name);

// The parameters a run is known to have; unset where they are not known (a
// results file does not give Ntoss, Nsamp and NBlck).
struct KnownParams {
  std::int64_t l = 0, seed = 0;
  double q = 0;
  std::optional<std::int64_t> ntoss, nsamp, nw, nblck;
};
KnownParams known_params(const Params& p);

// Empty when the folder's name agrees with the run's parameters (or states
// none); otherwise what differs, e.g. "L 8 in the name, 16, q 3 in the name, 2".
std::string folder_name_mismatch(const std::string& name, const KnownParams& run);

}  // namespace cgpotts::rundir
