#ifndef TESSARY_GRAPHICS_FRAMEBUFFER_H_
#define TESSARY_GRAPHICS_FRAMEBUFFER_H_
// The pixel store every graphics driver shows: one byte of colour number per
// pixel, drawing clipped to the screen, lines and outlines either copied or
// combined by exclusive-or.
#include <cstdint>
#include <vector>

namespace tessary::graphics {

enum class WriteMode { kCopy, kXor };

class FrameBuffer {
 public:
  FrameBuffer(int width, int height, int max_color);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int MaxColor() const { return max_color_; }
  // Colour number at (x, y); 0 outside the screen.
  int Pixel(int x, int y) const;
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // Grows whenever pixels may have changed, so drivers can skip a redraw.
  uint64_t Version() const { return version_; }

  void Clear();
  // A colour number as the mode holds it: taken modulo the colour count.
  int ReduceColor(int color) const;
  void Plot(int x, int y, int color, WriteMode mode);
  // Both end points included; every pixel of the line is touched once, so
  // drawing it twice in exclusive-or mode restores the screen.
  void Line(int x1, int y1, int x2, int y2, int color, WriteMode mode);
  // The rectangle between two corners, both included, in either order.
  void Bar(int left, int top, int right, int bottom, int color);
  // The outline of that rectangle, each pixel touched once.
  void Rectangle(int left, int top, int right, int bottom, int color, WriteMode mode);

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  static constexpr int kFarMargin = 1024;
  void ShortenFarLine(int& x1, int& y1, int& x2, int& y2) const;
  // An inclusive range of rows or columns; empty when first > last.
  struct Span {
    int first, last;
  };
  // The part of first..last that lies within 0..size - 1.
  static Span Clip(int64_t first, int64_t last, int size);
  // Runs between two inclusive ends, clipped to the screen; the ends are
  // 64-bit so that a neighbour of an int coordinate can be given.
  void HorizontalRun(int64_t x1, int64_t x2, int y, int color, WriteMode mode);
  void VerticalRun(int x, int64_t y1, int64_t y2, int color, WriteMode mode);

  int width_, height_, max_color_;
  std::vector<uint8_t> pixels_;
  uint64_t version_ = 0;
};

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_FRAMEBUFFER_H_
