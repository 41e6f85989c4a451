// What the layer needs from a display: surfaces for top-level windows,
// presenting their pixels, input events, waiting and the cursor shape.
#ifndef TESSARY_WINDOWING_BACKEND_H_
#define TESSARY_WINDOWING_BACKEND_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framebuffer.h"

namespace tessary::windowing {

enum class InputKind {
  MouseMove,
  MouseDown,
  MouseUp,
  KeyDown,
  KeyUp,
  Close,    // the system menu's Close of a surface
  Moved,    // the user moved a surface to (x, y) on the screen
  Resized,  // the user gave a surface the size (x, y)
  Exposed,  // the display lost what the surface showed: it must be drawn again
  Step,     // headless: run `step` (test code)
};

struct InputEvent {
  InputKind kind = InputKind::MouseMove;
  int surface = 0;   // surface the event belongs to (0: the focus)
  int x = 0, y = 0;  // surface pixels, or screen position / size
  uint16_t key = 0;  // virtual key of key events
  char character = 0;
  bool alt = false;
  std::function<void()> step;
};

enum class CursorShape { Arrow, Wait };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int create_surface(const std::string& title, int x, int y, int width, int height,
                             bool resizable) = 0;
  virtual void destroy_surface(int surface) = 0;
  virtual void set_title(int surface, const std::string& title) = 0;
  virtual void show_surface(int surface, bool visible) = 0;
  virtual void place_surface(int surface, int x, int y, int width, int height) = 0;
  virtual void present(int surface, const Framebuffer& pixels) = 0;
  // Takes the next input event without waiting; false when none is there.
  virtual bool poll_event(InputEvent& event) = 0;
  // Waits until an event can be polled; false when none will ever come.
  virtual bool wait_for_event() = 0;
  // True when input arrives by itself (a display); false when it is taken
  // from a script only on an unfiltered request for a message.
  virtual bool input_arrives_by_itself() const = 0;
  virtual void set_cursor(CursorShape shape) = 0;
};

std::unique_ptr<Backend> make_headless_backend();
// Null with a message in `error` when no display can be reached.
std::unique_ptr<Backend> make_sdl_backend(std::string& error);

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_BACKEND_H_
