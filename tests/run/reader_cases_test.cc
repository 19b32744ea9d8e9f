// The parameter-line reader on the inputs that fuzzing the input stage found
// interesting: the fuzzer's corpus merged down to the smallest set that keeps
// its coverage, each input cut to exactly the bytes the reader takes. Every
// case states the seven values read ("= L q Ntoss Nsamp nw Seed NBlck", q to
// 17 digits) or the start of the reason for refusing the line ("! ...").
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run/param_line.h"

namespace cgpotts {
namespace {

using namespace std::string_literals;

// The count comes first, then the byte: R(9, '\t') is nine tabs. The length is stored, not found
// by scanning, so R(9, '\000') is nine zero bytes and not an empty string. The rows use it to
// build long runs whose exact length matters to the byte count checked later.
std::string R(std::size_t n, char c) { return std::string(n, c); }

// The result of one call of the reader, flattened so that a test can compare it with a table row:
// success or refusal, one text for either, and how much input was used up.
struct Outcome {
  // Decides how text is to be read: as the seven values when true, as the reason for refusal when
  // false.
  bool ok = false;
  std::string text;  // the values as in the table, or the reason
  // Bytes handed out by the source, counting a separator the reader took after a value. Asking
  // again at the end of the input adds nothing, so this can't exceed the input's size.
  std::size_t consumed = 0;
};

// Feeds the string to the reader byte by byte through a callback and turns what comes back into
// the table's notation. The callback is the reader's sole access to the input, so the position it
// leaves behind is an exact measure of how far the reader went. Both tests go through here, and a
// change to the notation must be made in the rows as well.
Outcome read_all(const std::string& input) {
  std::size_t pos = 0;
  // The cast to unsigned char keeps bytes apart from the end mark. With a signed char the byte
  // \377 would come out as -1, and the row "\375\377\212" would seem to end after its first byte;
  // with the cast it yields 255. The position moves only when a byte is delivered, so calls past
  // the end keep returning -1 and leave pos at input.size(). It is captured by reference so that
  // it can be inspected after the call.
  ByteSource src = [&] { return pos < input.size() ? static_cast<unsigned char>(input[pos++]) : -1; };
  Params p;
  Outcome o;
  // The outcome's own text serves as the place for the reader's message. On refusal it is left
  // exactly as the reader wrote it, prefix included; on success it is replaced below.
  o.ok = read_param_line(src, p, &o.text);
  // Taken after the call, since pos moves while the reader runs.
  o.consumed = pos;
  // The parameters are looked at only after a success. A refused line may have supplied just some
  // of the seven values, so nothing is formatted from them.
  if (o.ok) {
    // Ample room: the longest finite result of %.17g has a sign, 17 digits, a point and an
    // exponent such as e-308, 24 characters in all.
    char q[64];
    // 17 significant digits tell any two different doubles apart, so a reader that is off by the
    // last bit fails the comparison. This is why .8 with a minus sign is recorded as
    // -0.80000000000000004. The g format drops trailing zeros and changes to an exponent for large
    // values: "5." gives 5, "6d9" gives 6000000000, and a 2 followed by 47 zeros gives
    // 2.0000000000000001e+47. The sign of a negative zero is kept, as in the row that expects -0.
    std::snprintf(q, sizeof q, "%.17g", p.q);
    // C libraries may print a NaN with a sign or a payload, so it gets one fixed spelling.
    // Infinities need no such care and come out as inf or -inf.
    std::string qs = std::isnan(p.q) ? "nan" : q;
    // The order is that of the input line, with q second, and single blanks between the values.
    // Printing from the parsed numbers removes the differences in spelling: "+1" becomes 1, "00"
    // becomes 0 and "050" becomes 50, which also shows that a leading zero does not mean octal.
    o.text = "= " + std::to_string(p.l) + " " + qs + " " + std::to_string(p.ntoss) + " " + std::to_string(p.nsamp) +
             " " + std::to_string(p.nw) + " " + std::to_string(p.seed) + " " + std::to_string(p.nblck);
  }
  return o;
}

// The bytes that end a value in the table's inputs: the six ASCII white-space characters and the
// comma. The second test uses it to work out whether a recorded input already contains the
// separator after its seventh value. It has to agree with the separators the reader accepts, or
// the expected byte count there is off by one.
bool is_separator(char c) {
  return c == ' ' || c == ',' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// One row of the table. Both fields are std::string and not C strings because many inputs contain
// zero bytes, which would cut a C string short.
struct Case {
  // Must hold precisely the bytes the reader takes. For an accepted line that means at most one
  // separator after the seventh value; a second one would stay unread and fail the count.
  std::string input;
  // The first character selects the check. After '=' the whole text has to match. After '!' only
  // the beginning of the reason is given, so a row need not spell out what the message may quote
  // after it.
  std::string expect;
};

// The table is built on the first call and lives until the program ends, so both tests can hold
// references into it. Neither test depends on the order of the rows, and a new one may go
// anywhere.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"0\r2\r2\0140\r4,1\r2"s, "= 0 2 2 0 4 1 2"},
      {"1\t7\t5 4\t4\t5\t1"s, "= 1 7 5 4 4 5 1"},
      {"1\0134 2 0 6 3\0131"s, "= 1 4 2 0 6 3 1"},
      {"2\t1\r7,1,0\t1\r2"s, "= 2 1 7 1 0 1 2"},
      {"3 2 4 0 2 0\n1"s, "= 3 2 4 0 2 0 1"},
      {"4\t2\r1\0141\0131 1 2"s, "= 4 2 1 1 1 1 2"},
      {"4 2,0\n0\n1 1\n5"s, "= 4 2 0 0 1 1 5"},
      {"4,1,1\r0\t1\r4 1"s, "= 4 1 1 0 1 4 1"},
      {"4,2,1,5,1,4,1"s, "= 4 2 1 5 1 4 1"},
      {"6\n1\n0\n6\n2\n0 2"s, "= 6 1 0 6 2 0 2"},
      {"6\0134\0134\0138\0132 4 2"s, "= 6 4 4 8 2 4 2"},
      {"6 2\0146 8\0142\0142\0148"s, "= 6 2 6 8 2 2 8"},
      {"6 2 1\0141\0141\0142\0141"s, "= 6 2 1 1 1 2 1"},
      {"6,0,1,1,1,1,0"s, "= 6 0 1 1 1 1 0"},
      {"1 +1 1 1 2,1 3"s, "= 1 1 1 1 2 1 3"},
      {"1 0 4,0\n0\n-4 4"s, "= 1 0 4 0 0 -4 4"},
      {"4\013-0\r7\r3\r7\r8\r5"s, "= 4 -0 7 3 7 8 5"},
      {"4 .5 1 1 1 1 2"s, "= 4 0.5 1 1 1 1 2"},
      {"4 5. 1 1 1 1 2"s, "= 4 5 1 1 1 1 2"},
      {"4,2.,1,4,2,4,0"s, "= 4 2 1 4 2 4 0"},
      {"6 2\n8 4 2 0 20"s, "= 6 2 8 4 2 0 20"},
      {"6 2 0\n4 0 1 10"s, "= 6 2 0 4 0 1 10"},
      {"6 2,-4\0138 1\r0\r2"s, "= 6 2 -4 8 1 0 2"},
      {"6 68 0 1 2 8 1"s, "= 6 68 0 1 2 8 1"},
      {"64,2 0\0141 1,1,2"s, "= 64 2 0 1 1 1 2"},
      {"68 1 2 6 8 2 2"s, "= 68 1 2 6 8 2 2"},
      {"8 3 4 2 -6 2 6"s, "= 8 3 4 2 -6 2 6"},
      {"8 4. 0 0 1 5 5"s, "= 8 4 0 0 1 5 5"},
      {"0 1D0 2 1 0 1 1"s, "= 0 1 2 1 0 1 1"},
      {"102 4 8 4 4 4 8"s, "= 102 4 8 4 4 4 8"},
      {"124 4 0 4 4 0 4"s, "= 124 4 0 4 4 0 4"},
      {"4 2 0\013\0135 \0134 0\0130"s, "= 4 2 0 5 4 0 0"},
      {"4 3 1\n1 2 1\n345"s, "= 4 3 1 1 2 1 345"},
      {"4 6d9 1 0 1 1 2"s, "= 4 6000000000 1 0 1 1 2"},
      {"4 NaN 0 0 5 1 1"s, "= 4 nan 0 0 5 1 1"},
      {"4,1,00,1,13\0135,1"s, "= 4 1 0 1 13 5 1"},
      {"6\n1\n1\n6\n2\n0\n104"s, "= 6 1 1 6 2 0 104"},
      {"6\n1 1 +1 1 +1 6"s, "= 6 1 1 1 1 1 6"},
      {"6,-.8,1 0,0,6 2"s, "= 6 -0.80000000000000004 1 0 0 6 2"},
      {"8 3.6,5 4 4 1 1"s, "= 8 3.6000000000000001 5 4 4 1 1"},
      {"1024 4 1 1 0 4 4"s, "= 1024 4 1 1 0 4 4"},
      {"1025 2 5 0 1 5 1"s, "= 1025 2 5 0 1 5 1"},
      {"4 1e+1\t6 2 2 2 4"s, "= 4 10 6 2 2 2 4"},
      {"4 2 2 1\n1 0 1234"s, "= 4 2 2 1 1 0 1234"},
      {"644 15 1 9 1 0 1"s, "= 644 15 1 9 1 0 1"},
      {"8 3. -1 8 5 -8 5"s, "= 8 3 -1 8 5 -8 5"},
      {"8 3.02 0 2 0 7 2"s, "= 8 3.02 0 2 0 7 2"},
      {"8 3e-0 0 1 0 5 2"s, "= 8 3 0 1 0 5 2"},
      {"8 4 1 2 65 0 200"s, "= 8 4 1 2 65 0 200"},
      {"9 3\r25\01413 5 0\01434"s, "= 9 3 25 13 5 0 34"},
      {"264 NaN 1 0 1\t9 0"s, "= 264 nan 1 0 1 9 0"},
      {"4 +.5e1 1 1 1 1 2"s, "= 4 5 1 1 1 1 2"},
      {"4 ,0 ,1,1,2 ,1 ,0"s, "= 4 0 1 1 2 1 0"},
      {"6 1 +1,+1 1,+1,+7"s, "= 6 1 1 1 1 1 7"},
      {"6 2 10 7 4471\n1 6"s, "= 6 2 10 7 4471 1 6"},
      {"22444 44 2 0\n0 3 0"s, "= 22444 44 2 0 0 3 0"},
      {"4 1e-400 1 1 1 1 2"s, "= 4 0 1 1 1 1 2"},
      {"5 -8e910\n6,0 0,1 0"s, "= 5 -inf 6 0 0 1 0"},
      {"61000,1,4 0 0 00 1"s, "= 61000 1 4 0 0 0 1"},
      {"641 2 10 6 922\n0 2"s, "= 641 2 10 6 922 0 2"},
      {"6 2 1 1001 1 1 1024"s, "= 6 2 1 1001 1 1 1024"},
      {"63 2  2\n1  1 5 100\n"s, "= 63 2 2 1 1 5 100"},
      {"-2 8 4\0130\0131\0135101111\0135"s, "= -2 8 4 0 1 5101111 5"},
      {"2 2E-28348 1 1,8\t1\r2"s, "= 2 0 1 1 8 1 2"},
      {"1"s + R(9, '\t') + "6 0 1 2 1 5"s, "= 1 6 0 1 2 1 5"},
      {"1024 4 0 100 0 1 1024"s, "= 1024 4 0 100 0 1 1024"},
      {"4 -INFINITY 1 1 1 1 2"s, "= 4 -inf 1 1 1 1 2"},
      {"6 2\014446 1 412390 1 50"s, "= 6 2 446 1 412390 1 50"},
      {"64 2 10 1000 10 4 100"s, "= 64 2 10 1000 10 4 100"},
      {"8 3 1 2 6000051 0 200"s, "= 8 3 1 2 6000051 0 200"},
      {"8 3 2 3 0 -21474835 4"s, "= 8 3 2 3 0 -21474835 4"},
      {"8 2 1 0 1 999999441 99"s, "= 8 2 1 0 1 999999441 99"},
      {" \t\r  \t0\r1\t1\r  \t0\r1\t0\r\n9"s, "= 0 1 1 0 1 0 9"},
      {"1  , .2E1 ,1,1,  1\t1\r\n2"s, "= 1 2 1 1 1 1 2"},
      {"10 4 5 4 -2 -21360913 8"s, "= 10 4 5 4 -2 -21360913 8"},
      {"64 2\01444 6 4123900\0140 050"s, "= 64 2 44 6 4123900 0 50"},
      {" 6,1 10 10 640000005 0 2"s, "= 6 1 10 10 640000005 0 2"},
      {"1024 4 5 4 -2172418 8 30"s, "= 1024 4 5 4 -2172418 8 30"},
      {"1024 4 62028717 2 15 2 2"s, "= 1024 4 62028717 2 15 2 2"},
      {"10124 4 0 88 1 -214483618 -2"s, "= 10124 4 0 88 1 -214483618 -2"},
      {"\r\r\r\r\r0\n\r\r0 0 3 \r\r\r\r\r0\n\r\r0\r\r\r0"s, "= 0 0 0 3 0 0 0"},
      {"-9212 4 6 -1 7 -2147463848 -9"s, "= -9212 4 6 -1 7 -2147463848 -9"},
      {"1"s + R(8, '\t') + "6 2 \t\t\t\t\t6 2\t\t\t\t\t1 0"s, "= 1 6 2 6 2 1 0"},
      {"1\t6 0 1 2"s + R(17, ' ') + "3 5"s, "= 1 6 0 1 2 3 5"},
      {"214738464 2 2472 47 1024 44 4"s, "= 214738464 2 2472 47 1024 44 4"},
      {"6\014\014\014\014\014\014\0144 \014\014\014\0140 0 \014\014\014\014\014\0149 4 4"s, "= 6 4 0 0 9 4 4"},
      {"24 4 5 5 -2442724 -24724825 83"s, "= 24 4 5 5 -2442724 -24724825 83"},
      {"64 2 1 2"s + R(16, '\013') + "3 5\013\0130"s, "= 64 2 1 2 3 5 0"},
      {"1022 4 125 448 -2147241820 8 48"s, "= 1022 4 125 448 -2147241820 8 48"},
      {"4 1e9"s + R(16, '5') + " 1 1 1 1 2"s, "= 4 inf 1 1 1 1 2"},
      {"8 .0100235"s + R(10, '3') + " 5 -1 0 7 2\n"s, "= 8 0.010023533333333331 5 -1 0 7 2"},
      {"5\0134\013\013"s + R(9, '1') + "6\0141 "s + R(8, '1') + "6\014\0132\01382"s,
       "= 5 4 1111111116 1 111111116 2 82"},
      {"002 1 -2147483647 2 2147483647 2 4"s, "= 2 1 -2147483647 2 2147483647 2 4"},
      {"6\t4\0131911111116\01340000\0131111111000\013\0131\013\t5 "s, "= 6 4 1911111116 40000 1111111000 1 5"},
      {R(15, '0') + "1 0000005"s + R(9, '0') + " 0 1 0 1 1\n"s, "= 1 5000000000 0 1 0 1 1"},
      {"64 1e"s + R(10, '6') + "8"s + R(15, '6') + "999 1 1 1 1 2"s, "= 64 inf 1 1 1 1 2"},
      {"8 3.00020000003978642167662930602 1 33 33 26 1"s, "= 8 3.0002000000397864 1 33 33 26 1"},
      {R(15, '0') + "1 00000005"s + R(8, '0') + "\014"s + R(9, '0') + "4700000 0 1 0 \0140\n"s,
       "= 1 500000000 4700000 0 1 0 0"},
      {"68 0000004"s + R(9, '0') + ","s + R(16, '0') + "  21 "s + R(16, '0') + "\n8 64"s,
       "= 68 4000000000 0 21 0 8 64"},
      {"-21474648 -4 -2 -2144837486 -2147483648 -2147483648 -2147483648\n"s,
       "= -21474648 -4 -2 -2144837486 -2147483648 -2147483648 -2147483648"},
      {"8 305 -1 2\r\r\r1 2"s + R(57, '\r') + "0"s, "= 8 305 -1 2 1 2 0"},
      {R(11, '0') + "48368 0000483600483688 0 "s + R(16, '0') + " "s + R(11, '0') + "31232 -1 2 "s,
       "= 48368 483600483688 0 0 31232 -1 2"},
      {"6\013\013\013\013\013\013\0134\013\013\013\013\013\013\0134\013\013\013\013\013\013\0132"s + R(35, '\013') +
       "2"s + R(13, '\013') + "2 1"s,
       "= 6 4 4 2 2 2 1"},
      {"64 1e936472000"s + R(45, '5') + " -1 28 5 -1 949746"s, "= 64 inf -1 28 5 -1 949746"},
      {" 4     2"s + R(18, ' ') + "8"s + R(27, ' ') + "0"s + R(11, ' ') + "0       8 \n8"s, "= 4 2 8 0 0 8 8"},
      {"8 "s + R(27, '\r') + "1"s + R(10, '\r') + "06 2 0 "s + R(28, '\r') + "00 2"s, "= 8 1 6 2 0 0 2"},
      {"8 8 2 0"s + R(37, '\t') + "2"s + R(29, '\t') + "02 0 "s, "= 8 8 2 0 2 2 0"},
      {"001 0 0 1 0 1 "s + R(64, '\014') + "1\n"s, "= 1 0 0 1 0 1 1"},
      {R(39, '\n') + "64 +1\t\t6 \n\n\n\n2 "s + R(21, '\n') + "2 2 3\n"s, "= 64 1 6 2 2 2 3"},
      {R(59, '0') + "2048 4  1\n\n000  0 1 1\n"s, "= 2048 4 1 0 0 1 1"},
      {"6 1e-07"s + R(48, '4') + "1"s + R(14, '4') + "\t5\t1\t2 0\t\t0"s, "= 6 0 5 1 2 0 0"},
      {"0 122.5"s + R(64, '2') + "\r1\n1,0 62\r9"s, "= 0 122.52222222222223 1 1 0 62 9"},
      {"10 1"s + R(64, '2') + "\r21\n1,  60 62\r9"s, "= 10 1.2222222222222222e+64 21 1 60 62 9"},
      {"02 "s + R(15, '0') + "1 "s + R(11, '0') + "50000\014\014 "s + R(13, '0') + "501 "s + R(15, '0') +
       "1 00000005"s + R(8, '0') + "\014"s + R(15, '0') + "4"s,
       "= 2 1 50000 501 1 500000000 4"},
      {"68 "s + R(13, '0') + "2"s + R(47, '0') + " 2 "s + R(22, '0') + "1"s + R(8, '0') + "    \n8 6 2 "s,
       "= 68 2.0000000000000001e+47 2 100000000 8 6 2"},
      {R(30, '0') + "6 3."s + R(119, '0') + "1\n000000 1\014 \01401 28 5 "s, "= 6 3 0 1 1 28 5"},
      {R(30, '0') + "40 3."s + R(58, '0') + "1\n"s + R(61, '0') + "1\n"s + R(32, '0') + "1\n"s + R(55, '0') +
       "200001 28 5 "s,
       "= 40 3 1 1 200001 28 5"},
      {R(31, '0') + "8 3."s + R(119, '0') + "\n"s + R(120, '0') + "1\n"s + R(61, '0') + "1\n"s + R(121, '0') +
       "\014\01400000001 2"s,
       "= 8 3 1 1 0 1 2"},
      {"\t"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\n"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\013"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\014"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\r"s, "! input ended after 0 of the 7 values (L is missing)"},
      {" "s, "! input ended after 0 of the 7 values (L is missing)"},
      {"8"s, "! input ended after 1 of the 7 values (q is missing)"},
      {"\t\t"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\013\013"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\014\014"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\r\r"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"  "s, "! input ended after 0 of the 7 values (L is missing)"},
      {"1\013"s, "! input ended after 1 of the 7 values (q is missing)"},
      {"4,"s, "! input ended after 1 of the 7 values (q is missing)"},
      {"\t\t\t"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\n\n\n"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\013\013\013"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\014\014\014"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\r\r\r"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"   "s, "! input ended after 0 of the 7 values (L is missing)"},
      {"1 ,"s, "! input ended after 1 of the 7 values (q is missing)"},
      {"\t\t\t\t"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\n\n\n\n"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\013\013\013\013"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\014\014\014\014"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"\r\r\r\r"s, "! input ended after 0 of the 7 values (L is missing)"},
      {"2\0131\013"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"3,2,"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"7 -3"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"1 2 4"s, "! input ended after 3 of the 7 values (Nsamp is missing)"},
      {"4 NaN"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"0\n1\n1\n"s, "! input ended after 3 of the 7 values (Nsamp is missing)"},
      {"1 ,1 ,"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"6 1e96"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"-3 0 -0"s, "! input ended after 3 of the 7 values (Nsamp is missing)"},
      {"6 1e991"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"8 .0550"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {R(8, '\t'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(8, '\n'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(8, '\013'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(8, '\014'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(8, '\r'), "! input ended after 0 of the 7 values (L is missing)"},
      {"3\r7\r8\r6\r"s, "! input ended after 4 of the 7 values (nw is missing)"},
      {"4 3e-400"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"6\0141\0146\0146\014"s, "! input ended after 4 of the 7 values (nw is missing)"},
      {"6 1E9944"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"4 ,0 ,0 ,"s, "! input ended after 3 of the 7 values (Nsamp is missing)"},
      {"-8 5 -8 -1"s, "! input ended after 4 of the 7 values (nw is missing)"},
      {"4 2 1 1 1 1"s, "! input ended after 6 of the 7 values (NBlck is missing)"},
      {"14 400 1 024"s, "! input ended after 4 of the 7 values (nw is missing)"},
      {"4 1e964721474"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {R(16, '\n'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(16, '\013'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(16, '\014'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(16, '\r'), "! input ended after 0 of the 7 values (L is missing)"},
      {R(16, ' '), "! input ended after 0 of the 7 values (L is missing)"},
      {"  6 .2E0,  0\t1\r\n2,"s, "! input ended after 5 of the 7 values (Seed is missing)"},
      {"4 4748321473487473"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"8 -4483."s + R(8, '0') + "577"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"3 .00001025"s + R(9, '3'), "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {"4 1e999"s + R(13, '5') + "0"s, "! input ended after 2 of the 7 values (Ntoss is missing)"},
      {","s, "! value 1 (L) on line 1 is empty"},
      {"4,,"s, "! value 2 (q) on line 1 is empty"},
      {"28,2,10,,"s, "! value 4 (Nsamp) on line 1 is empty"},
      {"1 -"s, "! value 2 (q) on line 1 is not a number"},
      {"6 +"s, "! value 2 (q) on line 1 is not a number"},
      {"6 N"s, "! value 2 (q) on line 1 is not a number"},
      {"6,."s, "! value 2 (q) on line 1 is not a number"},
      {"8 I"s, "! value 2 (q) on line 1 is not a number"},
      {"1\014\305\014"s, "! value 2 (q) on line 1 is not a number"},
      {"2 0E"s, "! value 2 (q) on line 1 is not a number"},
      {"2 1d"s, "! value 2 (q) on line 1 is not a number"},
      {"4 . "s, "! value 2 (q) on line 1 is not a number"},
      {"4 1e"s, "! value 2 (q) on line 1 is not a number"},
      {"6 0D"s, "! value 2 (q) on line 1 is not a number"},
      {"1\n0e-"s, "! value 2 (q) on line 2 is not a number"},
      {"6 0d+"s, "! value 2 (q) on line 1 is not a number"},
      {"6 1e+"s, "! value 2 (q) on line 1 is not a number"},
      {"6 1e\355"s, "! value 2 (q) on line 1 is not a number"},
      {"8 .0'"s, "! value 2 (q) on line 1 is not a number"},
      {"4 1e9$"s, "! value 2 (q) on line 1 is not a number"},
      {"6 100\000"s, "! value 2 (q) on line 1 is not a number"},
      {"0 .830\000"s, "! value 2 (q) on line 1 is not a number"},
      {"8 0050-"s, "! value 2 (q) on line 1 is not a number"},
      {"4 infinit"s, "! value 2 (q) on line 1 is not a number"},
      {"8 36000000\322"s, "! value 2 (q) on line 1 is not a number"},
      {"8 60\000\000\00000\334\3224\031\377\377\377\316\374"s, "! value 2 (q) on line 1 is not a number"},
      {"8 36000"s + R(11, '3') + "\334"s, "! value 2 (q) on line 1 is not a number"},
      {"1 5"s + R(31, '1') + "\001"s, "! value 2 (q) on line 1 is not a number"},
      {"5 4e+"s + R(18, '1') + R(21, '0') + "1106893797712015207% "s, "! value 2 (q) on line 1 is not a number"},
      {"\001"s, "! value 1 (L) on line 1 is not an integer"},
      {"+"s, "! value 1 (L) on line 1 is not an integer"},
      {"-"s, "! value 1 (L) on line 1 is not an integer"},
      {"~"s, "! value 1 (L) on line 1 is not an integer"},
      {"\341"s, "! value 1 (L) on line 1 is not an integer"},
      {"\001\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"\001\014"s, "! value 1 (L) on line 1 is not an integer"},
      {"\001 "s, "! value 1 (L) on line 1 is not an integer"},
      {"\0342"s, "! value 1 (L) on line 1 is not an integer"},
      {".\r"s, "! value 1 (L) on line 1 is not an integer"},
      {"yC"s, "! value 1 (L) on line 1 is not an integer"},
      {"\264\316"s, "! value 1 (L) on line 1 is not an integer"},
      {"\325\t"s, "! value 1 (L) on line 1 is not an integer"},
      {"\000\002\002"s, "! value 1 (L) on line 1 is not an integer"},
      {"0-2"s, "! value 1 (L) on line 1 is not an integer"},
      {"28\376"s, "! value 1 (L) on line 1 is not an integer"},
      {"8\235 "s, "! value 1 (L) on line 1 is not an integer"},
      {"\375\377\212"s, "! value 1 (L) on line 1 is not an integer"},
      {"\001662"s, "! value 1 (L) on line 1 is not an integer"},
      {"222\366"s, "! value 1 (L) on line 1 is not an integer"},
      {"\377\377\377\316"s, "! value 1 (L) on line 1 is not an integer"},
      {"\000\010\000\000\377"s, "! value 1 (L) on line 1 is not an integer"},
      {"\005\000\000\000-"s, "! value 1 (L) on line 1 is not an integer"},
      {"'024 "s, "! value 1 (L) on line 1 is not an integer"},
      {"\250\337\322\310\364"s, "! value 1 (L) on line 1 is not an integer"},
      {"+0 5 +"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"0\n0\n'\n"s, "! value 3 (Ntoss) on line 3 is not an integer"},
      {"1\r0\r&\r"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"6\0144\014.\014"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"8\t1\t\351\t"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"9\0132\013\216\013"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"\341\234\341~\001\312"s, "! value 1 (L) on line 1 is not an integer"},
      {"-4 -0 -"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"6 1 0\n="s, "! value 4 (Nsamp) on line 2 is not an integer"},
      {"8\3503\"3\000\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"\025\000\000\000\025\000\000\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"6 9 +1 +"s, "! value 4 (Nsamp) on line 1 is not an integer"},
      {"\177ELF\002\001\001\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"\313\313\335\351\377\316\273\377"s, "! value 1 (L) on line 1 is not an integer"},
      {"\001+\340\000:\334}\317\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"+1 3,+1,+"s, "! value 4 (Nsamp) on line 1 is not an integer"},
      {"-2 8 -4 -"s, "! value 4 (Nsamp) on line 1 is not an integer"},
      {R(9, '\n') + "\021"s, "! value 1 (L) on line 10 is not an integer"},
      {"\000\340"s + R(9, '\000'), "! value 1 (L) on line 1 is not an integer"},
      {"8 .00002 -w"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {"\331\315"s + R(10, '\000'), "! value 1 (L) on line 1 is not an integer"},
      {R(13, '\202'), "! value 1 (L) on line 1 is not an integer"},
      {"\001\377\000\002\006\000\000\000\000\377\367\377\376\372\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"\000\001"s + R(8, '\000') + "\021\022\004\000\004\000"s, "! value 1 (L) on line 1 is not an integer"},
      {"\306\306\306\306\306"s + R(11, '\202'), "! value 1 (L) on line 1 is not an integer"},
      {R(8, '\000') + "\323\322\322\353\244\310---"s, "! value 1 (L) on line 1 is not an integer"},
      {"214748214748*32\032@"s, "! value 1 (L) on line 1 is not an integer"},
      {"1099999294018647029414230241024\032"s, "! value 1 (L) on line 1 is not an integer"},
      {"1?242ppx"s + R(24, 'p'), "! value 1 (L) on line 1 is not an integer"},
      {"\001\000\264\002\002"s + R(10, '\000') + "\002"s + R(8, '\000') + "\001"s + R(8, '\000'),
       "! value 1 (L) on line 1 is not an integer"},
      {R(32, '\n') + "\354"s, "! value 1 (L) on line 33 is not an integer"},
      {"\373\373\373\373\373\373\373%\202\202\202\202\202\202\356\356\356\356\202\202\202\200\202\205"s +
       R(9, '\202') + "1\n"s,
       "! value 1 (L) on line 1 is not an integer"},
      {"4,1,"s + R(37, 'M') + "\001\000\000\003"s, "! value 3 (Ntoss) on line 1 is not an integer"},
      {R(11, '0') + "73701\013"s + R(16, '0') + " "s + R(8, '0') + R(8, '\000'),
       "! value 3 (Ntoss) on line 1 is not an integer"},
      {"30\302"s + R(11, '\000') + "0\202\202\202\202\202\001\000\215\000\000"s + R(8, '\377') +
       "\000\377\377\377\000(\000\202\202~}}\201v\311z\202\202\202\202\002\377"s,
       "! value 1 (L) on line 1 is not an integer"},
      {R(55, '\000') + "/\000\000\000\000\000\000\0008\000\000\000\000\000\0006\000"s,
       "! value 1 (L) on line 1 is not an integer"},
      {"\013"s + R(99, '\n') + "\021"s, "! value 1 (L) on line 100 is not an integer"},
      {"2147483648"s, "! value 1 (L) on line 1 is outside the 32-bit integer range"},
      {"2147482147374824"s, "! value 1 (L) on line 1 is outside the 32-bit integer range"},
      {"4 2 1 1 1 "s + R(10, '9'), "! value 6 (Seed) on line 1 is outside the 32-bit integer range"},
      {"10"s + R(28, '5') + "45"s, "! value 1 (L) on line 1 is outside the 32-bit integer range"},
      {"1 2 1 6"s + R(124, '9') + "102"s, "! value 4 (Nsamp) on line 1 is outside the 32-bit integer range"},
      {"\304\307\323\315\317\323"s + R(121, '\307') + "\323\317"s, "! value 1 (L) on line 1 is too long"},
      {"6"s + R(91, '\377') + R(28, '\210') + R(10, '\377'), "! value 1 (L) on line 1 is too long"},
      {"6\377\377\377\377\3770\377\377!"s + R(55, '\377') + "\000\000\000\000\000\000\000\010"s + R(13, '\377') +
       "\372\377\377\377\377\377\377\377"s + R(14, '\210') + "\023\210\210\030"s + R(10, '\210') + R(9, '\377'),
       "! value 1 (L) on line 1 is too long"},
      {"1099\24199k92940186470294142302410"s + R(98, '\377') + "24\032"s, "! value 1 (L) on line 1 is too long"},
      {"\311\232\311\311\311\311\311\226"s + R(19, '\311') + R(61, '\377') + R(46, '\311') + "66"s,
       "! value 1 (L) on line 1 is too long"},
      {R(41, '\377') + "o\337"s + R(84, '\377') + "E"s + R(11, '\377') + "\177FL\002\377"s,
       "! value 1 (L) on line 1 is too long"},
      {"1\332"s + R(23, '\321') + R(13, '\310') + R(66, '\377') + "\375"s + R(13, '\377') + R(15, '\310') +
       "\377\377\377\377\310\310\310\310\310\310\274\274\274"s + R(8, '\321') + "\3157\316\317\3371\n"s,
       "! value 1 (L) on line 1 is too long"},
      {"\031\035\311\232"s + R(17, '\311') + R(8, '\377') + R(40, '\020') + R(26, '\377') + R(50, 'e') +
       R(18, '\377') + "\311\311\311\311"s + R(20, '\377') + R(10, '\020') + R(11, '\377') + R(31, '\311') +
       "\277"s + R(12, '\311') + "\325\31166"s,
       "! value 1 (L) on line 1 is too long"},
  };
  return all;
}

// Runs each row as it stands and checks three things: the bytes used, whether the line was
// accepted, and the text. Refusals get further checks on the form of the message, since that text
// can quote arbitrary input bytes.
TEST(ReaderCases, FuzzerFindsReadAsRecorded) {
  // The reader puts this in front of each reason. The rows leave it out, so a change of its
  // wording is made here once.
  const std::string prefix = "cannot read the parameter line: ";
  for (const Case& c : cases()) {
    // Attaches the input to any failure reported in this round of the loop; without it a failure
    // would not say which row it came from. PrintToString writes unprintable bytes as escapes,
    // which keeps the test log readable.
    SCOPED_TRACE(::testing::PrintToString(c.input));
    Outcome o = read_all(c.input);
    // Checked for refusals as well as for accepted lines. For example, "0-2" must use up all three
    // bytes although the minus already rules out an integer, and "\001 " must use up the blank
    // that ends the bad value. For an accepted line that ends without a separator, the reader
    // meets the end of the input, which adds nothing to the count.
    EXPECT_EQ(o.consumed, c.input.size()) << "the reader takes exactly the recorded bytes";
    // Accepted lines are finished inside this branch; what follows the continue applies to
    // refusals.
    if (c.expect[0] == '=') {
      // If the line was refused after all, the text holds the reader's reason, so the failure
      // explains itself. The check does not stop the test, and the remaining rows still run.
      EXPECT_TRUE(o.ok) << o.text;
      EXPECT_EQ(o.text, c.expect);
      continue;
    }
    // Unlike the EXPECT checks, this one leaves the test function when it fails, so the rows after
    // a wrongly accepted line are not run. The checks below make sense only for a reason, not for
    // a list of values.
    ASSERT_FALSE(o.ok) << o.text;
    const std::string reason = prefix + c.expect.substr(2);
    // Compares only as many characters as the row provides. A text shorter than that is returned
    // whole by substr and simply compares unequal.
    EXPECT_EQ(o.text.substr(0, reason.size()), reason);
    // What the message says beyond the recorded part. The minimum matters when the text is too
    // short: the check above lets the test go on, and substr throws if its start lies past the end
    // of the string. With the minimum the rest is then empty.
    const std::string rest = o.text.substr(std::min(reason.size(), o.text.size()));
    // A reason may stop where the row stops or go on with a colon, a blank and an opening quote.
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. Anything else, such as a longer number or an extra word, fails, which keeps the
    // recorded part from matching half of a different reason. The quoted part itself is not
    // compared.
    EXPECT_TRUE(rest.empty() || rest.rfind(": \"", 0) == 0) << o.text;
    // The message must be printable ASCII, from the blank (0x20) to the tilde (0x7e), whatever the
    // input held. Many refused rows contain bytes such as \001, \033-range controls or \377, and
    // none may reach the message raw, nor may a line end split it. Going through unsigned char
    // makes the range test independent of whether plain char is signed.
    for (unsigned char ch : o.text) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "a control character in " << o.text;
  }
}

// Completes the byte count of the first test. There the input stops where the reader should stop,
// so reading too far would go unnoticed; here more bytes are waiting, and each one taken in excess
// raises the count.
TEST(ReaderCases, WhatFollowsTheSeventhValueIsNeverRead) {
  for (const Case& c : cases()) {
    // Refused rows are left out because the added text would change their meaning. After "8",
    // which ends with q missing, the two nines would be read as the next values and "junk" would
    // be refused as the fourth.
    if (c.expect[0] != '=') continue;
    SCOPED_TRACE(::testing::PrintToString(c.input));
    // The seventh value ends at a separator or at the end of input; a line
    // end added after it is taken as that separator, and nothing beyond.
    Outcome o = read_all(c.input + "\n9,9 junk\n");
    // This covers acceptance too: the expected text starts with '=', which a refusal's message
    // does not.
    EXPECT_EQ(o.text, c.expect);
    // "4,2,1,5,1,4,1" has 13 bytes and ends in a digit, so the added line end is needed to close
    // the seventh value and 14 bytes are used. "63 2  2\n1  1 5 100\n" has 19 bytes and already
    // ends in a separator, so the count stays 19 and the added line end is left unread. Calling
    // back() needs a non-empty input, which holds because an accepted line contains seven values.
    EXPECT_EQ(o.consumed, c.input.size() + (is_separator(c.input.back()) ? 0 : 1));
  }
}

}  // namespace
}  // namespace cgpotts
