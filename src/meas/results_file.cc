// The summary of a run: the results file receives an empty line, the run
// header line and the 14 table rows; standard output the same values with
// labels and column headings, the block listing and the timing lines.
#include "meas/results_file.h"

#include "text/fixed_field.h"
#include "text/output_file.h"

namespace cgpotts {
namespace {

// The run label: the first 8 characters of ident (q and the first two of L's digits).
std::string label(const Params& p) { return p.ident.substr(0, 8); }

// Row i of the table, format (i5,2e22.12,f12.5).
void put_row(std::string& out, const Stats& s, int i) {
  put_i(out, i, 5);
  put_e(out, s.ave[i], 22, 12);
  put_e(out, s.dev[i], 22, 12);
  put_f(out, s.cor[i], 12, 5);
  out += '\n';
}

// One timing line: ('<label>',f14.7,2x,'m. or ',f12.7,'  h.').
void put_timing(std::string& out, const char* text, double minutes) {
  out += text;
  put_f(out, minutes, 14, 7);
  put_x(out, 2);
  out += "m. or ";
  put_f(out, minutes / 60.0, 12, 7);
  out += "  h.\n";
}

}  // namespace

// The append unit says "cannot <action> '<name>': <why>"; the run's message
// says which file that is: "cannot <action> results file '<name>': <why>".
std::string results_file_reason(const std::string& name, const std::string& reason) {
  const std::string prefix = "cannot ";
  const std::size_t action_end = reason.find(' ', prefix.size());
  if (reason.rfind(prefix, 0) == 0 && action_end != std::string::npos) {
    return reason.substr(0, action_end) + " results file" + reason.substr(action_end);
  }
  return "cannot write results file '" + name + "': " + reason;
}

std::string results_file_name(const Params& p, const Stats& s) { return trimmed(s.prt ? p.datafile : p.datafile1); }

std::string results_file_text(const Params& p, const Stats& s) {
  std::string out = "\n";
  // (a17,i6,e22.12,i11,i8,i8)
  put_a(out, label(p), 17);
  put_i(out, p.l, 6);
  put_e(out, p.pb, 22, 12);
  put_i(out, p.totsamp, 11);
  put_i(out, p.nw, 8);
  put_i(out, p.seed, 8);
  out += '\n';
  for (int i = 1; i <= kRows; ++i) put_row(out, s, i);
  return out;
}

std::string results_screen_text(const Params& p, const Stats& s, std::int32_t nblck, const Timings& t) {
  std::string out = "\n";
  // (a10/,a11,e22.12/,a11,e22.12/,a11,i11/,a11,i11/,a11,i11)
  put_a(out, label(p), 10);
  out += '\n';
  put_a(out, "pb:", 11);
  put_e(out, p.pb, 22, 12);
  out += '\n';
  put_a(out, "fpb:", 11);
  put_e(out, p.fpb, 22, 12);
  out += '\n';
  put_a(out, "Totsamp:", 11);
  put_i(out, p.totsamp, 11);
  out += '\n';
  put_a(out, "nw:", 11);
  put_i(out, p.nw, 11);
  out += '\n';
  put_a(out, "Seed:", 11);
  put_i(out, p.seed, 11);
  out += '\n';

  out += '\n';
  // (a6,a13,a22,a18)
  put_a(out, "Obs", 6);
  put_a(out, "Ave", 13);
  put_a(out, "Dev", 22);
  put_a(out, "Cor", 18);
  out += '\n';
  for (int i = 1; i <= kRows; ++i) put_row(out, s, i);

  // With few blocks, their means of the first five observables: (i4,5f16.8).
  if (nblck <= 64) {
    out += '\n';
    for (std::int32_t j = 1; j <= nblck; ++j) {
      put_i(out, j, 4);
      for (int i = 1; i <= kBondDensity; ++i) put_f(out, s.obs(i, j), 16, 8);
      out += '\n';
    }
  }

  // Seconds to minutes; the total adds the minutes in this order.
  const double toss = t.t_toss / 60.0;
  const double simu = t.t_simu / 60.0;
  const double meas = t.t_meas / 60.0;
  const double total = (simu + toss) + meas;
  put_timing(out, "  equilibrate time:", toss);
  put_timing(out, "  simulation  time:", simu);
  put_timing(out, "  measure     time:", meas);
  put_timing(out, "  total CPU   time:", total);
  return out;
}

bool write2file(const Params& p, const Stats& s, std::int32_t nblck, const Timings& t, std::string* err) {
  const std::string name = results_file_name(p, s);
  std::string reason;
  if (!append_to_file(name, results_file_text(p, s), &reason)) {
    if (err) *err = results_file_reason(name, reason);
    return false;
  }
  // The file is complete; a screen that cannot be written still makes the
  // run fail rather than pass for a success.
  if (!write_stdout(results_screen_text(p, s, nblck, t))) {
    if (err) *err = "cannot write the summary of results file '" + name + "' to standard output";
    return false;
  }
  return true;
}

}  // namespace cgpotts
