#pragma once
#include <cstdint>

namespace tessary::graphics {

// Red, green and blue of colour number 0-15 of the standard 16-colour palette.
uint32_t PaletteRgb(int color);

// Colour of a pixel as a driver with max_color shows it: the 16-colour
// palette, or black and white for a monochrome mode.
inline uint32_t ShownRgb(int color, int max_color) {
  if (max_color == 1) return color ? 0xFFFFFFu : 0u;
  return PaletteRgb(color);
}

}  // namespace tessary::graphics
