// The name of a run folder, L<L>_q<q>_Seed<Seed>, then _Ntoss<n>, _Nsamp<n>,
// _nw<n>, _NBlck<n> for each parameter the plan varies: written by campaign
// init, read back by status and collect to check a folder against its
// parameter line.
#pragma once

#include <optional>
#include <string>

#include "input/params.h"

namespace cgpotts::rundir {

// The folder name that states these values: L, q and Seed, which every name
// states (they must be known), then each other value known, in the order of
// the input line (q as the shortest text that reads back to it).
std::string encode_folder_name(const KnownParams& stated);

// What a folder name (or the last part of a path) states; unknown where it
// says nothing. A name of another form states nothing at all (nullopt).
std::optional<KnownParams> decode_folder_name(const std::string& name);

// Empty when the folder's name agrees with the run's parameters (or states
// none); otherwise each value that both state and that differs, in the byte
// order of the names, e.g. "L 8 in the name, 16, q 3 in the name, 2".
// Values the run does not know are not compared.
std::string folder_name_mismatch(const std::string& name, const KnownParams& run);

}  // namespace cgpotts::rundir
