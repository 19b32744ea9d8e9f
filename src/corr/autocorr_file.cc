// The autocorrelation files: their names, their 5001 lines, and the analysis
// of the four series columns that appends one file per column.
#include <string>
#include <vector>

#include "corr/autocorr.h"
#include "text/fixed_field.h"
#include "text/output_file.h"

namespace cgpotts {
namespace {

constexpr int kLineLength = 51;  // "(I10, 2F20.12)" and the line feed

// A fixed-length text: cut to n characters or padded with blanks.
std::string fixed(const std::string& text, std::size_t n) {
  std::string out = text.substr(0, n);
  out.resize(n, ' ');
  return out;
}

}  // namespace

std::string autocorr_text(const double* auto_, const double* accu) {
  std::string out;
  out.reserve(static_cast<std::size_t>(MxLag + 1) * kLineLength);
  for (int t = 0; t <= MxLag; ++t) {
    put_i(out, t, 10);
    put_f(out, auto_[t], 20, 12);
    put_f(out, accu[t + 1], 20, 12);
    out += '\n';
  }
  return out;
}

std::string autocorr_file_name(int c, const std::string& ident, const std::string& seedtag) {
  std::string name = "nor_cor.datSW_";
  name += static_cast<char>('0' + c);
  name += '_';
  name += fixed(ident, 6);
  name += fixed(seedtag, 20);
  return trimmed(name);
}

std::vector<std::string> autocorr_texts(const Series& series, int threads) {
  constexpr int kColumns = 4;
  // All four columns are computed together, so the threads share one pass.
  std::vector<double> values(static_cast<std::size_t>(kColumns) * (2 * MxLag + 3));
  const double* xs[kColumns];
  double* autos[kColumns];
  double* accus[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    xs[c] = series.column(c + 1);
    autos[c] = values.data() + static_cast<std::size_t>(c) * (2 * MxLag + 3);
    accus[c] = autos[c] + (MxLag + 1);
  }
  autocorrelation_many(kColumns, xs, series.totsamp, autos, accus, threads);
  std::vector<std::string> texts;
  for (int c = 0; c < kColumns; ++c) texts.push_back(autocorr_text(autos[c], accus[c]));
  return texts;
}

bool cal_correlation_normal(const Series& series, const std::string& ident, const std::string& seedtag,
                            std::string* err, int threads) {
  // The files are appended in column order, each in one piece, and the
  // first failure ends the analysis with the later files unwritten.
  const std::vector<std::string> texts = autocorr_texts(series, threads);
  std::string reason;
  for (int c = 0; c < 4; ++c) {
    const std::string name = autocorr_file_name(c + 1, ident, seedtag);
    if (!append_to_file(name, texts[c], &reason)) {
      if (err) *err = reason;
      return false;
    }
  }
  return true;
}

bool cal_correlation_normal(const Series& series, const std::string& ident, const std::string& seedtag,
                            std::string* err) {
  return cal_correlation_normal(series, ident, seedtag, err, autocorr_threads(series.totsamp));
}

}  // namespace cgpotts
