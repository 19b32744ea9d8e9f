// report.html: one page that needs nothing from the network (every plot
// inline, ids kept apart), with the campaign's parameters, the status counts
// and the tables; and names of folders that hold quotes, markup, commas or
// a line break go into the tables, the page and the screen harmlessly.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "collect/run_folders.h"

namespace cgpotts::collect_test {
namespace {

TEST(Report, IsOnePageWithEveryPlotInline) {
  TempDir dir;
  for (int l : {8, 16, 32})
    for (int seed : {1, 2}) write_synthetic(dir / "runs" / campaign_name(l, 2, seed), synthetic(l, 2, seed));
  fs::create_directories(dir / "runs" / campaign_name(64, 2, 1));
  write_file(dir / "runs" / campaign_name(64, 2, 1) / "params", "64 2 1 1000 1 1 10\n");  // not started
  write_file(dir / "plan.toml", "L = [8, 16, 32, 64]\nq = [2]\n# <script>\n");
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string html = read_file(dir / "report.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("</html>"), std::string::npos);

  // Nothing is fetched: the only URLs are the SVG namespaces, links go to
  // plots/ and to the tables beside the page.
  const std::regex url(R"((https?:|//)[^"' <>]*)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), url); it != std::sregex_iterator(); ++it) {
    const std::string u = it->str();
    EXPECT_TRUE(u == "http://www.w3.org/2000/svg" || u == "http://www.w3.org/1999/xlink") << u;
  }
  EXPECT_EQ(html.find("<script"), std::string::npos);  // the plan's text is escaped
  EXPECT_NE(html.find("# &lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  const std::regex href("href=\"([^\"#][^\"]*)\"");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), href); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    const bool table =
        target == "results.csv" || target == "summary.csv" || target == "fits.csv" || target == "exact.csv";
    EXPECT_TRUE(table || target.rfind("plots/", 0) == 0) << target;
    EXPECT_TRUE(fs::exists(dir / target)) << target;
  }

  // Every plot drawn is in the page, as SVG, and no id is defined twice.
  int svgs = 0;
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++svgs;
  int pngs = 0;
  for (const auto& e : fs::directory_iterator(dir / "plots")) pngs += e.path().extension() == ".png";
  EXPECT_EQ(svgs, pngs);
  EXPECT_GE(svgs, 7);
  std::set<std::string> ids;
  const std::regex id(R"( id=['"]([^'"]+)['"])");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), id); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(ids.insert((*it)[1]).second) << "id defined twice: " << (*it)[1];
  const std::regex ref(R"((?:href=['"]#|url\(#)([^'")]+))");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), ref); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(ids.count((*it)[1])) << "reference to no id: " << (*it)[1];

  // Parameters, status counts, summary and fits.
  EXPECT_NE(html.find("<tr><th>L</th><td class=l>8, 16, 32, 64</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td class=l>complete</td><td>6</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><td class=l>missing</td><td>1</td></tr>"), std::string::npos);
  EXPECT_NE(html.find("L64_q2_Seed1</td><td class=l>missing</td><td class=l>not started"), std::string::npos);
  EXPECT_NE(html.find("<h2>Summary over seeds</h2>"), std::string::npos);
  EXPECT_NE(html.find("<td class=l>energy_tau_int</td><td class=l>tau_int = A V^z</td>"), std::string::npos);
}

TEST(Report, OddFolderNamesAreQuotedAndEscaped) {
  TempDir dir;
  const std::string odd = "odd \"name\", <b>&'\nnext";
  Synthetic s = synthetic(8, 2, 1);
  s.campaign_files = false;
  s.summary = false;
  write_synthetic(dir / odd, s);
  write_synthetic(dir / "plain", synthetic(8, 2, 2));
  const RunResult r = collect(dir.path(), {"."});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // results.csv: the name in one quoted field, the table still one row per run.
  const Table t = read_table(dir / "results.csv");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].at("#fields"), std::to_string(t.header.size()));
  EXPECT_EQ(t.rows[0].at("run"), odd);
  const std::string csv = read_file(dir / "results.csv");
  EXPECT_NE(csv.find("\"odd \"\"name\"\", <b>&'\nnext\","), std::string::npos) << csv;
  const std::string html = read_file(dir / "report.html");
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // Nothing left out here; the screen has one line per message.
  for (const std::string& line : e2e::lines_of(r.out)) EXPECT_EQ(line.find("next"), std::string::npos) << line;
  // The plots do not hold folder names.
  for (const auto& e : fs::directory_iterator(dir / "plots"))
    if (e.path().extension() == ".gp") {
      EXPECT_EQ(read_file(e.path()).find("odd"), std::string::npos);
    }
}

}  // namespace
}  // namespace cgpotts::collect_test
