// The SDL2 backend: one SDL window per top-level window, its pixels
// streamed through a texture, SDL events turned into input events. The only
// part of the layer that talks to a display, so that everything else runs
// the same on the headless backend.
#include <SDL.h>

#include <cctype>
#include <map>

#include "backend.h"
#include "tessary/windowing.h"

namespace tessary::windowing {
namespace {

// Gives each top-level window an SDL window, a software renderer and a texture, held in a map
// under SDL's own window ID, so the windowID in an SDL event names the surface directly. The
// backend must be started before use, and make_sdl_backend hands one out only after that
// succeeded. Pixels go one way: present copies a framebuffer into the texture and shows it. Input
// goes the other way: poll_event drains SDL's queue through translate, which keeps the events the
// layer understands and drops the rest. Calls with an unknown id do nothing.
struct SdlSurface {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Size of the current texture. It is 0 by 0 before the first present, which therefore creates
  // one.
  int texture_width = 0, texture_height = 0;
};

// Letters and digits are their upper-case character, as the platform's key
// codes are; a key the layer has no code for gives 0 and is dropped.
uint16_t VirtualKeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    default:
      if (code >= 0 && code < 0x80) return static_cast<uint16_t>(std::toupper(code));
      return 0;
  }
}

// The character a key types: printable keys, Shift applied to letters only,
// and the control keys a dialog or accelerator may want (Enter, Tab, Escape,
// Backspace).
char CharacterOf(const SDL_Keysym& key) {
  if (key.sym < 0x20 || key.sym >= 0x7F) {
    bool control_character = key.sym == SDLK_RETURN || key.sym == SDLK_TAB ||
                             key.sym == SDLK_ESCAPE || key.sym == SDLK_BACKSPACE;
    return control_character ? static_cast<char>(key.sym) : 0;
  }
  char c = static_cast<char>(key.sym);
  if ((key.mod & KMOD_SHIFT) && std::isalpha(static_cast<unsigned char>(c)))
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c;
}

class SdlBackend : public Backend {
 public:
  ~SdlBackend() override {
    for (auto& [id, surface] : surfaces_) Release(surface);
    for (SDL_Cursor* cursor : {arrow_, wait_})
      if (cursor) SDL_FreeCursor(cursor);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  int CreateSurface(const std::string& title, int x, int y, int width, int height,
                    bool resizable) override {
    Uint32 flags = SDL_WINDOW_HIDDEN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    SdlSurface surface;
    surface.window =
        SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
    if (!surface.window) return 0;
    // Software rendering needs no graphics driver, so virtual X servers do too.
    surface.renderer = SDL_CreateRenderer(surface.window, -1, SDL_RENDERER_SOFTWARE);
    // A new window shows the cursor of the others (at first the arrow), not
    // the window system's own until the program next sets one.
    if (shown_) SDL_SetCursor(shown_);
    int id = static_cast<int>(SDL_GetWindowID(surface.window));
    surfaces_[id] = surface;
    return id;
  }

  void DestroySurface(int id) override {
    auto found = surfaces_.find(id);
    if (found == surfaces_.end()) return;
    Release(found->second);
    surfaces_.erase(found);
  }

  void SetTitle(int id, const std::string& title) override {
    if (SdlSurface* surface = Find(id)) SDL_SetWindowTitle(surface->window, title.c_str());
  }

  void ShowSurface(int id, bool visible) override {
    if (SdlSurface* surface = Find(id))
      visible ? SDL_ShowWindow(surface->window) : SDL_HideWindow(surface->window);
  }

  void PlaceSurface(int id, int x, int y, int width, int height) override {
    SdlSurface* surface = Find(id);
    if (!surface) return;
    int current_x = 0, current_y = 0, current_w = 0, current_h = 0;
    SDL_GetWindowPosition(surface->window, &current_x, &current_y);
    SDL_GetWindowSize(surface->window, &current_w, &current_h);
    if (current_x != x || current_y != y) SDL_SetWindowPosition(surface->window, x, y);
    if (current_w != width || current_h != height)
      SDL_SetWindowSize(surface->window, std::max(width, 1), std::max(height, 1));
  }

  void Present(int id, const Framebuffer& pixels) override {
    SdlSurface* surface = Find(id);
    if (!surface || !surface->renderer || pixels.Width() == 0 || pixels.Height() == 0) return;
    if (surface->texture_width != pixels.Width() || surface->texture_height != pixels.Height()) {
      if (surface->texture) SDL_DestroyTexture(surface->texture);
      surface->texture =
          SDL_CreateTexture(surface->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                            pixels.Width(), pixels.Height());
      surface->texture_width = pixels.Width();
      surface->texture_height = pixels.Height();
    }
    SDL_UpdateTexture(surface->texture, nullptr, pixels.Data(),
                      pixels.Width() * static_cast<int>(sizeof(uint32_t)));
    SDL_RenderClear(surface->renderer);
    SDL_Rect area{0, 0, pixels.Width(), pixels.Height()};
    SDL_RenderCopy(surface->renderer, surface->texture, nullptr, &area);
    SDL_RenderPresent(surface->renderer);
  }

  bool PollEvent(InputEvent& event) override {
    SDL_Event sdl;
    while (SDL_PollEvent(&sdl))
      if (Translate(sdl, event)) return true;
    return false;
  }

  // A display can always send more input, so this never gives up; the
  // timeout only bounds each wait.
  bool WaitForEvent() override {
    SDL_WaitEventTimeout(nullptr, 100);
    return true;
  }

  bool InputArrivesByItself() const override { return true; }

  void SetCursor(CursorShape shape) override {
    shown_ = shape == CursorShape::kWait ? wait_ : arrow_;
    if (shown_) SDL_SetCursor(shown_);
  }

  bool Start(std::string& error) {
    // SIGINT and SIGTERM keep ending the program; SDL would turn them into a
    // quit event that no window asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!StartVideo(error)) return false;
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    shown_ = arrow_;
    return true;
  }

 private:
  // A video driver that shows windows: the one SDL_VIDEODRIVER names, or
  // else the first of SDL's drivers that starts, skipping those that show
  // nothing, to which SDL would otherwise fall back when no display answers.
  static bool StartVideo(std::string& error) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
      if (ShowsNothing(asked)) {
        error = std::string("SDL_VIDEODRIVER=") + asked + " shows no windows";
        return false;
      }
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
      error = SDL_GetError();
      return false;
    }
    for (int index = 0; index < SDL_GetNumVideoDrivers(); ++index) {
      const char* driver = SDL_GetVideoDriver(index);
      if (ShowsNothing(driver) || !MayHaveDisplay(driver)) continue;
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    error = MissingDisplayReason();
    return false;
  }

