// Pixels of one top-level window (menu bar and client area) and the few
// primitives the layer draws with. Every drawing call takes a clip box, as
// a window draws only within its own client area on a shared surface.
#ifndef TESSARY_WINDOWING_FRAMEBUFFER_H_
#define TESSARY_WINDOWING_FRAMEBUFFER_H_

#include <cstdint>
#include <vector>

namespace tessary::windowing {

struct Box {  // half-open: [left, right) x [top, bottom)
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  Box Intersect(const Box& other) const;
  Box Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kLightGray = 0xC0C0C0;
constexpr uint32_t kGray = 0x808080;
constexpr uint32_t kDarkGray = 0x404040;
constexpr uint32_t kHighlight = 0x000080;

class Framebuffer {
 public:
  Framebuffer() = default;
  Framebuffer(int width, int height, uint32_t fill = kWhite);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Box Bounds() const { return {0, 0, width_, height_}; }
  const uint32_t* Data() const { return pixels_.data(); }

  uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t rgb, const Box& clip);
  void BlendPixel(int x, int y, uint32_t rgb, uint8_t alpha, const Box& clip);
  void Fill(const Box& box, uint32_t rgb, const Box& clip);
  void Outline(const Box& box, uint32_t rgb, const Box& clip);
  // Keeps the pixels that still fit; new area is filled.
  void Resize(int width, int height, uint32_t fill = kWhite);
  Framebuffer Copy(const Box& box) const;
  void Paste(const Framebuffer& from, int x, int y);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_FRAMEBUFFER_H_
