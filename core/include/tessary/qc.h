// QuadCode: one cell of the recursive four-way subdivision (quadtree) of a
// square grid, as a fixed-size value.
//
// A code holds up to 32 base-four digits ("quits"), one per level, from the
// whole grid (quit 0) down to the cell (quit nquits - 1). Quit k lives in
// byte qca[k / 4] at place p = k % 4, in the bit pair QCmasks[p]:
//
//   place      0     1     2     3
//   bits      7-6   5-4   3-2   1-0
//   shift      6     4     2     0
//
// so the earliest quit of a byte sits in its most significant bits and
// unsigned byte order equals quit order. The quits 2, 1, 3 are stored as
// qca[0] = 0x9C with nquits = 3.
//
// For the cell at row i, column j of level n (both counted at that level),
// quit k = 2 * bit(n-1-k of i) + bit(n-1-k of j): 0 top-left, 1 top-right,
// 2 bottom-left, 3 bottom-right when rows grow downward.
//
// Invariants:
//  - 0 <= nquits <= 32.
//  - In the last used byte (index (nquits - 1) / 4) the places after the last
//    quit hold 0. Compare and Sibling compare whole bytes and rely on this.
//  - Bytes after the last used byte carry no meaning and are not cleared.
//
// Order: codes compare as quit sequences, a prefix before its extensions, so
// a cell precedes the cells inside it, which precede its next sibling
// (depth-first order of the quadtree).
//
// Out-of-range arguments are cut to the code's limits rather than reaching
// memory outside qca; each operation below says how.
#ifndef TESSARY_CORE_QC_H_
#define TESSARY_CORE_QC_H_

#include <cstdint>
#include <iosfwd>

extern const int16_t QCshifts[4];
extern const int16_t QCmasks[4];
extern const int16_t QCimasks[4];
extern const int16_t bitmasks[8];

class QuadCode {
 public:
  static constexpr int16_t kMaxQuits = 32;

  uint8_t qca[8];
  int16_t nquits;

  // Empties the code (nquits = 0); the bytes stay as they are. O(1).
  void FreeMem();

  // Sets the code from its text form, one character per quit, top level
  // first. Each character contributes (c - '0') shifted into its place and
  // cut to eight bits, so characters other than 0-3 are not rejected: "0004"
  // gives 0010. A text longer than 32 characters is cut to its first 32;
  // a null text is the empty text. O(length).
  void Init(const char* chqc);

  // The empty code, with all bytes cleared.
  QuadCode();

  // The cell at row i, column j of level nq; bits of i and j at or above nq
  // are ignored. nq below 0 gives the empty code, above 32 is cut to 32.
  // O(nq).
  QuadCode(int32_t i, int32_t j, int16_t nq);

  // The code read from text as by Init.
  explicit QuadCode(const char* chqc);

  // Quit number `quit` (0-3). Places after the last quit of the last used
  // byte read 0. A quit outside the eight bytes (below 0 or above 31) reads
  // 0. O(1).
  int16_t GetQuit(int16_t quit) const;

  // Stores val into place `quit`, cut to eight bits (only 0-3 leave the
  // neighbouring quits alone); nquits is unchanged. Ignored for a quit
  // outside the eight bytes. O(1).
  void SetQuit(int16_t quit, int16_t val);

  // Inverse of the (i, j, nq) constructor: row and column at the code's own
  // level (0 .. 2^nq - 1; bit 31 set for 32-quit codes gives negative values)
  // and the quit count. The empty code gives 0, 0, 0. O(nquits).
  void ToIJ(int32_t& i, int32_t& j, int16_t& nq) const;

  // -1, 0 or 1 in depth-first order. Reads no further than the shorter
  // code's last used byte. O(nquits / 4).
  int16_t Compare(const QuadCode& qc) const;

  // 1 when qc is another child of the same parent (same nonzero length,
  // different code, equal but for the last quit); 0 otherwise, also for a
  // null qc. O(nquits / 4).
  int16_t Sibling(const QuadCode* qc) const;

  // 1 when this code's quits are the first quits of qc: this cell is qc's
  // cell or one of its ancestors. The empty code contains every code.
  // O(nquits / 4).
  int16_t Contains(const QuadCode& qc) const;

  // Drops the last quit, clearing its place. The empty code stays empty.
  // O(1).
  void MakeParent();

  // Copies all eight bytes and nquits.
  QuadCode& operator=(const QuadCode& qc);
  QuadCode(const QuadCode& qc) = default;

  // Relations in Compare order; each gives 1 or 0.
  int16_t operator<(const QuadCode& qc) const;
  int16_t operator>(const QuadCode& qc) const;
  int16_t operator<=(const QuadCode& qc) const;
  int16_t operator>=(const QuadCode& qc) const;
  int16_t operator==(const QuadCode& qc) const;
  int16_t operator!=(const QuadCode& qc) const;

 private:
  int16_t LastByte() const { return static_cast<int16_t>((nquits - 1) / 4); }
};

// A code with the link to the following node of a region's list.
class QCNode : public QuadCode {
 public:
  QCNode* next;

  // The empty code, unlinked.
  QCNode();
  // The cell as QuadCode(i, j, nq), unlinked.
  QCNode(int32_t i, int32_t j, int16_t nq);
};

// Writes the text form: one digit 0-3 per quit, top level first, nothing
// else. The empty code writes nothing.
std::ostream& operator<<(std::ostream& stream, const QuadCode& qc);

// Reads one whitespace-delimited word into qc. A word of 1 to 32 digits 0-3
// gives its code; anything else (a longer word, another character, the end
// of the input) sets the stream's failbit and leaves qc empty. The whole
// word is consumed either way.
std::istream& operator>>(std::istream& stream, QuadCode& qc);

#endif  // TESSARY_CORE_QC_H_
