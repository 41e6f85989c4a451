// Boxes and framebuffers: the pixels every part of the layer draws into and
// the few primitives it draws with. Free of SDL, so that the headless
// backend and the tests see the very pixels a display would show.
#include "framebuffer.h"

#include <algorithm>

namespace tessary::windowing {

Box Box::Intersect(const Box& other) const {
  return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
          std::min(bottom, other.bottom)};
}

Framebuffer::Framebuffer(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

uint32_t Framebuffer::Pixel(int x, int y) const {
  if (!Bounds().Contains(x, y)) return kBlack;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Framebuffer::SetPixel(int x, int y, uint32_t rgb, const Box& clip) {
  if (!clip.Intersect(Bounds()).Contains(x, y)) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = rgb;
}

// alpha is a glyph's coverage: rgb is mixed into what the pixel shows.
void Framebuffer::BlendPixel(int x, int y, uint32_t rgb, uint8_t alpha, const Box& clip) {
  if (!clip.Intersect(Bounds()).Contains(x, y)) return;
  uint32_t& target = pixels_[static_cast<size_t>(y) * width_ + x];
  auto mix = [alpha](uint32_t a, uint32_t b, int shift) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return ((ca * alpha + cb * (255 - alpha)) / 255) << shift;
  };
  target = mix(rgb, target, 16) | mix(rgb, target, 8) | mix(rgb, target, 0);
}

void Framebuffer::Fill(const Box& box, uint32_t rgb, const Box& clip) {
  Box area = box.Intersect(clip).Intersect(Bounds());
  for (int y = area.top; y < area.bottom; ++y)
    std::fill_n(pixels_.begin() + static_cast<size_t>(y) * width_ + area.left, area.Width(), rgb);
}

void Framebuffer::Outline(const Box& box, uint32_t rgb, const Box& clip) {
  if (box.Empty()) return;
  Fill({box.left, box.top, box.right, box.top + 1}, rgb, clip);
  Fill({box.left, box.bottom - 1, box.right, box.bottom}, rgb, clip);
  Fill({box.left, box.top, box.left + 1, box.bottom}, rgb, clip);
  Fill({box.right - 1, box.top, box.right, box.bottom}, rgb, clip);
}

void Framebuffer::Resize(int width, int height, uint32_t fill) {
  Framebuffer resized(width, height, fill);
  resized.Paste(*this, 0, 0);
  *this = std::move(resized);
}

Framebuffer Framebuffer::Copy(const Box& box) const {
  Framebuffer part(box.Width(), box.Height());
  for (int y = 0; y < part.height_; ++y)
    for (int x = 0; x < part.width_; ++x)
      part.pixels_[static_cast<size_t>(y) * part.width_ + x] = Pixel(box.left + x, box.top + y);
  return part;
}

void Framebuffer::Paste(const Framebuffer& from, int x, int y) {
  for (int row = 0; row < from.height_; ++row)
    for (int col = 0; col < from.width_; ++col)
      SetPixel(x + col, y + row, from.Pixel(col, row), Bounds());
}

}  // namespace tessary::windowing
