/*
 * Compares each character cell of a frame with the dots last sent for it and returns cursor moves
 * and glyphs for the cells that differ. The sent dots are remembered while the output is being
 * built, so the caller has to write out each returned string, in order, or later updates will skip
 * cells the terminal never received.
 */
#include "braille_painter.h"

namespace tessary::graphics {
namespace {

// Braille dot bit for each pixel of a cell, indexed [y][x].
constexpr int kDotBit[BraillePainter::kCellHeight][BraillePainter::kCellWidth] = {
    {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

void AppendGlyph(int dots, std::string& out) {
  if (dots == 0) {
    out += ' ';
    return;
  }
  // U+2800 + dots in UTF-8.
  int code = 0x2800 + dots;
  // All eight dots, 0xFF, give code 0x28FF and the bytes E2 A3 BF.
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

void AppendMoveTo(int column, int row, std::string& out) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

BraillePainter::BraillePainter(int columns, int rows)
    : columns_(columns), rows_(rows), shown_(static_cast<std::size_t>(columns) * rows, 0) {}

int BraillePainter::CellDots(const FrameBuffer& screen, int column, int row) {
  int dots = 0;
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x)
      if (screen.Pixel(column * kCellWidth + x, row * kCellHeight + y) != 0) dots |= kDotBit[y][x];
  return dots;
}

std::string BraillePainter::Update(const FrameBuffer& screen) {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    bool in_run = false;  // the cursor already stands on this cell
    for (int column = 0; column < columns_; ++column) {
      int& shown = shown_[static_cast<std::size_t>(row) * columns_ + column];
      int dots = CellDots(screen, column, row);
      if (dots == shown) {
        // Nothing is written for an unchanged cell, so the cursor stays behind and the next
        // changed cell needs its own move.
        in_run = false;
        continue;
      }
      if (!in_run) AppendMoveTo(column, row, out);
      AppendGlyph(dots, out);
      shown = dots;
      in_run = true;
    }
  }
  return out;
}

}  // namespace tessary::graphics
