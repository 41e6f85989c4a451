#ifndef TESSARY_GRAPHICS_BACKEND_H_
#define TESSARY_GRAPHICS_BACKEND_H_
// What a graphics driver does: start, tell its mode, show the frame buffer,
// deliver keys, stop.
#include <memory>
#include <string>
#include <vector>

#include "framebuffer.h"
#include "tessary/graphics.h"

namespace tessary::graphics {

class Backend {
 public:
  virtual ~Backend() = default;
  // Starts the driver; on failure returns false and says why.
  virtual bool Open(std::string& why) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int MaxColor() const = 0;
  // Makes the display show the frame buffer.
  virtual void Present(const FrameBuffer& screen) = 0;
  // The display may have lost what it showed: the next Present shows all
  // of the frame buffer.
  virtual void Invalidate() = 0;
  // Appends keys (getch codes) that have arrived, without waiting.
  virtual void PollKeys(std::vector<int>& keys) = 0;
  // Waits up to timeout_ms for keys. False when the driver will deliver no
  // key (any more).
  virtual bool WaitKeys(std::vector<int>& keys, int timeout_ms) = 0;
  virtual void Close() = 0;
};

struct MemoryMode {
  int width = 640, height = 480, max_color = WHITE;
};

std::unique_ptr<Backend> MakeMemoryBackend(const MemoryMode& mode);
std::unique_ptr<Backend> MakeTerminalBackend();
std::unique_ptr<Backend> MakeWindowBackend();

}  // namespace tessary::graphics

#endif  // TESSARY_GRAPHICS_BACKEND_H_
