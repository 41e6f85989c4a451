/*
 * Packs a code's quits four to a byte, the first in the top two bits, so that comparing bytes
 * compares quits in order. nquits says how many places count. Compare and Sibling test whole bytes
 * and need the unused places of the last one to be zero, which the constructors, Init and
 * MakeParent see to. Cells go in by row and column through a constructor and come out through
 * ToIJ, while the stream operators use one digit a quit.
 */
#include "tessary/qc.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "tessary/cell_code.h"

const int16_t QCshifts[4] = {6, 4, 2, 0};
const int16_t QCmasks[4] = {0xC0, 0x30, 0x0C, 0x03};
const int16_t QCimasks[4] = {0x3F, 0xCF, 0xF3, 0xFC};
const int16_t bitmasks[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

namespace {

int16_t CutToQuitRange(int32_t n) {
  if (n < 0) return 0;
  if (n > QuadCode::kMaxQuits) return QuadCode::kMaxQuits;
  return static_cast<int16_t>(n);
}

// Bytes that hold n quits; one for the empty code, as the layout clears it.
int UsedBytes(int n) { return n > 0 ? (n - 1) / 4 + 1 : 1; }

constexpr int kBytes = sizeof QuadCode::qca;

bool InsideBytes(int16_t quit) { return quit >= 0 && quit < QuadCode::kMaxQuits; }

// The quits of the cell at row i, column j of level n as one base-four
// number: the low n bits of i and j interleaved, row bit first.
uint64_t InterleavedQuits(int32_t i, int32_t j, int n) {
  // Shifting a 32-bit value by 32 is undefined, hence the case of its own.
  const uint32_t mask = n >= 32 ? ~uint32_t{0} : (uint32_t{1} << n) - 1;
  // Row 2 and column 1 at n = 2 give 8 | 1 = 9, the quits 2 and 1.
  return tessary::CellCode::Spread(static_cast<uint32_t>(i) & mask) << 1 |
         tessary::CellCode::Spread(static_cast<uint32_t>(j) & mask);
}

}  // namespace

void QuadCode::FreeMem() { nquits = 0; }

// A null pointer counts as empty text, and characters past kMaxQuits are cut off. Digits are not
// checked, so the caller must pass 0 to 3 only: a larger value would run into the bits of other
// quits.
void QuadCode::Init(const char* chqc) {
  const size_t length = chqc == nullptr ? 0 : std::strlen(chqc);
  const int n = length > static_cast<size_t>(kMaxQuits) ? kMaxQuits : static_cast<int>(length);
  nquits = 0;
  std::memset(qca, 0, UsedBytes(n));
  for (int k = 0; k < n; ++k) {
    const uint32_t digit = static_cast<uint32_t>(static_cast<int8_t>(chqc[k]) - 48);
    qca[k / 4] |= static_cast<uint8_t>(digit << QCshifts[k % 4]);
  }
  nquits = static_cast<int16_t>(n);
}

QuadCode::QuadCode() : nquits(0) { std::memset(qca, 0, sizeof qca); }

QuadCode::QuadCode(int32_t i, int32_t j, int16_t nq) : nquits(CutToQuitRange(nq)) {
  // The quits top-aligned in 64 bits, stored most significant byte first:
  // quit 0 lands in the top bit pair of qca[0], and every place after the
  // last quit (the bytes beyond the used ones too) comes out 0.
  const uint64_t quits = nquits == 0 ? 0 : InterleavedQuits(i, j, nquits) << (64 - 2 * nquits);
  for (int k = 0; k < kBytes; ++k) qca[k] = static_cast<uint8_t>(quits >> (56 - 8 * k));
}

QuadCode::QuadCode(const char* chqc) {
  std::memset(qca, 0, sizeof qca);
  Init(chqc);
}

int16_t QuadCode::GetQuit(int16_t quit) const {
  if (!InsideBytes(quit)) return 0;
  return static_cast<int16_t>((qca[quit / 4] & QCmasks[quit % 4]) >> QCshifts[quit % 4]);
}

// Leaves nquits as it is; val must be 0 to 3, as it is not masked before it is shifted in.
void QuadCode::SetQuit(int16_t quit, int16_t val) {
  if (!InsideBytes(quit)) return;
  uint8_t& byte = qca[quit / 4];
  byte &= static_cast<uint8_t>(0xFF - QCmasks[quit % 4]);
  byte |= static_cast<uint8_t>(static_cast<uint32_t>(val) << QCshifts[quit % 4]);
}

void QuadCode::ToIJ(int32_t& i, int32_t& j, int16_t& nq) const {
  nq = 0;
  i = 0;
  j = 0;
  if (nquits < 1) return;
  nq = nquits;
  uint32_t ui = 0;
  uint32_t uj = 0;
  for (int k = nquits - 1; k >= 0; --k) {
    // The last quit holds the lowest bits: quits 2 and 1 give row 2, column 1.
    const int b = nquits - 1 - k;
    const uint32_t v = static_cast<uint32_t>(GetQuit(static_cast<int16_t>(k)));
    ui |= (v >> 1) << b;
    uj |= (v & 1) << b;
  }
  i = static_cast<int32_t>(ui);
  j = static_cast<int32_t>(uj);
}

int16_t QuadCode::Compare(const QuadCode& qc) const {
  if (nquits == 0) return qc.nquits == 0 ? 0 : -1;
  if (qc.nquits == 0) return 1;
  const int last = LastByte() < qc.LastByte() ? LastByte() : qc.LastByte();
  for (int k = 0; k <= last; ++k) {
    if (qca[k] != qc.qca[k]) return qca[k] < qc.qca[k] ? -1 : 1;
  }
  if (nquits == qc.nquits) return 0;
  // With the shared bytes equal the longer code comes second, so a cell precedes its descendants:
  // 1 and 10 are both byte 0x40.
  return nquits > qc.nquits ? 1 : -1;
}

int16_t QuadCode::Sibling(const QuadCode* qc) const {
  if (qc == nullptr || qc->nquits != nquits || nquits == 0) return 0;
  const int last = LastByte();
  for (int k = 0; k < last; ++k) {
    if (qca[k] != qc->qca[k]) return 0;
  }
  if (qca[last] == qc->qca[last]) return 0;
  // Only the last quit may differ: 12 and 13 are 0x60 and 0x70, and both give 0x40 under the mask
  // 0xCF.
  const int16_t keep = QCimasks[(nquits - 1) % 4];
  return (qca[last] & keep) == (qc->qca[last] & keep) ? 1 : 0;
}

int16_t QuadCode::Contains(const QuadCode& qc) const {
  if (nquits > qc.nquits) return 0;
  if (nquits == 0) return 1;
  const int last = LastByte();
  for (int k = 0; k <= last; ++k) {
    if (qca[k] == qc.qca[k]) continue;
    // A difference in an earlier byte lies within this code's own quits; in the last byte it may
    // lie after them, so the pairs are compared one by one. Code 1 (0x40) contains 13 (0x70), as
    // the top pairs agree.
    if (k != last) return 0;
    for (int p = (nquits - 1) % 4; p >= 0; --p) {
      if ((qca[k] & QCmasks[p]) != (qc.qca[k] & QCmasks[p])) return 0;
    }
    return 1;
  }
  return 1;
}

void QuadCode::MakeParent() {
  if (nquits == 0) return;
  --nquits;
  // nquits, already lowered, is now the index of the dropped quit; clearing that place keeps the
  // zeros that Compare counts on.
  qca[nquits / 4] &= static_cast<uint8_t>(QCimasks[nquits % 4]);
}

QuadCode& QuadCode::operator=(const QuadCode& qc) {
  std::memcpy(qca, qc.qca, sizeof qca);
  nquits = qc.nquits;
  return *this;
}

int16_t QuadCode::operator<(const QuadCode& qc) const { return Compare(qc) < 0; }
int16_t QuadCode::operator>(const QuadCode& qc) const { return Compare(qc) > 0; }
int16_t QuadCode::operator<=(const QuadCode& qc) const { return Compare(qc) <= 0; }
int16_t QuadCode::operator>=(const QuadCode& qc) const { return Compare(qc) >= 0; }
int16_t QuadCode::operator==(const QuadCode& qc) const { return Compare(qc) == 0; }
int16_t QuadCode::operator!=(const QuadCode& qc) const { return Compare(qc) != 0; }

QCNode::QCNode() : QuadCode(), next(nullptr) {}

QCNode::QCNode(int32_t i, int32_t j, int16_t nq) : QuadCode(i, j, nq), next(nullptr) {}

std::ostream& operator<<(std::ostream& stream, const QuadCode& qc) {
  for (int16_t k = 0; k < qc.nquits; ++k) stream.put(static_cast<char>('0' + qc.GetQuit(k)));
  return stream;
}

namespace {

bool IsQuitText(const std::string& word) {
  if (word.empty() || word.size() > static_cast<size_t>(QuadCode::kMaxQuits)) return false;
  for (char c : word) {
    if (c < '0' || c > '3') return false;
  }
  return true;
}

}  // namespace

std::istream& operator>>(std::istream& stream, QuadCode& qc) {
  // Emptied first, so that a failed read leaves the empty code and not the old one.
  qc.FreeMem();
  std::string word;
  if (!(stream >> word)) return stream;
  if (!IsQuitText(word)) {
    stream.setstate(std::ios::failbit);
    return stream;
  }
  qc.Init(word.c_str());
  return stream;
}
