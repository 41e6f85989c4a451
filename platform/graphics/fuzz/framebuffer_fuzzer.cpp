// The graphics frame buffer under arbitrary drawing: modes of any small size
// and colour count, coordinates anywhere in the int range.
//
// Checks after each call: no pixel above the largest colour; a bar fills
// exactly the on-screen part of its rectangle and leaves the rest alone; a
// line changes only pixels within one pixel of the ideal segment and, in
// copy mode, sets its end points that lie on the screen; a line or outline
// drawn twice in exclusive-or mode gives the screen back where the colour
// numbers are closed under exclusive-or (a colour count that is a power of
// two, as every real mode has). The braille painter then turns the screen
// into text without complaint.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "braille_painter.h"
#include "framebuffer.h"
#include "fuzz_input.h"

using tessary::graphics::BraillePainter;
using tessary::graphics::FrameBuffer;
using tessary::graphics::WriteMode;

namespace {

// Coordinates mostly near the screen, sometimes anywhere.
int Coordinate(FuzzInput& in) {
  const uint8_t kind = in.U8();
  if (kind < 200) return static_cast<int>(in.U8()) - 64;
  return static_cast<int>(in.U32());
}

bool XorIsReversible(const FrameBuffer& fb) { return (fb.MaxColor() & (fb.MaxColor() + 1)) == 0; }

void CheckColours(const FrameBuffer& fb) {
  for (uint8_t pixel : fb.Pixels()) FUZZ_CHECK(pixel <= fb.MaxColor());
}

// Distance from pixel (x, y) to the segment from (x1, y1) to (x2, y2).
double DistanceToSegment(double x, double y, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double length2 = dx * dx + dy * dy;
  double t = length2 == 0 ? 0 : ((x - x1) * dx + (y - y1) * dy) / length2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

void CheckBar(FrameBuffer& fb, int x1, int y1, int x2, int y2, int color) {
  const std::vector<uint8_t> before = fb.Pixels();
  fb.Bar(x1, y1, x2, y2, color);
  const int fill = fb.ReduceColor(color);
  for (int y = 0; y < fb.Height(); ++y) {
    for (int x = 0; x < fb.Width(); ++x) {
      const bool inside = x >= std::min(x1, x2) && x <= std::max(x1, x2) && y >= std::min(y1, y2) &&
                          y <= std::max(y1, y2);
      const int old = before[static_cast<size_t>(y) * fb.Width() + x];
      FUZZ_CHECK(fb.Pixel(x, y) == (inside ? fill : old));
    }
  }
}

void CheckLine(FrameBuffer& fb, int x1, int y1, int x2, int y2, int color, WriteMode mode) {
  const std::vector<uint8_t> before = fb.Pixels();
  fb.Line(x1, y1, x2, y2, color, mode);
  for (int y = 0; y < fb.Height(); ++y) {
    for (int x = 0; x < fb.Width(); ++x) {
      if (fb.Pixel(x, y) == before[static_cast<size_t>(y) * fb.Width() + x]) continue;
      FUZZ_CHECK(DistanceToSegment(x, y, x1, y1, x2, y2) <= 1.0);
    }
  }
  if (mode == WriteMode::kCopy) {
    const int ink = fb.ReduceColor(color);
    for (auto [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
      if (x >= 0 && y >= 0 && x < fb.Width() && y < fb.Height()) FUZZ_CHECK(fb.Pixel(x, y) == ink);
    }
  } else if (XorIsReversible(fb)) {
    fb.Line(x1, y1, x2, y2, color, mode);
    FUZZ_CHECK(fb.Pixels() == before);
    fb.Line(x1, y1, x2, y2, color, mode);  // leave it drawn for what follows
  }
}

void CheckOutline(FrameBuffer& fb, int x1, int y1, int x2, int y2, int color) {
  const std::vector<uint8_t> before = fb.Pixels();
  fb.Rectangle(x1, y1, x2, y2, color, WriteMode::kXor);
  fb.Rectangle(x1, y1, x2, y2, color, WriteMode::kXor);
  if (XorIsReversible(fb)) FUZZ_CHECK(fb.Pixels() == before);
  fb.Rectangle(x1, y1, x2, y2, color, WriteMode::kCopy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int width = 1 + in.U8() % 48, height = 1 + in.U8() % 48;
  const int max_color = 1 + in.U8() % 15;
  FrameBuffer fb(width, height, max_color);
  for (int calls = 0; calls < 24 && !in.AtEnd(); ++calls) {
    const uint8_t call = in.U8() % 4;
    const int color = static_cast<int>(in.U16()) - 32768;
    const int x1 = Coordinate(in), y1 = Coordinate(in), x2 = Coordinate(in), y2 = Coordinate(in);
    switch (call) {
      case 0:
        CheckBar(fb, x1, y1, x2, y2, color);
        break;
      case 1:
        CheckLine(fb, x1, y1, x2, y2, color, WriteMode::kCopy);
        break;
      case 2:
        CheckLine(fb, x1, y1, x2, y2, color, WriteMode::kXor);
        break;
      default:
        CheckOutline(fb, x1, y1, x2, y2, color);
        break;
    }
    CheckColours(fb);
  }
  BraillePainter painter((width + 1) / 2, (height + 3) / 4);
  painter.Update(fb);
  return 0;
}
