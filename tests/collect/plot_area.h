// What share of a plot's image its plot areas take: the plot's script is
// drawn again by the real gnuplot with a line after each plot command that
// prints the plot area gnuplot laid out (GPVAL_TERM_XMIN ... in pixels of
// the PNG terminal), so a legend or margins that crowd out the data show
// as a small share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "collect/run_folders.h"

namespace cgpotts::collect_test {

// The width and height of the PNG a script asks for, from its terminal line.
inline std::pair<int, int> script_png_size(const std::string& script) {
  const std::size_t at = script.find("set terminal pngcairo size ");
  if (at == std::string::npos) return {0, 0};
  int w = 0, h = 0;
  std::sscanf(script.c_str() + at + 27, "%d,%d", &w, &h);
  return {w, h};
}

// The sum of the plot areas over the image's area, for the PNG part of the
// script NAME.gp in dir; -1 when gnuplot fails.
inline double plot_area_share(const fs::path& dir, const std::string& name) {
  const std::string script = read_file(dir / (name + ".gp"));
  const std::string png_part = script.substr(0, script.find("\nset terminal svg"));
  // After every plot command (its last line is one that does not end in a
  // continuation), the area gnuplot gave it.
  std::istringstream in(png_part);
  std::string line, out;
  bool in_plot = false;
  for (; std::getline(in, line);) {
    out += line + "\n";
    if (line.rfind("plot ", 0) == 0) in_plot = true;
    if (in_plot && (line.empty() || line.back() != '\\')) {
      out += "print sprintf('area %g %g %g %g', GPVAL_TERM_XMIN, GPVAL_TERM_XMAX, GPVAL_TERM_YMIN, GPVAL_TERM_YMAX)\n";
      in_plot = false;
    }
  }
  out += "unset output\n";
  const std::string probe = name + ".area.gp";
  write_file(dir / probe, out);
  const std::string cmd = "cd " + e2e::shell_quote(dir.string()) + " && gnuplot " + probe + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) text += buf;
  const int status = pclose(p);
  fs::remove(dir / probe);
  if (status != 0) {
    ADD_FAILURE() << "gnuplot " << probe << ": " << text;
    return -1;
  }
  const auto [w, h] = script_png_size(script);
  double sum = 0;
  std::istringstream lines(text);
  int panels = 0;
  for (std::string l; std::getline(lines, l);) {
    double x0, x1, y0, y1;
    if (std::sscanf(l.c_str(), "area %lf %lf %lf %lf", &x0, &x1, &y0, &y1) == 4) {
      sum += (x1 - x0) * (y1 - y0);
      ++panels;
    }
  }
  if (!panels || w <= 0 || h <= 0) {
    ADD_FAILURE() << name << ": no plot area reported: " << text;
    return -1;
  }
  return sum / (static_cast<double>(w) * h);
}

}  // namespace cgpotts::collect_test
