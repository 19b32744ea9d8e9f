#include "rundir/folder_name.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <type_traits>
#include <vector>

#include "text/number_text.h"
#include "text/split_text.h"

namespace cgpotts::rundir {
namespace {

// The place of a parameter among the ones every name states first (L, q,
// Seed, in this order); -1 for the others.
int first_place(const std::string& key) {
  static const char* const kFirst[] = {"L", "q", "Seed"};
  for (int i = 0; i < 3; ++i)
    if (key == kFirst[i]) return i;
  return -1;
}

template <class T>
std::string value_text(T v) {
  if constexpr (std::is_same_v<T, double>) return shortest_number_text(v);
  else return std::to_string(v);
}

}  // namespace

std::string encode_folder_name(const KnownParams& stated) {
  std::string first[3], rest;
  for_each_param(
      [&](const char* key, const auto& v) {
        const int at = first_place(key);
        if (at < 0 && !v) return;
        const std::string part = key + value_text(v.value());
        if (at >= 0) first[at] = part;
        else rest += "_" + part;
      },
      stated);
  return first[0] + "_" + first[1] + "_" + first[2] + rest;
}

std::optional<KnownParams> decode_folder_name(const std::string& path_name) {
  const std::string name = std::filesystem::path(path_name).filename().string();
  const std::vector<std::string> parts = split_text(name, '_');
  if (parts.size() < 3) return std::nullopt;
  KnownParams n;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // The first parts are the ones every name states, in order; then any other.
    bool read = false;
    for_each_param(
        [&](const char* key, auto& field) {
          const std::string k = key;
          if (first_place(k) != (i < 3 ? static_cast<int>(i) : -1)) return;
          if (part.rfind(k, 0) != 0 || part.size() == k.size()) return;
          const std::string v = part.substr(k.size());
          char* end = nullptr;
          if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::value_type, double>) {
            field = std::strtod(v.c_str(), &end);
          } else {
            errno = 0;
            field = std::strtoll(v.c_str(), &end, 10);
            if (errno) return;
          }
          read = *end == '\0';
        },
        n);
    if (!read) return std::nullopt;
  }
  return n;
}

std::string folder_name_mismatch(const std::string& name, const KnownParams& run) {
  const auto n = decode_folder_name(name);
  if (!n) return {};
  std::map<std::string, std::string> differ;  // by name
  for_each_param(
      [&](const char* key, const auto& named, const auto& known) {
        if (!named || !known) return;
        bool differs = false;
        if constexpr (std::is_same_v<typename std::decay_t<decltype(named)>::value_type, double>)
          differs = std::fabs(*named - *known) > 1e-6;
        else differs = *named != *known;
        if (!differs) return;
        std::ostringstream text;
        text << key << " " << *named << " in the name, " << *known;
        differ[key] = text.str();
      },
      *n, run);
  std::string diff;
  for (const auto& [key, text] : differ) diff += (diff.empty() ? "" : ", ") + text;
  return diff;
}

}  // namespace cgpotts::rundir
