// report.html in a real browser (headless Chromium): at the width of a
// phone (420 px) and of a desktop window (1280 px) nothing is wider than
// the page, for a campaign of two q and two strides whose runs carry
// warnings; the same probe on a page made too wide by hand sees it, so the
// check can fail. Chromium that cannot be started fails the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "collect/run_folders.h"

namespace cgpotts::collect_test {
namespace {

// The document's scrollWidth and clientWidth of page (a file in dir) shown
// in a frame `width` pixels wide: Chromium's headless window is at least
// 500 px wide, a frame can be narrower.
std::pair<int, int> widths_in_chromium(const fs::path& dir, const std::string& page, int width) {
  const std::string frame = "frame" + std::to_string(width) + ".html";
  write_file(dir / frame,
             "<!DOCTYPE html><html><body style=\"margin:0\">\n<iframe id=f src=\"" + page +
                 "\" style=\"width:" + std::to_string(width) +
                 "px;height:900px;border:0\"></iframe>\n<script>\ndocument.getElementById('f').onload = function () "
                 "{\n  var d = this.contentDocument.documentElement;\n  document.body.insertAdjacentHTML('beforeend', "
                 "'<pre id=probe>width ' + d.scrollWidth + ' ' + d.clientWidth + '</pre>');\n};\n</script>\n"
                 "</body></html>\n");
  const fs::path profile = dir / ("profile" + std::to_string(width));
  const std::string cmd =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --allow-file-access-from-files "
      "--user-data-dir=" +
      e2e::shell_quote(profile.string()) + " --window-size=1400,1000 --virtual-time-budget=5000 --dump-dom " +
      e2e::shell_quote("file://" + (dir / frame).string()) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot start chromium";
    return {-1, -1};
  }
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  std::smatch m;
  if (status != 0 || !std::regex_search(out, m, std::regex("<pre id=\"probe\">width (\\d+) (\\d+)"))) {
    ADD_FAILURE() << "chromium (is Debian's chromium installed? tools/install-deps) gave no width, status " << status
                  << ":\n"
                  << out.substr(0, 500);
    return {-1, -1};
  }
  return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(ReportInBrowser, NothingIsWiderThanThePageAt420And1280Pixels) {
  TempDir dir;
  for (int q : {2, 3})
    for (int nw : {1, 2})
      for (int l : {8, 16, 32})
        for (int seed : {1, 2}) {
          Synthetic s = synthetic(l, q, seed);
          s.line = std::to_string(l) + " " + std::to_string(q) + " 1 1000 " + std::to_string(nw) + " " +
                   std::to_string(seed) + " 10";
          const fs::path run = dir / "runs" / (campaign_name(l, q, seed) + "_nw" + std::to_string(nw));
          write_synthetic(run, s);
          // Warnings of their own, long ones among them.
          auto j = nlohmann::json::parse(read_file(run / "summary.json"));
          j["checks"]["warnings"] = {"energy: N/tau_int = 55.64 is below 100: run too short",
                                     "the block means are correlated beyond 0.2 (10 blocks, too few to be merged): "
                                     "the jackknife errors of the derived quantities are too small"};
          write_file(run / "summary.json", j.dump(2) + "\n");
        }
  write_file(dir / "plan.toml", "# a plan with a long line: " + std::string(300, 'x') + "\nL = [8, 16, 32]\n");
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string html = read_file(dir / "report.html");
  EXPECT_NE(html.find("<meta name=viewport content=\"width=device-width, initial-scale=1\">"), std::string::npos);
  EXPECT_NE(html.find("<h2>Runs with warnings</h2>"), std::string::npos);
  for (int width : {420, 1280}) {
    const auto [scroll, client] = widths_in_chromium(dir.path(), "report.html", width);
    EXPECT_GT(client, width - 40) << width;
    EXPECT_LE(client, width) << width;
    EXPECT_EQ(scroll, client) << "at " << width << " px the page is " << scroll << " px wide";
  }
  // The probe sees a page that is too wide.
  std::string wide = html;
  wide.insert(wide.find("</body>"), "<table><tr><td>" + std::string(400, 'w') + "</td></tr></table>\n");
  write_file(dir / "wide.html", wide);
  const auto [scroll, client] = widths_in_chromium(dir.path(), "wide.html", 420);
  EXPECT_GT(scroll, client + 1000);
}

}  // namespace
}  // namespace cgpotts::collect_test
