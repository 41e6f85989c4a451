#include "framebuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace tessary::graphics {

FrameBuffer::FrameBuffer(int width, int height, int max_color)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      max_color_(std::clamp(max_color, 1, 255)),
      pixels_(static_cast<std::size_t>(width_) * height_, 0) {}

int FrameBuffer::Pixel(int x, int y) const {
  if (!Inside(x, y)) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void FrameBuffer::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  ++version_;
}

int FrameBuffer::ReduceColor(int color) const {
  int count = max_color_ + 1;
  return ((color % count) + count) % count;
}

void FrameBuffer::Plot(int x, int y, int color, WriteMode mode) {
  if (!Inside(x, y)) return;
  uint8_t& pixel = pixels_[static_cast<std::size_t>(y) * width_ + x];
  int value = mode == WriteMode::kXor ? (pixel ^ ReduceColor(color)) : ReduceColor(color);
  pixel = static_cast<uint8_t>(ReduceColor(value));
  ++version_;
}

// End points far beyond the screen are moved along the line to a frame a
// little outside it, so the walk stays short. Lines within the frame, such as
// everything the programs draw, are walked exactly as given.
void FrameBuffer::ShortenFarLine(int& x1, int& y1, int& x2, int& y2) const {
  const double low = -kFarMargin;
  const double high_x = width_ + kFarMargin, high_y = height_ + kFarMargin;
  auto far = [&](int x, int y) { return x < low || y < low || x > high_x || y > high_y; };
  if (!far(x1, y1) && !far(x2, y2)) return;
  // Liang-Barsky: the part of the line inside the frame.
  double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  double enter = 0.0, leave = 1.0;
  auto clip = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    double t = q / p;
    if (p < 0.0)
      enter = std::max(enter, t);
    else
      leave = std::min(leave, t);
    return enter <= leave;
  };
  if (!clip(-dx, x1 - low) || !clip(dx, high_x - x1) || !clip(-dy, y1 - low) ||
      !clip(dy, high_y - y1)) {
    x1 = x2 = y1 = y2 = -kFarMargin;  // a point off the screen: draws nothing
    return;
  }
  int new_x1 = static_cast<int>(std::lround(x1 + enter * dx));
  int new_y1 = static_cast<int>(std::lround(y1 + enter * dy));
  x2 = static_cast<int>(std::lround(x1 + leave * dx));
  y2 = static_cast<int>(std::lround(y1 + leave * dy));
  x1 = new_x1;
  y1 = new_y1;
}

void FrameBuffer::Line(int x1, int y1, int x2, int y2, int color, WriteMode mode) {
  // A line wholly beyond one edge draws nothing; skip walking it.
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= width_ && x2 >= width_) ||
      (y1 >= height_ && y2 >= height_))
    return;
  ShortenFarLine(x1, y1, x2, y2);
  // Bresenham, in 64 bits so far-off end points cannot overflow.
  int64_t dx = std::llabs(int64_t{x2} - x1), dy = -std::llabs(int64_t{y2} - y1);
  int step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? 1 : -1;
  int64_t error = dx + dy;
  int x = x1, y = y1;
  for (;;) {
    Plot(x, y, color, mode);
    if (x == x2 && y == y2) break;
    int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += step_x;
    }
    if (twice <= dx) {
      error += dx;
      y += step_y;
    }
  }
}

FrameBuffer::Span FrameBuffer::Clip(int64_t first, int64_t last, int size) {
  const int64_t low = std::max<int64_t>(first, 0);
  const int64_t high = std::min<int64_t>(last, int64_t{size} - 1);
  if (low > high) return {0, -1};
  return {static_cast<int>(low), static_cast<int>(high)};
}

void FrameBuffer::HorizontalRun(int64_t x1, int64_t x2, int y, int color, WriteMode mode) {
  const Span span = Clip(x1, x2, width_);
  for (int x = span.first; x <= span.last; ++x) Plot(x, y, color, mode);
}

void FrameBuffer::VerticalRun(int x, int64_t y1, int64_t y2, int color, WriteMode mode) {
  const Span span = Clip(y1, y2, height_);
  for (int y = span.first; y <= span.last; ++y) Plot(x, y, color, mode);
}

void FrameBuffer::Bar(int left, int top, int right, int bottom, int color) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const Span rows = Clip(top, bottom, height_);
  for (int y = rows.first; y <= rows.last; ++y)
    HorizontalRun(left, right, y, color, WriteMode::kCopy);
}

// The sides run between the top and bottom rows, which may lie at the ends
// of the int range: their neighbours are worked out in 64 bits.
void FrameBuffer::Rectangle(int left, int top, int right, int bottom, int color, WriteMode mode) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  HorizontalRun(left, right, top, color, mode);
  if (bottom != top) HorizontalRun(left, right, bottom, color, mode);
  VerticalRun(left, int64_t{top} + 1, int64_t{bottom} - 1, color, mode);
  if (right != left) VerticalRun(right, int64_t{top} + 1, int64_t{bottom} - 1, color, mode);
}

}  // namespace tessary::graphics
