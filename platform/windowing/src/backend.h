// What the layer needs from a display: surfaces for top-level windows,
// presenting their pixels, input events, waiting and the cursor shape. An
// interface, so that tests run all of the layer's own code on the headless
// backend, the same code that runs on SDL for people.
#ifndef TESSARY_WINDOWING_BACKEND_H_
#define TESSARY_WINDOWING_BACKEND_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framebuffer.h"

namespace tessary::windowing {

enum class InputKind {
  kMouseMove,
  kMouseDown,
  kMouseUp,
  kKeyDown,
  kKeyUp,
  kClose,    // the system menu's Close of a surface
  kMoved,    // the user moved a surface to (x, y) on the screen
  kResized,  // the user gave a surface the size (x, y)
  kExposed,  // the display lost what the surface showed: it must be drawn again
  kStep,     // headless: run `step` (test code)
};

struct InputEvent {
  InputKind kind = InputKind::kMouseMove;
  int surface = 0;   // surface the event belongs to (0: the focus)
  int x = 0, y = 0;  // surface pixels, or screen position / size
  uint16_t key = 0;  // virtual key of key events
  char character = 0;
  bool alt = false;
  std::function<void()> step;
};

enum class CursorShape { kArrow, kWait };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int CreateSurface(const std::string& title, int x, int y, int width, int height,
                            bool resizable) = 0;
  virtual void DestroySurface(int surface) = 0;
  virtual void SetTitle(int surface, const std::string& title) = 0;
  virtual void ShowSurface(int surface, bool visible) = 0;
  virtual void PlaceSurface(int surface, int x, int y, int width, int height) = 0;
  virtual void Present(int surface, const Framebuffer& pixels) = 0;
  // Takes the next input event without waiting; false when none is there.
  virtual bool PollEvent(InputEvent& event) = 0;
  // Waits until an event can be polled; false when none will ever come.
  virtual bool WaitForEvent() = 0;
  // True when input arrives by itself (a display); false when it is taken
  // from a script only on an unfiltered request for a message.
  virtual bool InputArrivesByItself() const = 0;
  virtual void SetCursor(CursorShape shape) = 0;
};

std::unique_ptr<Backend> MakeHeadlessBackend();
// Null with a message in `error` when no display can be reached.
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_BACKEND_H_
