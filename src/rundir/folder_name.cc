#include "rundir/folder_name.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "text/number_text.h"

namespace cgpotts::rundir {

std::string encode_folder_name(const Params& p, const NamedExtras& extras) {
  std::string name = "L" + std::to_string(p.l) + "_q" + shortest_number_text(p.q) + "_Seed" + std::to_string(p.seed);
  if (extras.ntoss) name += "_Ntoss" + std::to_string(p.ntoss);
  if (extras.nsamp) name += "_Nsamp" + std::to_string(p.nsamp);
  if (extras.nw) name += "_nw" + std::to_string(p.nw);
  if (extras.nblck) name += "_NBlck" + std::to_string(p.nblck);
  return name;
}

std::optional<NamedParams> decode_folder_name(const std::string& path_name) {
  const std::string name = std::filesystem::path(path_name).filename().string();
  std::vector<std::string> parts;
  for (std::size_t pos = 0;;) {
    const std::size_t end = name.find('_', pos);
    parts.push_back(name.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  NamedParams n;
  static const char* const kFirst[] = {"L", "q", "Seed"};
  static const char* const kMore[] = {"Ntoss", "Nsamp", "nw", "NBlck"};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string key;
    if (i < 3) {
      key = kFirst[i];
    } else {
      for (const char* k : kMore)
        if (parts[i].rfind(k, 0) == 0) key = k;
    }
    if (key.empty() || parts[i].rfind(key, 0) != 0 || parts[i].size() == key.size()) return std::nullopt;
    const std::string v = parts[i].substr(key.size());
    char* end = nullptr;
    if (key == "q") {
      n.q = std::strtod(v.c_str(), &end);
    } else {
      errno = 0;
      const std::int64_t x = std::strtoll(v.c_str(), &end, 10);
      if (errno) return std::nullopt;
      if (key == "L") n.l = x;
      else if (key == "Seed") n.seed = x;
      else if (key == "Ntoss") n.ntoss = x;
      else if (key == "Nsamp") n.nsamp = x;
      else if (key == "nw") n.nw = x;
      else n.nblck = x;
    }
    if (*end != '\0') return std::nullopt;
  }
  return n;
}

KnownParams known_params(const Params& p) {
  KnownParams k;
  k.l = p.l;
  k.q = p.q;
  k.seed = p.seed;
  k.ntoss = p.ntoss;
  k.nsamp = p.nsamp;
  k.nw = p.nw;
  k.nblck = p.nblck;
  return k;
}

std::string folder_name_mismatch(const std::string& name, const KnownParams& run) {
  const auto n = decode_folder_name(name);
  if (!n) return {};
  std::ostringstream diff;
  auto compare = [&](const char* key, const std::optional<std::int64_t>& named, const std::optional<std::int64_t>& a) {
    if (named && a && *a != *named)
      diff << (diff.tellp() ? ", " : "") << key << " " << *named << " in the name, " << *a;
  };
  // L, the others in the byte order of their names, q last.
  compare("L", n->l, run.l);
  compare("NBlck", n->nblck, run.nblck);
  compare("Nsamp", n->nsamp, run.nsamp);
  compare("Ntoss", n->ntoss, run.ntoss);
  compare("Seed", n->seed, run.seed);
  compare("nw", n->nw, run.nw);
  if (std::fabs(n->q - run.q) > 1e-6) diff << (diff.tellp() ? ", " : "") << "q " << n->q << " in the name, " << run.q;
  return diff.str();
}

}  // namespace cgpotts::rundir
