// The window driver: a 640 x 480, 16-colour screen in an SDL2 window.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "palette.h"
#include "tessary/console_control.h"
#include "tessary/graphics.h"
#include "tessary/scan_codes.h"

namespace tessary::graphics {
namespace {

using namespace tessary::scan_code;

constexpr int kWidth = 640, kHeight = 480, kMaxColor = WHITE;

void PushExtended(int scan, std::vector<int>& keys) {
  keys.push_back(tessary::key_code::kExtendedPrefix);
  keys.push_back(scan);
}

// PC scan code of a key without a character, or -1.
int ScanCode(SDL_Keycode key, Uint16 modifiers) {
  switch (key) {
    case SDLK_UP:
      return kUp;
    case SDLK_DOWN:
      return kDown;
    case SDLK_LEFT:
      return kLeft;
    case SDLK_RIGHT:
      return kRight;
    case SDLK_HOME:
      return kHome;
    case SDLK_END:
      return kEnd;
    case SDLK_PAGEUP:
      return kPageUp;
    case SDLK_PAGEDOWN:
      return kPageDown;
    case SDLK_INSERT:
      return kInsert;
    case SDLK_DELETE:
      return kDelete;
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return FunctionKey(1 + (key - SDLK_F1));
  if (modifiers & KMOD_NUM) return -1;  // the keypad types digits
  switch (key) {
    case SDLK_KP_8:
      return kUp;
    case SDLK_KP_2:
      return kDown;
    case SDLK_KP_4:
      return kLeft;
    case SDLK_KP_6:
      return kRight;
    case SDLK_KP_7:
      return kHome;
    case SDLK_KP_1:
      return kEnd;
    case SDLK_KP_9:
      return kPageUp;
    case SDLK_KP_3:
      return kPageDown;
    case SDLK_KP_0:
      return kInsert;
    case SDLK_KP_PERIOD:
      return kDelete;
    default:
      return -1;
  }
}

// Code of a key that types a control character, or -1. Printable characters
// arrive as text input instead, with the keyboard layout applied.
int ControlCode(SDL_Keycode key, Uint16 modifiers) {
  using namespace tessary::key_code;
  switch (key) {
    case SDLK_ESCAPE:
      return kEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kEnter;
    case SDLK_BACKSPACE:
      return kBackspace;
    case SDLK_TAB:
      return kTab;
    default:
      break;
  }
  if ((modifiers & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) return kCtrlA + (key - SDLK_a);
  return -1;
}

// SDL falls back to drivers that show nothing when no display can be
// reached; a window there would be invisible.
bool ShowsWindows(const char* video_driver) {
  for (const char* invisible : {"offscreen", "dummy", "evdev"})
    if (video_driver == nullptr || std::strcmp(video_driver, invisible) == 0) return false;
  return true;
}

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Unless SDL_VIDEODRIVER says otherwise, SDL tries only the window systems
// the environment names, so that one that is not there neither complains
// nor stands in. False when the environment names none: there is nothing
// to show a window on.
bool AskForNamedWindowSystems() {
  if (Variable("SDL_VIDEODRIVER")) return true;
  const bool x11 = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
  if (!x11 && !wayland) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? (x11 ? "wayland,x11" : "wayland") : "x11");
  return true;
}

std::string NoDisplayReason() {
  const char* x11 = Variable("DISPLAY");
  const char* wayland = Variable("WAYLAND_DISPLAY");
  std::string named;
  if (x11) named = std::string("DISPLAY=") + x11;
  if (wayland) named += (named.empty() ? "" : " or ") + std::string("WAYLAND_DISPLAY=") + wayland;
  return "no display can be reached (" + (named.empty() ? std::string("none is named") : named) +
         ")";
}

// Xlib's own answer to a lost connection is a few lines of its own and
// exit(), whose clean-up then talks to the lost display again. This says it
// once, gives the terminal back and ends at once.
int EndOnLostDisplay(Display* display) {
  tessary::console::RestoreTerminal();
  std::fflush(stdout);
  std::fprintf(stderr, "Graph Error: the connection to the display %s was lost\n",
               DisplayString(display));
  std::fflush(stderr);
  _exit(1);
}

// SDL ends a wait for events early by sending an event to the window over
// a second connection. When the wait ends for a key that closes the window,
// the server may take the window's destruction (sent later, on the first
// connection) before that wake-up, which then fails with BadWindow when the
// connection closes; Xlib's own handler answers any error with exit(),
// midway through SDL's clean-up. Such a wake-up has no one left to wake and
// is let go; every other error goes to the handler there was before.
XErrorHandler error_handler_before = nullptr;

int LetLateWakeUpsGo(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return error_handler_before ? error_handler_before(display, error) : 0;
}

void LetLateWakeUpsGoFromNowOn() {
  const XErrorHandler before = XSetErrorHandler(LetLateWakeUpsGo);
  if (before != LetLateWakeUpsGo) error_handler_before = before;
}

class WindowBackend : public Backend {
 public:
  ~WindowBackend() override { Close(); }

  bool Open(std::string& why) override {
    // Ctrl+C in the terminal must end the program, not become a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!AskForNamedWindowSystems()) {
      why = NoDisplayReason();
      return false;
    }
    // From the start: the display can go away while the window opens.
    XSetIOErrorHandler(EndOnLostDisplay);
    // Before SDL starts: it passes on errors to the handler it found.
    LetLateWakeUpsGoFromNowOn();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      why = NoDisplayReason() + ": " + SDL_GetError();
      return false;
    }
    video_started_ = true;
    if (!ShowsWindows(SDL_GetCurrentVideoDriver())) {
      why = NoDisplayReason();
      Close();
      return false;
    }
    int scale = WholeScale();
    window_ = SDL_CreateWindow("tessaryd", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth * scale, kHeight * scale, SDL_WINDOW_SHOWN);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr && window_ != nullptr)
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ != nullptr)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kWidth, kHeight);
    if (texture_ == nullptr) {
      why = std::string("the window cannot be opened: ") + SDL_GetError();
      Close();
      return false;
    }
    XSetIOErrorHandler(EndOnLostDisplay);  // again, should SDL have set its own
    SDL_StartTextInput();
    return true;
  }
  int Width() const override { return kWidth; }
  int Height() const override { return kHeight; }
  int MaxColor() const override { return kMaxColor; }

  void Present(const FrameBuffer& screen) override {
    std::vector<uint32_t> rgb(screen.Pixels().size());
    std::transform(screen.Pixels().begin(), screen.Pixels().end(), rgb.begin(),
                   [](uint8_t c) { return 0xFF000000u | PaletteRgb(c); });
    SDL_UpdateTexture(texture_, nullptr, rgb.data(), kWidth * 4);
    Redraw();
  }

  // The window keeps its picture; the texture is shown again anyway.
  void Invalidate() override {}

  void PollKeys(std::vector<int>& keys) override {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, keys);
  }

  bool WaitKeys(std::vector<int>& keys, int timeout_ms) override {
    if (closed_) return false;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms)) Handle(event, keys);
    PollKeys(keys);
    return true;
  }

  void Close() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (video_started_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // Nothing else of SDL in use: let it free what it holds (D-Bus).
      if (SDL_WasInit(0) == 0) SDL_Quit();
    }
    video_started_ = false;
  }

 private:
  // The largest whole factor at which the window fits the usable screen.
  static int WholeScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
  }

  void Redraw() {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

  void Handle(const SDL_Event& event, std::vector<int>& keys) {
    switch (event.type) {
      case SDL_QUIT:
        CloseRequested(keys);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) CloseRequested(keys);
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw();
        break;
      case SDL_KEYDOWN:
        HandleKey(event.key.keysym, keys);
        break;
      case SDL_TEXTINPUT:
        // Characters of the 7-bit set only; anything else has no DOS code.
        if (event.text.text[0] > 0 && event.text.text[1] == '\0')
          keys.push_back(event.text.text[0]);
        break;
      default:
        break;
    }
  }

  void HandleKey(const SDL_Keysym& key, std::vector<int>& keys) {
    int scan = ScanCode(key.sym, key.mod);
    if (scan >= 0) {
      PushExtended(scan, keys);
      return;
    }
    int code = ControlCode(key.sym, key.mod);
    if (code == tessary::key_code::kCtrlC) std::raise(SIGINT);  // Ctrl+C ends the program here too
    if (code >= 0) keys.push_back(code);
  }

  // Closing the window counts as Escape; afterwards no keys come.
  void CloseRequested(std::vector<int>& keys) {
    if (closed_) return;
    closed_ = true;
    keys.push_back(tessary::key_code::kEscape);
  }

  bool video_started_ = false;
  bool closed_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend() { return std::make_unique<WindowBackend>(); }

}  // namespace tessary::graphics
