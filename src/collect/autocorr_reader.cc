/*
 * Reads rho from the last fixed-size block of an appended file. The size alone locates that block,
 * so earlier blocks are neither read nor checked; then each line is checked against its expected
 * lag before its second column is converted.
 */
#include "collect/autocorr_reader.h"

#include <cstdlib>
#include <fstream>
#include <limits>

#include "corr/autocorr.h"

namespace cgpotts::collect {

bool read_last_autocorr(const std::filesystem::path& path, std::vector<double>* rho, std::string* err) {
  constexpr std::size_t kLine = 51;  // lag in 10 columns, two numbers in 20, the line feed
  constexpr std::size_t kBlock = kLine * (MxLag + 1);
  const std::string name = path.filename().string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    *err = name + ": " + ec.message();
    return false;
  }
  // 0 needs its own test, since 0 % kBlock is 0 as well.
  if (size == 0 || size % kBlock != 0) {
    *err = name + ": " + std::to_string(size) + " bytes, not whole blocks of 5001 lines";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(kBlock, '\0');
  in.seekg(static_cast<std::streamoff>(size - kBlock));
  if (!in.read(text.data(), static_cast<std::streamsize>(kBlock))) {
    *err = name + ": cannot be read";
    return false;
  }
  // Overwritten before the lines are checked: after a false from the loop it is partly filled and
  // must not be used.
  rho->assign(MxLag + 1, 0.0);
  for (int t = 0; t <= MxLag; ++t) {
    const char* line = text.data() + static_cast<std::size_t>(t) * kLine;
    char* end = nullptr;
    // The copy of 10 characters keeps strtol from running on into the next column.
    const long lag = std::strtol(std::string(line, 10).c_str(), &end, 10);
    const std::string field(line + 10, 20);
    const std::size_t b = field.find_first_not_of(' ');
    if (lag != t || line[kLine - 1] != '\n' || b == std::string::npos) {
      *err = name + ": line " + std::to_string(t + 1) + " of the last block is not lag " + std::to_string(t);
      return false;
    }
    const std::string v = field.substr(b);
    if (v == "NaN") {
      (*rho)[t] = std::numeric_limits<double>::quiet_NaN();
    } else if (v.find('*') != std::string::npos) {
      (*rho)[t] = std::numeric_limits<double>::quiet_NaN();
    } else {
      (*rho)[t] = std::strtod(v.c_str(), &end);
      if (end != v.c_str() + v.size()) {
        *err = name + ": line " + std::to_string(t + 1) + " of the last block holds no number";
        return false;
      }
    }
  }
  return true;
}

}  // namespace cgpotts::collect
