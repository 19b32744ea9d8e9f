// The parameter-line reader on the inputs that fuzzing the input stage found
// interesting: the fuzzer's corpus merged down to the smallest set that keeps
// its coverage, each input cut to exactly the bytes the reader takes. Every
// case states the seven values read ("= L q Ntoss Nsamp nw Seed NBlck", q to
// 17 digits) or the start of the reason for refusing the line ("! ...").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "input/param_line.h"

namespace cgpotts {
namespace {

using namespace std::string_view_literals;

// Replays a table of recorded inputs through the parameter-line reader and compares what comes
// out, byte for byte. read_all turns one input into an Outcome: success or failure, one text for
// either case, and the number of bytes taken. The first test holds that against every row of
// kCases, accepted or refused. The second takes the accepted rows again with extra text appended,
// to show that the reader stops where it did before. Rows share no state, since each call of
// read_all starts with its own position and its own Params.
struct Outcome {
  bool ok = false;
  std::string text;  // the values as in the table, or the reason
  // Counts every byte handed out, including the separator that ended the last value. Asking for
  // more at the end of input does not raise it.
  std::size_t consumed = 0;
};

// Gives the reader a view of the string one byte at a time and writes the result in the table's
// own notation, so that a test needs only a text comparison. The reader's return value decides
// what the text means: on success it is rebuilt from the seven values, and on failure it stays the
// reader's message.
Outcome read_all(const std::string& input) {
  // The lambda below captures this by reference, so its final value tells how far the reader went.
  // A copy inside the lambda would leave it at 0 here.
  std::size_t pos = 0;
  // Many refused rows contain bytes such as \377. The cast delivers that byte as 255, and only a
  // position past the last byte yields -1. Embedded NULs arrive as 0 and are judged by the reader
  // like other bytes.
  ByteSource src = [&] { return pos < input.size() ? static_cast<unsigned char>(input[pos++]) : -1; };
  Params p;
  Outcome o;
  // The reader writes its reason straight into the text, so a failed read needs no further work.
  o.ok = read_param_line(src, p, &o.text);
  // Has to come after the read, because the reader moves pos through the lambda.
  o.consumed = pos;
  if (o.ok) {
    // Ample room: with 17 significant digits the longest result is 24 characters, made of a sign,
    // 17 digits, a point and an exponent such as e-308.
    char q[64];
    // Seventeen significant digits tell any two different doubles apart, so the text comparison is
    // as strict as comparing the numbers. The price is that the table shows the nearest double,
    // not the text that was read: 3.6 appears as 3.6000000000000001. The g form drops trailing
    // zeros, so "4." gives 4, and changes to an exponent for large values, as in
    // 1.2222222222222222e+64. It also keeps the sign of zero: a q of -0 is recorded as -0.
    std::snprintf(q, sizeof q, "%.17g", p.q);
    // C libraries may print a NaN with or without a sign, so the text is fixed to "nan" to match
    // the rows on every platform. Infinities go through snprintf, and their sign counts: -8e910 is
    // recorded as -inf.
    std::string qs = std::isnan(p.q) ? "nan" : q;
    // The integers are written in their shortest form, so leading zeros and plus signs in the
    // input vanish: "002" is recorded as 2 and "+7" as 7. One blank stands between values,
    // whichever separators the input used.
    o.text = "= " + std::to_string(p.l) + " " + qs + " " + std::to_string(p.ntoss) + " " + std::to_string(p.nsamp) +
             " " + std::to_string(p.nw) + " " + std::to_string(p.seed) + " " + std::to_string(p.nblck);
  }
  return o;
}

// Tells whether a recorded input already contains the byte that closed its seventh value; the
// second test needs this for its byte count. It restates the reader's own rule, so the two must
// change together. A NUL is not in the set, in line with the row "6 100\000", where the NUL makes
// q unreadable.
bool is_separator(char c) {
  // \v and \f are the bytes that the table writes as \013 and \014.
  return c == ' ' || c == ',' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Both members are views into string literals, which last for the whole program, so rows can be
// copied and kept without concern for ownership. The sv suffix takes the length from the literal
// itself. That is what lets an input contain NUL bytes: "6 100\000"sv has six bytes, while a plain
// char pointer would show five.
struct Case {
  // An octal escape takes at most three digits, and what follows is ordinary text. "2\0140" is
  // therefore a 2, a form feed and a 0, and "1\0134" is a 1, a vertical tab and a 4. Keep all
  // three digits when adding rows: "\14" followed by a 0 would be read as the single byte \140.
  // Hexadecimal escapes have no such limit and would swallow the digits after them.
  std::string_view input;
  // Must not be empty, since the tests look at its first character to choose the kind of check. An
  // '=' row is compared in full. A '!' row needs to hold only the start of the reason, without the
  // prefix common to all reasons and without the quoted value.
  std::string_view expect;
};

constexpr Case kCases[] = {
    {"0\r2\r2\0140\r4,1\r2"sv, "= 0 2 2 0 4 1 2"},
    {"1\t7\t5 4\t4\t5\t1"sv, "= 1 7 5 4 4 5 1"},
    {"1\0134 2 0 6 3\0131"sv, "= 1 4 2 0 6 3 1"},
    {"2\t1\r7,1,0\t1\r2"sv, "= 2 1 7 1 0 1 2"},
    {"3 2 4 0 2 0\n1"sv, "= 3 2 4 0 2 0 1"},
    {"4\t2\r1\0141\0131 1 2"sv, "= 4 2 1 1 1 1 2"},
    {"4 2,0\n0\n1 1\n5"sv, "= 4 2 0 0 1 1 5"},
    {"4,1,1\r0\t1\r4 1"sv, "= 4 1 1 0 1 4 1"},
    {"4,2,1,5,1,4,1"sv, "= 4 2 1 5 1 4 1"},
    {"6\n1\n0\n6\n2\n0 2"sv, "= 6 1 0 6 2 0 2"},
    {"6\0134\0134\0138\0132 4 2"sv, "= 6 4 4 8 2 4 2"},
    {"6 2\0146 8\0142\0142\0148"sv, "= 6 2 6 8 2 2 8"},
    {"6 2 1\0141\0141\0142\0141"sv, "= 6 2 1 1 1 2 1"},
    {"6,0,1,1,1,1,0"sv, "= 6 0 1 1 1 1 0"},
    {"1 +1 1 1 2,1 3"sv, "= 1 1 1 1 2 1 3"},
    {"1 0 4,0\n0\n-4 4"sv, "= 1 0 4 0 0 -4 4"},
    {"4\013-0\r7\r3\r7\r8\r5"sv, "= 4 -0 7 3 7 8 5"},
    {"4 .5 1 1 1 1 2"sv, "= 4 0.5 1 1 1 1 2"},
    {"4 5. 1 1 1 1 2"sv, "= 4 5 1 1 1 1 2"},
    {"4,2.,1,4,2,4,0"sv, "= 4 2 1 4 2 4 0"},
    {"6 2\n8 4 2 0 20"sv, "= 6 2 8 4 2 0 20"},
    {"6 2 0\n4 0 1 10"sv, "= 6 2 0 4 0 1 10"},
    {"6 2,-4\0138 1\r0\r2"sv, "= 6 2 -4 8 1 0 2"},
    {"6 68 0 1 2 8 1"sv, "= 6 68 0 1 2 8 1"},
    {"64,2 0\0141 1,1,2"sv, "= 64 2 0 1 1 1 2"},
    {"68 1 2 6 8 2 2"sv, "= 68 1 2 6 8 2 2"},
    {"8 3 4 2 -6 2 6"sv, "= 8 3 4 2 -6 2 6"},
    {"8 4. 0 0 1 5 5"sv, "= 8 4 0 0 1 5 5"},
    {"0 1D0 2 1 0 1 1"sv, "= 0 1 2 1 0 1 1"},
    {"102 4 8 4 4 4 8"sv, "= 102 4 8 4 4 4 8"},
    {"124 4 0 4 4 0 4"sv, "= 124 4 0 4 4 0 4"},
    {"4 2 0\013\0135 \0134 0\0130"sv, "= 4 2 0 5 4 0 0"},
    {"4 3 1\n1 2 1\n345"sv, "= 4 3 1 1 2 1 345"},
    {"4 6d9 1 0 1 1 2"sv, "= 4 6000000000 1 0 1 1 2"},
    {"4 NaN 0 0 5 1 1"sv, "= 4 nan 0 0 5 1 1"},
    {"4,1,00,1,13\0135,1"sv, "= 4 1 0 1 13 5 1"},
    {"6\n1\n1\n6\n2\n0\n104"sv, "= 6 1 1 6 2 0 104"},
    {"6\n1 1 +1 1 +1 6"sv, "= 6 1 1 1 1 1 6"},
    {"6,-.8,1 0,0,6 2"sv, "= 6 -0.80000000000000004 1 0 0 6 2"},
    {"8 3.6,5 4 4 1 1"sv, "= 8 3.6000000000000001 5 4 4 1 1"},
    {"1024 4 1 1 0 4 4"sv, "= 1024 4 1 1 0 4 4"},
    {"1025 2 5 0 1 5 1"sv, "= 1025 2 5 0 1 5 1"},
    {"4 1e+1\t6 2 2 2 4"sv, "= 4 10 6 2 2 2 4"},
    {"4 2 2 1\n1 0 1234"sv, "= 4 2 2 1 1 0 1234"},
    {"644 15 1 9 1 0 1"sv, "= 644 15 1 9 1 0 1"},
    {"8 3. -1 8 5 -8 5"sv, "= 8 3 -1 8 5 -8 5"},
    {"8 3.02 0 2 0 7 2"sv, "= 8 3.02 0 2 0 7 2"},
    {"8 3e-0 0 1 0 5 2"sv, "= 8 3 0 1 0 5 2"},
    {"8 4 1 2 65 0 200"sv, "= 8 4 1 2 65 0 200"},
    {"9 3\r25\01413 5 0\01434"sv, "= 9 3 25 13 5 0 34"},
    {"264 NaN 1 0 1\t9 0"sv, "= 264 nan 1 0 1 9 0"},
    {"4 +.5e1 1 1 1 1 2"sv, "= 4 5 1 1 1 1 2"},
    {"4 ,0 ,1,1,2 ,1 ,0"sv, "= 4 0 1 1 2 1 0"},
    {"6 1 +1,+1 1,+1,+7"sv, "= 6 1 1 1 1 1 7"},
    {"6 2 10 7 4471\n1 6"sv, "= 6 2 10 7 4471 1 6"},
    {"22444 44 2 0\n0 3 0"sv, "= 22444 44 2 0 0 3 0"},
    {"4 1e-400 1 1 1 1 2"sv, "= 4 0 1 1 1 1 2"},
    {"5 -8e910\n6,0 0,1 0"sv, "= 5 -inf 6 0 0 1 0"},
    {"61000,1,4 0 0 00 1"sv, "= 61000 1 4 0 0 0 1"},
    {"641 2 10 6 922\n0 2"sv, "= 641 2 10 6 922 0 2"},
    {"6 2 1 1001 1 1 1024"sv, "= 6 2 1 1001 1 1 1024"},
    {"63 2  2\n1  1 5 100\n"sv, "= 63 2 2 1 1 5 100"},
    {"-2 8 4\0130\0131\0135101111\0135"sv, "= -2 8 4 0 1 5101111 5"},
    {"2 2E-28348 1 1,8\t1\r2"sv, "= 2 0 1 1 8 1 2"},
    {"1\t\t\t\t\t\t\t\t\t6 0 1 2 1 5"sv, "= 1 6 0 1 2 1 5"},
    {"1024 4 0 100 0 1 1024"sv, "= 1024 4 0 100 0 1 1024"},
    {"4 -INFINITY 1 1 1 1 2"sv, "= 4 -inf 1 1 1 1 2"},
    {"6 2\014446 1 412390 1 50"sv, "= 6 2 446 1 412390 1 50"},
    {"64 2 10 1000 10 4 100"sv, "= 64 2 10 1000 10 4 100"},
    {"8 3 1 2 6000051 0 200"sv, "= 8 3 1 2 6000051 0 200"},
    {"8 3 2 3 0 -21474835 4"sv, "= 8 3 2 3 0 -21474835 4"},
    {"8 2 1 0 1 999999441 99"sv, "= 8 2 1 0 1 999999441 99"},
    {" \t\r  \t0\r1\t1\r  \t0\r1\t0\r\n9"sv, "= 0 1 1 0 1 0 9"},
    {"1  , .2E1 ,1,1,  1\t1\r\n2"sv, "= 1 2 1 1 1 1 2"},
    {"10 4 5 4 -2 -21360913 8"sv, "= 10 4 5 4 -2 -21360913 8"},
    {"64 2\01444 6 4123900\0140 050"sv, "= 64 2 44 6 4123900 0 50"},
    {" 6,1 10 10 640000005 0 2"sv, "= 6 1 10 10 640000005 0 2"},
    {"1024 4 5 4 -2172418 8 30"sv, "= 1024 4 5 4 -2172418 8 30"},
    {"1024 4 62028717 2 15 2 2"sv, "= 1024 4 62028717 2 15 2 2"},
    {"10124 4 0 88 1 -214483618 -2"sv, "= 10124 4 0 88 1 -214483618 -2"},
    {"\r\r\r\r\r0\n\r\r0 0 3 \r\r\r\r\r0\n\r\r0\r\r\r0"sv, "= 0 0 0 3 0 0 0"},
    {"-9212 4 6 -1 7 -2147463848 -9"sv, "= -9212 4 6 -1 7 -2147463848 -9"},
    {"1\t\t\t\t\t\t\t\t6 2 \t\t\t\t\t6 2\t\t\t\t\t1 0"sv, "= 1 6 2 6 2 1 0"},
    {"1\t6 0 1 2                 3 5"sv, "= 1 6 0 1 2 3 5"},
    {"214738464 2 2472 47 1024 44 4"sv, "= 214738464 2 2472 47 1024 44 4"},
    {"6\014\014\014\014\014\014\0144 \014\014\014\0140 0 \014\014\014\014\014\0149 4 4"sv, "= 6 4 0 0 9 4 4"},
    {"24 4 5 5 -2442724 -24724825 83"sv, "= 24 4 5 5 -2442724 -24724825 83"},
    {"64 2 1 2\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\0133 5\013\0130"sv, "= 64 2 1 2 3 5 0"},
    {"1022 4 125 448 -2147241820 8 48"sv, "= 1022 4 125 448 -2147241820 8 48"},
    {"4 1e95555555555555555 1 1 1 1 2"sv, "= 4 inf 1 1 1 1 2"},
    {"8 .01002353333333333 5 -1 0 7 2\n"sv, "= 8 0.010023533333333331 5 -1 0 7 2"},
    {"5\0134\013\0131111111116\0141 111111116\014\0132\01382"sv, "= 5 4 1111111116 1 111111116 2 82"},
    {"002 1 -2147483647 2 2147483647 2 4"sv, "= 2 1 -2147483647 2 2147483647 2 4"},
    {"6\t4\0131911111116\01340000\0131111111000\013\0131\013\t5 "sv, "= 6 4 1911111116 40000 1111111000 1 5"},
    {"0000000000000001 0000005000000000 0 1 0 1 1\n"sv, "= 1 5000000000 0 1 0 1 1"},
    {"64 1e66666666668666666666666666999 1 1 1 1 2"sv, "= 64 inf 1 1 1 1 2"},
    {"8 3.00020000003978642167662930602 1 33 33 26 1"sv, "= 8 3.0002000000397864 1 33 33 26 1"},
    {"0000000000000001 0000000500000000\0140000000004700000 0 1 0 \0140\n"sv, "= 1 500000000 4700000 0 1 0 0"},
    {"68 0000004000000000,0000000000000000  21 0000000000000000\n8 64"sv, "= 68 4000000000 0 21 0 8 64"},
    {"-21474648 -4 -2 -2144837486 -2147483648 -2147483648 -2147483648\n"sv,
     "= -21474648 -4 -2 -2144837486 -2147483648 -2147483648 -2147483648"},
    {"8 305 -1 2\r\r\r1 2\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r"
     "\r\r\r\r\r\r\r\r\r\r\r\r\r0"sv,
     "= 8 305 -1 2 1 2 0"},
    {"0000000000048368 0000483600483688 0 0000000000000000 0000000000031232 -1 2 "sv,
     "= 48368 483600483688 0 0 31232 -1 2"},
    {"6\013\013\013\013\013\013\0134\013\013\013\013\013\013\0134\013\013\013\013\013\013\0132\013\013\013\013"
     "\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013"
     "\013\013\013\013\0132\013\013\013\013\013\013\013\013\013\013\013\013\0132 1"sv,
     "= 6 4 4 2 2 2 1"},
    {"64 1e936472000555555555555555555555555555555555555555555555 -1 28 5 -1 949746"sv, "= 64 inf -1 28 5 -1 949746"},
    {" 4     2                  8                           0           0       8 \n8"sv, "= 4 2 8 0 0 8 8"},
    {"8 \r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r1\r\r\r\r\r\r\r\r\r\r06 2 0 \r\r\r\r\r\r\r\r\r\r\r"
     "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r00 2"sv,
     "= 8 1 6 2 0 0 2"},
    {"8 8 2 0\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t2\t\t\t\t\t\t\t\t\t\t\t\t"
     "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t02 0 "sv,
     "= 8 8 2 0 2 2 0"},
    {"001 0 0 1 0 1 \014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014"
     "\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014"
     "\014\014\014\014\014\014\014\014\014\014\014\014\014\014\0141\n"sv,
     "= 1 0 0 1 0 1 1"},
    {"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n64 +1\t\t6 \n\n\n\n2 \n\n\n\n"
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n2 2 3\n"sv,
     "= 64 1 6 2 2 2 3"},
    {"000000000000000000000000000000000000000000000000000000000002048 4  1\n\n000  0 1 1\n"sv, "= 2048 4 1 0 0 1 1"},
    {"6 1e-07444444444444444444444444444444444444444444444444144444444444444\t5\t1\t2 0\t\t0"sv, "= 6 0 5 1 2 0 0"},
    {"0 122.52222222222222222222222222222222222222222222222222222222222222222\r1\n1,0 62\r9"sv,
     "= 0 122.52222222222223 1 1 0 62 9"},
    {"10 12222222222222222222222222222222222222222222222222222222222222222\r21\n1,  60 62\r9"sv,
     "= 10 1.2222222222222222e+64 21 1 60 62 9"},
    {"02 0000000000000001 0000000000050000\014\014 0000000000000501 0000000000000001 0000000500000000\01400000000"
     "00000004"sv,
     "= 2 1 50000 501 1 500000000 4"},
    {"68 0000000000000200000000000000000000000000000000000000000000000 2 0000000000000000000000100000000    \n8 6"
     " 2 "sv,
     "= 68 2.0000000000000001e+47 2 100000000 8 6 2"},
    {"0000000000000000000000000000006 3.0000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000001\n000000 1\014 \01401 28 5 "sv,
     "= 6 3 0 1 1 28 5"},
    {"00000000000000000000000000000040 3.00000000000000000000000000000000000000000000000000000000001\n00000000000"
     "000000000000000000000000000000000000000000000000001\n000000000000000000000000000000001\n0000000000000000000"
     "000000000000000000000000000000000000200001 28 5 "sv,
     "= 40 3 1 1 200001 28 5"},
    {"00000000000000000000000000000008 3.000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000\n0000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000001\n000000000000000000000000000000000000000000"
     "00000000000000000001\n0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000\014\01400000001 2"sv,
     "= 8 3 1 1 0 1 2"},
    {"\t"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\n"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\013"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\014"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\r"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {" "sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"8"sv, "! input ended after 1 of the 7 values (q is missing)"},
    {"\t\t"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\013\013"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\014\014"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\r\r"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"  "sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"1\013"sv, "! input ended after 1 of the 7 values (q is missing)"},
    {"4,"sv, "! input ended after 1 of the 7 values (q is missing)"},
    {"\t\t\t"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\n\n\n"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\013\013\013"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\014\014\014"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\r\r\r"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"   "sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"1 ,"sv, "! input ended after 1 of the 7 values (q is missing)"},
    {"\t\t\t\t"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\n\n\n\n"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\013\013\013\013"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\014\014\014\014"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\r\r\r\r"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"2\0131\013"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"3,2,"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"7 -3"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"1 2 4"sv, "! input ended after 3 of the 7 values (Nsamp is missing)"},
    {"4 NaN"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"0\n1\n1\n"sv, "! input ended after 3 of the 7 values (Nsamp is missing)"},
    {"1 ,1 ,"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"6 1e96"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"-3 0 -0"sv, "! input ended after 3 of the 7 values (Nsamp is missing)"},
    {"6 1e991"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"8 .0550"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"\t\t\t\t\t\t\t\t"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\n\n\n\n\n\n\n\n"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\013\013\013\013\013\013\013\013"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\014\014\014\014\014\014\014\014"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\r\r\r\r\r\r\r\r"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"3\r7\r8\r6\r"sv, "! input ended after 4 of the 7 values (nw is missing)"},
    {"4 3e-400"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"6\0141\0146\0146\014"sv, "! input ended after 4 of the 7 values (nw is missing)"},
    {"6 1E9944"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"4 ,0 ,0 ,"sv, "! input ended after 3 of the 7 values (Nsamp is missing)"},
    {"-8 5 -8 -1"sv, "! input ended after 4 of the 7 values (nw is missing)"},
    {"4 2 1 1 1 1"sv, "! input ended after 6 of the 7 values (NBlck is missing)"},
    {"14 400 1 024"sv, "! input ended after 4 of the 7 values (nw is missing)"},
    {"4 1e964721474"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013\013"sv,
     "! input ended after 0 of the 7 values (L is missing)"},
    {"\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014\014"sv,
     "! input ended after 0 of the 7 values (L is missing)"},
    {"\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r"sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"                "sv, "! input ended after 0 of the 7 values (L is missing)"},
    {"  6 .2E0,  0\t1\r\n2,"sv, "! input ended after 5 of the 7 values (Seed is missing)"},
    {"4 4748321473487473"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"8 -4483.00000000577"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"3 .00001025333333333"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {"4 1e99955555555555550"sv, "! input ended after 2 of the 7 values (Ntoss is missing)"},
    {","sv, "! value 1 (L) on line 1 is empty"},
    {"4,,"sv, "! value 2 (q) on line 1 is empty"},
    {"28,2,10,,"sv, "! value 4 (Nsamp) on line 1 is empty"},
    {"1 -"sv, "! value 2 (q) on line 1 is not a number"},
    {"6 +"sv, "! value 2 (q) on line 1 is not a number"},
    {"6 N"sv, "! value 2 (q) on line 1 is not a number"},
    {"6,."sv, "! value 2 (q) on line 1 is not a number"},
    {"8 I"sv, "! value 2 (q) on line 1 is not a number"},
    {"1\014\305\014"sv, "! value 2 (q) on line 1 is not a number"},
    {"2 0E"sv, "! value 2 (q) on line 1 is not a number"},
    {"2 1d"sv, "! value 2 (q) on line 1 is not a number"},
    {"4 . "sv, "! value 2 (q) on line 1 is not a number"},
    {"4 1e"sv, "! value 2 (q) on line 1 is not a number"},
    {"6 0D"sv, "! value 2 (q) on line 1 is not a number"},
    {"1\n0e-"sv, "! value 2 (q) on line 2 is not a number"},
    {"6 0d+"sv, "! value 2 (q) on line 1 is not a number"},
    {"6 1e+"sv, "! value 2 (q) on line 1 is not a number"},
    {"6 1e\355"sv, "! value 2 (q) on line 1 is not a number"},
    {"8 .0'"sv, "! value 2 (q) on line 1 is not a number"},
    {"4 1e9$"sv, "! value 2 (q) on line 1 is not a number"},
    {"6 100\000"sv, "! value 2 (q) on line 1 is not a number"},
    {"0 .830\000"sv, "! value 2 (q) on line 1 is not a number"},
    {"8 0050-"sv, "! value 2 (q) on line 1 is not a number"},
    {"4 infinit"sv, "! value 2 (q) on line 1 is not a number"},
    {"8 36000000\322"sv, "! value 2 (q) on line 1 is not a number"},
    {"8 60\000\000\00000\334\3224\031\377\377\377\316\374"sv, "! value 2 (q) on line 1 is not a number"},
    {"8 3600033333333333\334"sv, "! value 2 (q) on line 1 is not a number"},
    {"1 51111111111111111111111111111111\001"sv, "! value 2 (q) on line 1 is not a number"},
    {"5 4e+1111111111111111110000000000000000000001106893797712015207% "sv, "! value 2 (q) on line 1 is not a number"},
    {"\001"sv, "! value 1 (L) on line 1 is not an integer"},
    {"+"sv, "! value 1 (L) on line 1 is not an integer"},
    {"-"sv, "! value 1 (L) on line 1 is not an integer"},
    {"~"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\341"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001\014"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001 "sv, "! value 1 (L) on line 1 is not an integer"},
    {"\0342"sv, "! value 1 (L) on line 1 is not an integer"},
    {".\r"sv, "! value 1 (L) on line 1 is not an integer"},
    {"yC"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\264\316"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\325\t"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\000\002\002"sv, "! value 1 (L) on line 1 is not an integer"},
    {"0-2"sv, "! value 1 (L) on line 1 is not an integer"},
    {"28\376"sv, "! value 1 (L) on line 1 is not an integer"},
    {"8\235 "sv, "! value 1 (L) on line 1 is not an integer"},
    {"\375\377\212"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001662"sv, "! value 1 (L) on line 1 is not an integer"},
    {"222\366"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\377\377\377\316"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\000\010\000\000\377"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\005\000\000\000-"sv, "! value 1 (L) on line 1 is not an integer"},
    {"'024 "sv, "! value 1 (L) on line 1 is not an integer"},
    {"\250\337\322\310\364"sv, "! value 1 (L) on line 1 is not an integer"},
    {"+0 5 +"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"0\n0\n'\n"sv, "! value 3 (Ntoss) on line 3 is not an integer"},
    {"1\r0\r&\r"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"6\0144\014.\014"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"8\t1\t\351\t"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"9\0132\013\216\013"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"\341\234\341~\001\312"sv, "! value 1 (L) on line 1 is not an integer"},
    {"-4 -0 -"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"6 1 0\n="sv, "! value 4 (Nsamp) on line 2 is not an integer"},
    {"8\3503\"3\000\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\025\000\000\000\025\000\000\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"6 9 +1 +"sv, "! value 4 (Nsamp) on line 1 is not an integer"},
    {"\177ELF\002\001\001\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\313\313\335\351\377\316\273\377"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001+\340\000:\334}\317\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"+1 3,+1,+"sv, "! value 4 (Nsamp) on line 1 is not an integer"},
    {"-2 8 -4 -"sv, "! value 4 (Nsamp) on line 1 is not an integer"},
    {"\n\n\n\n\n\n\n\n\n\021"sv, "! value 1 (L) on line 10 is not an integer"},
    {"\000\340\000\000\000\000\000\000\000\000\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"8 .00002 -w"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"\331\315\000\000\000\000\000\000\000\000\000\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\202\202\202\202\202\202\202\202\202\202\202\202\202"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001\377\000\002\006\000\000\000\000\377\367\377\376\372\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\000\001\000\000\000\000\000\000\000\000\021\022\004\000\004\000"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\306\306\306\306\306\202\202\202\202\202\202\202\202\202\202\202"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\000\000\000\000\000\000\000\000\323\322\322\353\244\310---"sv, "! value 1 (L) on line 1 is not an integer"},
    {"214748214748*32\032@"sv, "! value 1 (L) on line 1 is not an integer"},
    {"1099999294018647029414230241024\032"sv, "! value 1 (L) on line 1 is not an integer"},
    {"1?242ppxpppppppppppppppppppppppp"sv, "! value 1 (L) on line 1 is not an integer"},
    {"\001\000\264\002\002\000\000\000\000\000\000\000\000\000\000\002\000\000\000\000\000\000\000\000\001\000"
     "\000\000\000\000\000\000\000"sv,
     "! value 1 (L) on line 1 is not an integer"},
    {"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\354"sv,
     "! value 1 (L) on line 33 is not an integer"},
    {"\373\373\373\373\373\373\373%\202\202\202\202\202\202\356\356\356\356\202\202\202\200\202\205\202\202\202"
     "\202\202\202\202\202\2021\n"sv,
     "! value 1 (L) on line 1 is not an integer"},
    {"4,1,MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\001\000\000\003"sv, "! value 3 (Ntoss) on line 1 is not an integer"},
    {"0000000000073701\0130000000000000000 00000000\000\000\000\000\000\000\000\000"sv,
     "! value 3 (Ntoss) on line 1 is not an integer"},
    {"30\302\000\000\000\000\000\000\000\000\000\000\0000\202\202\202\202\202\001\000\215\000\000\377\377\377\377"
     "\377\377\377\377\000\377\377\377\000(\000\202\202~}}\201v\311z\202\202\202\202\002\377"sv,
     "! value 1 (L) on line 1 is not an integer"},
    {"\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
     "\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000"
     "\000\000\000/\000\000\000\000\000\000\0008\000\000\000\000\000\0006\000"sv,
     "! value 1 (L) on line 1 is not an integer"},
    {"\013\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\021"sv,
     "! value 1 (L) on line 100 is not an integer"},
    {"2147483648"sv, "! value 1 (L) on line 1 is outside the 32-bit integer range"},
    {"2147482147374824"sv, "! value 1 (L) on line 1 is outside the 32-bit integer range"},
    {"4 2 1 1 1 9999999999"sv, "! value 6 (Seed) on line 1 is outside the 32-bit integer range"},
    {"10555555555555555555555555555545"sv, "! value 1 (L) on line 1 is outside the 32-bit integer range"},
    {"1 2 1 69999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
     "999999999999999999999999102"sv,
     "! value 4 (Nsamp) on line 1 is outside the 32-bit integer range"},
    {"\304\307\323\315\317\323\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307"
     "\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307"
     "\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307"
     "\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307"
     "\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\307\323\317"sv,
     "! value 1 (L) on line 1 is too long"},
    {"6\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\210\210\210\210\210\210\210\210\210\210\210\210\210"
     "\210\210\210\210\210\210\210\210\210\210\210\210\210\210\210\377\377\377\377\377\377\377\377\377\377"sv,
     "! value 1 (L) on line 1 is too long"},
    {"6\377\377\377\377\3770\377\377!\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\000\000\000\000\000\000\000\010\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\372\377\377\377\377\377\377\377\210\210\210\210\210\210\210\210\210\210\210\210\210"
     "\210\023\210\210\030\210\210\210\210\210\210\210\210\210\210\377\377\377\377\377\377\377\377\377"sv,
     "! value 1 (L) on line 1 is too long"},
    {"1099\24199k92940186470294142302410\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\37724\032"sv,
     "! value 1 (L) on line 1 is too long"},
    {"\311\232\311\311\311\311\311\226\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311"
     "\311\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311"
     "\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311"
     "\311\311\311\31166"sv,
     "! value 1 (L) on line 1 is too long"},
    {"\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377o\337\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377E\377\377\377\377"
     "\377\377\377\377\377\377\377\177FL\002\377"sv,
     "! value 1 (L) on line 1 is too long"},
    {"1\332\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\321\310\310"
     "\310\310\310\310\310\310\310\310\310\310\310\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\375"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\310\310\310\310\310\310\310\310\310\310\310\310\310"
     "\310\310\377\377\377\377\310\310\310\310\310\310\274\274\274\321\321\321\321\321\321\321\321\3157\316\317"
     "\3371\n"sv,
     "! value 1 (L) on line 1 is too long"},
    {"\031\035\311\232\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\377\377\377\377\377"
     "\377\377\377\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020"
     "\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\020\377\377\377\377\377\377\377\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
     "eeeeeeeeeee\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\311\311\311\311\377\377"
     "\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\020\020\020\020\020\020\020\020"
     "\020\020\377\377\377\377\377\377\377\377\377\377\377\311\311\311\311\311\311\311\311\311\311\311\311\311"
     "\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\311\277\311\311\311\311\311\311\311"
     "\311\311\311\311\311\325\31166"sv,
     "! value 1 (L) on line 1 is too long"},
};

// Each row is checked for three things: how many bytes were taken, whether the line was accepted,
// and the resulting text. For a refused line the text is checked in two parts, first the recorded
// reason and then the form of whatever follows it.
TEST(ReaderCases, FuzzerFindsReadAsRecorded) {
  // Each reason begins with these words. They are kept out of the table and put in front again
  // before comparing.
  const std::string prefix = "cannot read the parameter line: ";
  for (const Case& c : kCases) {
    // Built from the view, so its length is carried over and NUL bytes inside the input survive.
    const std::string input(c.input);
    // PrintToString escapes unprintable bytes, so a failing row can be found in the table even
    // when it consists of control characters.
    SCOPED_TRACE(::testing::PrintToString(input));
    Outcome o = read_all(input);
    // Holds for refused rows as well, so a refusal may not read further than recorded. "4,," is
    // refused after its third byte, when the second comma shows that q is empty. For an input cut
    // off in the middle, such as "1 2 4", the count is simply its whole length.
    EXPECT_EQ(o.consumed, c.input.size()) << "the reader takes exactly the recorded bytes";
    if (c.expect[0] == '=') {
      // Not fatal, so the comparison below still runs. If the line was refused, the reader's
      // reason is printed here.
      EXPECT_TRUE(o.ok) << o.text;
      EXPECT_EQ(o.text, c.expect);
      continue;
    }
    // Fatal, unlike the check for accepted rows: if the line was accepted, the text holds values
    // and comparing it with a reason would only add noise. It also ends the loop, so later rows
    // are not tried.
    ASSERT_FALSE(o.ok) << o.text;
    // Skips the "! " marker, two characters, and puts the common prefix in front.
    const std::string reason = prefix + std::string(c.expect.substr(2));
    // Only the beginning is compared. If the message is shorter than the expected reason, substr
    // returns all of it and the comparison fails normally.
    EXPECT_EQ(o.text.substr(0, reason.size()), reason);
    // The check above does not stop the test, so the message may be shorter than the reason.
    // substr throws when its start lies beyond the end, and min prevents that by leaving an empty
    // rest.
    const std::string rest = o.text.substr(std::min(reason.size(), o.text.size()));
    // After the recorded part there may be nothing, as with "is empty" or "input ended after", or
    // a colon and the refused value in quotes, as in: is not a number: "2e". rfind with position 0
    // looks only at the start, so it serves as a test for a prefix. Any other continuation means
    // that the row records too little or that the wording has changed.
    EXPECT_TRUE(rest.empty() || rest.rfind(": \"", 0) == 0) << o.text;
    // The refused value is quoted in the message, and these inputs are full of control bytes and
    // bytes above 0x7f. The reader has to write them as printable escapes, for example \x00 for a
    // NUL. The loop variable is unsigned so that a raw byte such as 0xFF compares as 255 and not
    // as a negative number.
    for (unsigned char ch : o.text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "a control character in " << o.text;
  }
}

// The first test cannot show reading too far, because its inputs end where the reader stops. Here
// more text follows, starting with a newline and then "9,9 junk". If the reader went on into it,
// the byte count would grow, and if it used any of it, the values could change.
TEST(ReaderCases, WhatFollowsTheSeventhValueIsNeverRead) {
  for (const Case& c : kCases) {
    // Refused rows are left out: many of them end before the seventh value, and the added text
    // could supply further values or change the reason.
    if (c.expect[0] != '=') continue;
    const std::string input(c.input);
    SCOPED_TRACE(::testing::PrintToString(input));
    // The seventh value ends at a separator or at the end of input; a line
    // end added after it is taken as that separator, and nothing beyond.
    Outcome o = read_all(input + "\n9,9 junk\n");
    // The same values are expected as without the added text, so the row's record serves both
    // tests.
    EXPECT_EQ(o.text, c.expect);
    // An input that already ends in a separator must be taken exactly: "63 2  2\n1  1 5 100\n" has
    // 19 bytes and the count stays 19. Without one, the reader needs the added newline to see the
    // end of the value, so "4 .5 1 1 1 1 2" with its 14 bytes gives 15. back() needs a non-empty
    // string, which holds because an accepted row contains seven values.
    EXPECT_EQ(o.consumed, input.size() + (is_separator(input.back()) ? 0 : 1));
  }
}

}  // namespace
}  // namespace cgpotts
