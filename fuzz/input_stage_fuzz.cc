// libFuzzer target over the whole input stage of a run: the bytes are the
// standard input, read as the parameter line, then derived, stamped, checked
// and, for accepted parameters, turned into the banner. No sweep runs.
//
// Besides what the sanitizers catch, the target asserts the invariants the
// rest of the program relies on; a violated one aborts, which the fuzzer
// reports as a crash with the input that caused it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/checks.h"
#include "input/param_line.h"
#include "input/params.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
  }
}

// The bytes as a byte source that counts what it handed out and how often
// it was asked again after the end.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  std::size_t calls_after_end = 0;
  cgpotts::ByteSource source() {
    return [this]() -> int {
      if (pos < size) return data[pos++];
      ++calls_after_end;
      return -1;
    };
  }
};

bool printable_line(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

bool same_values(const cgpotts::Params& a, const cgpotts::Params& b) {
  // q compared bit for bit: a NaN must read the same way twice as well.
  return a.l == b.l && std::signbit(a.q) == std::signbit(b.q) && (a.q == b.q || (std::isnan(a.q) && std::isnan(b.q))) &&
         a.ntoss == b.ntoss && a.nsamp == b.nsamp && a.nw == b.nw && a.seed == b.seed && a.nblck == b.nblck;
}

bool is_known_refusal(const std::string& m) {
  static const char* const known[] = {
      "L <= MxL ?",
      "L >= 2 ?",
      "1 <= q <= Mxq ?",
      "q is an integer ?",
      "MnBlck <= NBlck <=MxBlck?",
      "NBlck>200 is supposed for extensive simulation. NBlck=MxBlk is suggested",
      "Nsamp >= 1 ?",
      "Nsamp*NBlck <= MxSamp ?",
  };
  for (const char* k : known)
    if (m == k) return true;
  return false;
}

// A stamped integer field: digits throughout, or all asterisks.
bool digits_or_stars(std::string_view f) {
  if (f.find_first_not_of('*') == std::string_view::npos) return true;
  return f.find_first_not_of("0123456789") == std::string_view::npos;
}

void check_names(const cgpotts::Params& p) {
  require(p.ident.size() == 30 && p.datafile.size() == 30 && p.datafile1.size() == 30 && p.seedtag.size() == 20,
          "stamped names keep their fixed lengths");
  require(p.ident.compare(0, 1, "q") == 0 && p.ident.compare(5, 1, "_") == 0 &&
              p.ident.compare(10, 20, ".txt                ") == 0,
          "ident keeps its template outside the stamped fields");
  require(p.datafile.compare(0, 1, "q") == 0 && p.datafile.compare(5, 25, "_Cluster.txt             ") == 0,
          "datafile keeps its template outside the stamped field");
  require(p.datafile1 == "dat.big_cor                   ", "datafile1 is never changed");
  require(p.ident.compare(1, 4, p.datafile, 1, 4) == 0, "ident and datafile carry the same q");
  // q may be anything the reader accepts (NaN and infinities included); its
  // field must still be safe inside a file name.
  const std::string_view qfield = std::string_view(p.ident).substr(1, 4);
  require(printable_line(std::string(qfield)) && qfield.find('/') == std::string_view::npos,
          "the q field is printable and holds no slash");
  require(digits_or_stars(std::string_view(p.ident).substr(6, 4)), "L field is four digits or asterisks");
  // The seedtag: ten digits and ten blanks while L*1000000 + Seed fits ten
  // digits; past that the number in full (a sign, then at least ten digits),
  // padded with blanks.
  const std::string_view tag = std::string_view(p.seedtag);
  const std::size_t end = tag.find(' ');
  const std::string_view number = tag.substr(0, end);
  const std::string_view digits = number.substr(number.starts_with('-') ? 1 : 0);
  require(digits.size() >= 10 && digits.find_first_not_of("0123456789") == std::string_view::npos,
          "seedtag is at least ten digits");
  require(end == std::string_view::npos || tag.find_first_not_of(' ', end) == std::string_view::npos,
          "seedtag ends in blanks");
  const std::int64_t value = static_cast<std::int64_t>(p.l) * 1000000 + p.seed;
  require((value >= 0 && value <= 9999999999) == (number.size() == 10), "seedtag is ten digits exactly when it fits");
}

void check_accepted(const cgpotts::Params& p) {
  require(p.l >= 2 && p.l <= cgpotts::MxL, "an accepted L is within 2..MxL");
  require(p.v == static_cast<std::int64_t>(p.l) * p.l && p.v <= std::int64_t{cgpotts::MxL} * cgpotts::MxL,
          "V fits the vertex arrays");
  require(p.m >= 1 && p.m <= cgpotts::Mxq && std::fabs(p.q - p.m) <= 1e-6, "an accepted q is an integer 1..Mxq");
  require(p.nblck >= cgpotts::MnBlck && p.nblck <= cgpotts::MxBlck && (p.nblck <= 200 || p.nblck == cgpotts::MxBlck),
          "an accepted NBlck is 2..200 or 1024");
  require(p.nsamp >= 1 && p.totsamp == static_cast<std::int64_t>(p.nsamp) * p.nblck && p.totsamp <= cgpotts::MxSamp,
          "the sample series fits MxSamp rows");
  require(std::isfinite(p.pb) && p.pb > 0.0 && p.pb < 1.0, "an accepted run has a bond probability in (0, 1)");
  require(std::isfinite(p.fpb) && p.fpb < 0.0, "the skip scale is finite and negative");
  require(p.ident.compare(1, 4, std::to_string(p.m) + ".00") == 0, "an accepted q is stamped as m.00");

  const std::string banner = cgpotts::banner_text(p);
  const std::size_t lengths[4] = {34, 39, 30, 39};
  std::size_t start = 0;
  for (std::size_t len : lengths) {
    std::size_t end = banner.find('\n', start);
    require(end != std::string::npos && end - start == len, "banner lines have their fixed lengths");
    require(printable_line(banner.substr(start, end - start)), "banner lines are printable");
    start = end + 1;
  }
  require(start == banner.size(), "the banner has exactly four lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  cgpotts::Params p;
  std::string err;
  const bool ok = cgpotts::read_param_line(in.source(), p, &err);
  require(in.pos <= size, "the reader consumes at most the bytes given");
  require(in.calls_after_end <= 2, "the reader does not keep polling the end of input");

  if (!ok) {
    require(!err.empty() && err.size() <= 256, "a failed read gives a short reason");
    require(printable_line(err), "the reason is one line without control characters");
    require(err.rfind("cannot read the parameter line: ", 0) == 0, "the reason says what could not be read");
    return 0;
  }

  // Reading only the consumed bytes gives the same values: nothing after the
  // seventh value (and its separator) influenced the result.
  Bytes prefix{data, in.pos};
  cgpotts::Params again;
  std::string err2;
  require(cgpotts::read_param_line(prefix.source(), again, &err2), "the consumed prefix reads alone");
  require(prefix.pos == in.pos && same_values(p, again), "the consumed prefix reads to the same values");

  cgpotts::derive(p);
  cgpotts::stamp_names(p);
  check_names(p);

  const std::string refusal = cgpotts::tst_and_prt(p);
  if (!refusal.empty()) {
    require(is_known_refusal(refusal), "a refusal is one of the documented messages");
    return 0;
  }
  check_accepted(p);
  return 0;
}
