/*
 * Turns a byte stream into a grid of code points, from which single braille dots can be read. Feed
 * sorts the bytes into text, which Put stores at the cursor, and escape sequences, which Apply
 * carries out. Unfinished sequences and characters are kept in members, so output may be split
 * between calls at any byte.
 */
#include "terminal_screen.h"

#include <cstdlib>

namespace tessary::test_support {
namespace {

constexpr uint32_t kBlank = ' ';
constexpr uint32_t kBrailleBlank = 0x2800, kBrailleLast = 0x28FF;
constexpr char kEscape = '\x1b';
// The bit of each dot of a braille character as Unicode numbers them,
// indexed [y][x].
constexpr int kDotBit[TerminalScreen::kDotsDown][TerminalScreen::kDotsAcross] = {
    {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

bool EndsSequence(char c) { return c >= '@' && c <= '~'; }

}  // namespace

TerminalScreen::TerminalScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns) * rows, kBlank) {}

void TerminalScreen::Clear() { cells_.assign(cells_.size(), kBlank); }

void TerminalScreen::Put(uint32_t code_point) {
  // There is no wrapping: past the right edge characters are dropped while the column still
  // advances.
  if (row_ < rows_ && column_ < columns_)
    cells_[static_cast<std::size_t>(row_) * columns_ + column_] = code_point;
  ++column_;
}

void TerminalScreen::Apply(const std::string& sequence) {
  // sequence is what follows ESC [, final byte included.
  const char final_byte = sequence.back();
  const std::string parameters = sequence.substr(0, sequence.size() - 1);
  if (final_byte == 'H') {
    const std::size_t semicolon = parameters.find(';');
    // Positions count from 1 in the sequence and from 0 here: "3;5H" gives row 2, column 4, and a
    // bare "H" the top left corner.
    row_ = parameters.empty() ? 0 : std::atoi(parameters.c_str()) - 1;
    column_ =
        semicolon == std::string::npos ? 0 : std::atoi(parameters.c_str() + semicolon + 1) - 1;
  } else if (final_byte == 'J' && parameters == "2") {
    Clear();
  } else if ((final_byte == 'h' || final_byte == 'l') && parameters == "?1049") {
    Clear();
  }
}

void TerminalScreen::Feed(const std::string& bytes) {
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (!pending_.empty()) {
      pending_ += c;
      if (pending_.size() == 2 && c != '[')
        pending_.clear();  // not a CSI: dropped
      else if (pending_.size() > 2 && EndsSequence(c)) {
        Apply(pending_.substr(2));
        pending_.clear();
      }
    } else if (c == kEscape) {
      pending_ = c;
    } else if (continuation_bytes_ > 0 && (byte & 0xC0) == 0x80) {
      // Each continuation byte adds six bits: E2 A1 87 gives 0x2, 0xA1, then 0x2847.
      partial_ = (partial_ << 6) | (byte & 0x3F);
      if (--continuation_bytes_ == 0) Put(partial_);
    } else if ((byte & 0xF0) == 0xE0) {
      partial_ = byte & 0x0F;
      continuation_bytes_ = 2;
    } else if ((byte & 0xE0) == 0xC0) {
      partial_ = byte & 0x1F;
      continuation_bytes_ = 1;
    } else if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      ++row_;
    } else if (byte >= ' ' && byte < 0x7F) {
      Put(byte);
    }
  }
}

bool TerminalScreen::Dot(int x, int y) const {
  if (x < 0 || y < 0 || x >= DotsAcross() || y >= DotsDown()) return false;
  // Dot (3, 6) lies in column 1, row 1 of the cells, at kDotBit[2][1], which is 0x20. A cell
  // holding other text has no dots.
  const uint32_t cell =
      cells_[static_cast<std::size_t>(y / kDotsDown) * columns_ + x / kDotsAcross];
  if (cell < kBrailleBlank || cell > kBrailleLast) return false;
  return ((cell - kBrailleBlank) & kDotBit[y % kDotsDown][x % kDotsAcross]) != 0;
}

}  // namespace tessary::test_support
