// The code operations against digit strings: a code of n quits is the string
// of its n digits, whose lexicographic order is depth-first order, a prefix
// is a container and a parent drops the last digit.
//
// Input: up to four codes, each one byte choosing how it relates to the
// code before it (unrelated, same but the last quit, a prefix or extension,
// equal), its length and digits, high bits for the row and column it is also
// built from, and one byte of junk for the bytes past its last used byte.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "tessary/qc.h"

namespace {

struct Case {
  std::string digits;
  uint32_t high_i;  // ignored bits above the code's level
  uint32_t high_j;
  uint8_t junk;
};

std::string RandomDigits(FuzzInput& in, int length) {
  std::string digits;
  uint8_t bits = 0;
  for (int k = 0; k < length; ++k) {
    if (k % 4 == 0) bits = in.U8();
    digits += static_cast<char>('0' + ((bits >> (2 * (k % 4))) & 3));
  }
  return digits;
}

Case ReadCase(FuzzInput& in, const std::string& previous) {
  const uint8_t how = in.U8();
  const int length = in.U8() % 33;
  std::string digits = RandomDigits(in, length);
  switch (how % 4) {
    case 1:  // differs from the previous code at most in its last quit
      if (!previous.empty()) {
        digits = previous;
        digits.back() = static_cast<char>('0' + (how >> 2) % 4);
      }
      break;
    case 2:  // a prefix or an extension of the previous code
      digits = previous.substr(0, std::min<std::size_t>(previous.size(), length)) +
               (length > static_cast<int>(previous.size()) ? digits.substr(previous.size()) : "");
      break;
    case 3:
      digits = previous;
      break;
    default:
      break;
  }
  Case c{digits, in.U32(), in.U32(), in.U8()};
  return c;
}

// Row and column of the cell at the digits' own level.
void DigitsToIJ(const std::string& digits, uint32_t& i, uint32_t& j) {
  i = 0;
  j = 0;
  for (char d : digits) {
    const uint32_t quit = static_cast<uint32_t>(d - '0');
    i = (i << 1) | (quit >> 1);
    j = (j << 1) | (quit & 1);
  }
}

uint32_t HighBits(uint32_t noise, std::size_t level) {
  return level >= 32 ? 0 : noise & ~((uint32_t{1} << level) - 1);
}

std::string Text(const QuadCode& qc) {
  std::ostringstream out;
  out << qc;
  return out.str();
}

// The code from its digits through Init, after filling all eight bytes with
// junk that no operation may read.
QuadCode FromText(const Case& c) {
  QuadCode qc;
  std::memset(qc.qca, c.junk, sizeof qc.qca);
  qc.Init(c.digits.c_str());
  return qc;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

bool SameButLast(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && a != b &&
         a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
}

// One code on its own: construction both ways, quits, text, ToIJ, parent.
void CheckCode(const Case& c) {
  const std::size_t n = c.digits.size();
  const QuadCode qc = FromText(c);
  FUZZ_CHECK(qc.nquits == static_cast<int16_t>(n));
  FUZZ_CHECK(Text(qc) == c.digits);
  for (std::size_t k = 0; k < n; ++k)
    FUZZ_CHECK(qc.GetQuit(static_cast<int16_t>(k)) == c.digits[k] - '0');
  // Places after the last quit of its byte read 0; quits outside the bytes too.
  for (std::size_t k = n; k % 4 != 0; ++k) FUZZ_CHECK(qc.GetQuit(static_cast<int16_t>(k)) == 0);
  for (int16_t outside : {-32768, -1, 32, 33, 32767}) FUZZ_CHECK(qc.GetQuit(outside) == 0);

  uint32_t i = 0, j = 0;
  DigitsToIJ(c.digits, i, j);
  const QuadCode from_ij(static_cast<int32_t>(i | HighBits(c.high_i, n)),
                         static_cast<int32_t>(j | HighBits(c.high_j, n)), static_cast<int16_t>(n));
  FUZZ_CHECK(from_ij.nquits == qc.nquits);
  FUZZ_CHECK(from_ij.Compare(qc) == 0);
  FUZZ_CHECK(Text(from_ij) == c.digits);

  int32_t back_i = -1, back_j = -1;
  int16_t back_nq = -1;
  qc.ToIJ(back_i, back_j, back_nq);
  FUZZ_CHECK(back_nq == static_cast<int16_t>(n));
  FUZZ_CHECK(static_cast<uint32_t>(back_i) == i && static_cast<uint32_t>(back_j) == j);
  const QuadCode round_trip(back_i, back_j, back_nq);
  FUZZ_CHECK(round_trip == qc);

  QuadCode parent = qc;
  parent.MakeParent();
  const std::string parent_digits = n == 0 ? "" : c.digits.substr(0, n - 1);
  FUZZ_CHECK(Text(parent) == parent_digits);
  FUZZ_CHECK(parent == QuadCode(parent_digits.c_str()));
  FUZZ_CHECK(parent.Contains(qc) == 1);

  // SetQuit of a digit changes that quit alone.
  if (n > 0) {
    const int16_t k = static_cast<int16_t>(c.junk % n);
    const int16_t v = static_cast<int16_t>((c.junk >> 5) % 4);
    QuadCode changed = qc;
    changed.SetQuit(k, v);
    std::string changed_digits = c.digits;
    changed_digits[k] = static_cast<char>('0' + v);
    FUZZ_CHECK(Text(changed) == changed_digits);
  }
  FUZZ_CHECK(qc.Sibling(nullptr) == 0);
}

// Two codes: order, relations, sibling and containment.
void CheckPair(const Case& ca, const Case& cb) {
  const QuadCode a = FromText(ca);
  const QuadCode b = FromText(cb);
  const int expected = Sign(ca.digits.compare(cb.digits));
  FUZZ_CHECK(a.Compare(b) == expected);
  FUZZ_CHECK(b.Compare(a) == -expected);
  FUZZ_CHECK((a < b) == (expected < 0));
  FUZZ_CHECK((a > b) == (expected > 0));
  FUZZ_CHECK((a <= b) == (expected <= 0));
  FUZZ_CHECK((a >= b) == (expected >= 0));
  FUZZ_CHECK((a == b) == (expected == 0));
  FUZZ_CHECK((a != b) == (expected != 0));
  FUZZ_CHECK(a.Sibling(&b) == (SameButLast(ca.digits, cb.digits) ? 1 : 0));
  const bool prefix = cb.digits.compare(0, ca.digits.size(), ca.digits) == 0 &&
                      ca.digits.size() <= cb.digits.size();
  FUZZ_CHECK(a.Contains(b) == (prefix ? 1 : 0));
  // The copy takes every byte and the count.
  QuadCode copy;
  copy = a;
  FUZZ_CHECK(std::memcmp(copy.qca, a.qca, sizeof a.qca) == 0 && copy.nquits == a.nquits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::vector<Case> cases;
  std::string previous;
  for (int k = 0; k < 4 && (k == 0 || !in.AtEnd()); ++k) {
    cases.push_back(ReadCase(in, previous));
    previous = cases.back().digits;
  }
  for (const Case& c : cases) CheckCode(c);
  for (const Case& a : cases) {
    for (const Case& b : cases) CheckPair(a, b);
  }
  // Lengths outside 0-32 are cut to the code's limits.
  const Case& first = cases.front();
  const int16_t wild = static_cast<int16_t>(first.high_i >> 16);
  const QuadCode cut(static_cast<int32_t>(first.high_i), static_cast<int32_t>(first.high_j), wild);
  FUZZ_CHECK(cut.nquits == (wild < 0 ? 0 : wild > 32 ? 32 : wild));
  return 0;
}
