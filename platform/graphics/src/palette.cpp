/*
 * Looks up a colour number in a fixed RGB table; masking with WHITE keeps the index within the
 * table.
 */
#include "palette.h"

#include "tessary/graphics.h"

namespace tessary::graphics {

uint32_t PaletteRgb(int color) {
  static constexpr uint32_t kPalette[WHITE + 1] = {
      kRgbBlack, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555,  0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, kRgbWhite};
  return kPalette[color & WHITE];
}

}  // namespace tessary::graphics
