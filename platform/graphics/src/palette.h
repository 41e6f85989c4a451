#ifndef TESSARY_GRAPHICS_PALETTE_H_
#define TESSARY_GRAPHICS_PALETTE_H_
#include <cstdint>

namespace tessary::graphics {

// The largest colour of a two-colour mode, such as the terminal's.
constexpr int kMonochromeMaxColor = 1;
constexpr uint32_t kRgbBlack = 0x000000, kRgbWhite = 0xFFFFFF;

// Red, green and blue of colour number 0-15 of the standard 16-colour palette.
uint32_t PaletteRgb(int color);

// Colour of a pixel as a driver with max_color shows it: the 16-colour
// palette, or black and white for a monochrome mode.
inline uint32_t ShownRgb(int color, int max_color) {
  if (max_color == kMonochromeMaxColor) return color ? kRgbWhite : kRgbBlack;
  return PaletteRgb(color);
}

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_PALETTE_H_