  static bool ShowsNothing(const char* driver) {
    for (const char* invisible : {"offscreen", "dummy", "evdev"})
      if (SDL_strcasecmp(driver, invisible) == 0) return true;
    return false;
  }

  // A Wayland session always names its display; trying one without it only
  // makes the Wayland library print its own complaint.
  static bool MayHaveDisplay(const char* driver) {
    if (SDL_strcasecmp(driver, "wayland") != 0) return true;
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
  }

  static std::string MissingDisplayReason() {
    const char* display = SDL_getenv("DISPLAY");
    if (display && *display) return std::string("cannot open DISPLAY \"") + display + "\"";
    return "DISPLAY is not set";
  }

  SdlSurface* Find(int id) {
    auto found = surfaces_.find(id);
    return found == surfaces_.end() ? nullptr : &found->second;
  }

  static void Release(SdlSurface& surface) {
    if (surface.texture) SDL_DestroyTexture(surface.texture);
    if (surface.renderer) SDL_DestroyRenderer(surface.renderer);
    if (surface.window) SDL_DestroyWindow(surface.window);
  }

  bool TranslateWindowEvent(const SDL_WindowEvent& window, InputEvent& event) {
    event.surface = static_cast<int>(window.windowID);
    switch (window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        event.kind = InputKind::kClose;
        return true;
      // Uncovered, shown again or restored from minimised: the window
      // system keeps no copy of what the window showed.
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
        event.kind = InputKind::kExposed;
        return true;
      case SDL_WINDOWEVENT_MOVED:
        event.kind = InputKind::kMoved;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        event.kind = InputKind::kResized;
        break;
      default:
        return false;
    }
    event.x = window.data1;
    event.y = window.data2;
    return true;
  }

  bool Translate(const SDL_Event& sdl, InputEvent& event) {
    event = InputEvent{};
    switch (sdl.type) {
      case SDL_MOUSEMOTION:
        event.kind = InputKind::kMouseMove;
        event.surface = static_cast<int>(sdl.motion.windowID);
        event.x = sdl.motion.x;
        event.y = sdl.motion.y;
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (sdl.button.button != SDL_BUTTON_LEFT) return false;
        event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? InputKind::kMouseDown : InputKind::kMouseUp;
        event.surface = static_cast<int>(sdl.button.windowID);
        event.x = sdl.button.x;
        event.y = sdl.button.y;
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event.kind = sdl.type == SDL_KEYDOWN ? InputKind::kKeyDown : InputKind::kKeyUp;
        event.key = VirtualKeyOf(sdl.key.keysym.sym);
        event.character = CharacterOf(sdl.key.keysym);
        event.alt = (sdl.key.keysym.mod & KMOD_ALT) != 0;
        return event.key != 0 && event.key != VK_MENU;  // Alt shows only as the state of other keys
      case SDL_WINDOWEVENT:
        return TranslateWindowEvent(sdl.window, event);
      case SDL_QUIT:
        return false;  // each window's own close event is handled instead
      default:
        return false;
    }
  }

  std::map<int, SdlSurface> surfaces_;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* wait_ = nullptr;
  SDL_Cursor* shown_ = nullptr;  // the cursor all windows show
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend(std::string& error) {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->Start(error)) return nullptr;
  return backend;
}

}  // namespace tessary::windowing
