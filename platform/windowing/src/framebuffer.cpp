/*
 * Keeps an image as rows of 32-bit pixels in one vector and draws into it. Writes are limited to
 * the clip box and the image, and reads outside give black, so callers may pass coordinates beyond
 * the edges. Boxes exclude their right and bottom edges.
 */
#include "framebuffer.h"

#include <algorithm>

namespace tessary::windowing {

// Boxes that lie apart give a right below left or a bottom below top, not a zero box.
Box Box::intersect(const Box& other) const {
  return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
          std::min(bottom, other.bottom)};
}

Framebuffer::Framebuffer(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, fill) {}

uint32_t Framebuffer::pixel(int x, int y) const {
  if (!bounds().contains(x, y)) return kBlack;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Framebuffer::set_pixel(int x, int y, uint32_t rgb, const Box& clip) {
  if (!clip.intersect(bounds()).contains(x, y)) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = rgb;
}

// Mixes each channel by alpha: 255 over 0 at alpha 128 gives 128, and alpha 255 gives rgb itself.
// The top byte becomes 0.
void Framebuffer::blend_pixel(int x, int y, uint32_t rgb, uint8_t alpha, const Box& clip) {
  if (!clip.intersect(bounds()).contains(x, y)) return;
  uint32_t& target = pixels_[static_cast<size_t>(y) * width_ + x];
  auto mix = [alpha](uint32_t a, uint32_t b, int shift) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return ((ca * alpha + cb * (255 - alpha)) / 255) << shift;
  };
  target = mix(rgb, target, 16) | mix(rgb, target, 8) | mix(rgb, target, 0);
}

void Framebuffer::fill(const Box& box, uint32_t rgb, const Box& clip) {
  Box area = box.intersect(clip).intersect(bounds());
  for (int y = area.top; y < area.bottom; ++y)
    std::fill_n(pixels_.begin() + static_cast<size_t>(y) * width_ + area.left, area.width(), rgb);
}

// Four strips one pixel thick, all inside the box; a box from 0 to 4 has its right line at column
// 3.
void Framebuffer::outline(const Box& box, uint32_t rgb, const Box& clip) {
  if (box.empty()) return;
  fill({box.left, box.top, box.right, box.top + 1}, rgb, clip);
  fill({box.left, box.bottom - 1, box.right, box.bottom}, rgb, clip);
  fill({box.left, box.top, box.left + 1, box.bottom}, rgb, clip);
  fill({box.right - 1, box.top, box.right, box.bottom}, rgb, clip);
}

// Keeps the top-left part that fits; new area gets the fill colour.
void Framebuffer::resize(int width, int height, uint32_t fill) {
  Framebuffer resized(width, height, fill);
  resized.paste(*this, 0, 0);
  *this = std::move(resized);
}

Framebuffer Framebuffer::copy(const Box& box) const {
  Framebuffer part(box.width(), box.height());
  for (int y = 0; y < part.height_; ++y)
    for (int x = 0; x < part.width_; ++x)
      part.pixels_[static_cast<size_t>(y) * part.width_ + x] = pixel(box.left + x, box.top + y);
  return part;
}

void Framebuffer::paste(const Framebuffer& from, int x, int y) {
  for (int row = 0; row < from.height_; ++row)
    for (int col = 0; col < from.width_; ++col)
      set_pixel(x + col, y + row, from.pixel(col, row), bounds());
}

}  // namespace tessary::windowing
