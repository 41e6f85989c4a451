#ifndef TESSARY_GRAPHICS_BRAILLE_PAINTER_H_
#define TESSARY_GRAPHICS_BRAILLE_PAINTER_H_
// Turns a monochrome frame buffer into braille characters, 2 x 4 pixels per
// character cell, and works out the terminal output that brings a screen
// showing the previous frame up to date. Pure: returns bytes, writes nothing.
#include <string>
#include <vector>

#include "framebuffer.h"

namespace tessary::graphics {

class BraillePainter {
 public:
  // Pixels per character cell: one braille dot each.
  static constexpr int kCellWidth = 2, kCellHeight = 4;

  // A terminal of columns x rows cells, blank to begin with.
  BraillePainter(int columns, int rows);
  // Output that rewrites only the cells that differ from what was drawn last.
  std::string Update(const FrameBuffer& screen);
  // The dots of one cell, bit k set for braille dot k+1 (0 for blank).
  static int CellDots(const FrameBuffer& screen, int column, int row);

 private:
  int columns_, rows_;
  std::vector<int> shown_;  // dots per cell as the terminal shows them
};

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_BRAILLE_PAINTER_H_
