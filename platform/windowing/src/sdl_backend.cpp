// The SDL2 backend: one SDL window per top-level window, its pixels
// streamed through a texture, SDL events turned into input events.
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

// Left and right modifier keys fold into one code, as do the two Enter keys. The result 0 means
// the key has no virtual code, and translate drops such an event.
uint16_t virtual_key_of(SDL_Keycode code) {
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
      // SDL reports a letter key as its lowercase ASCII code, while the virtual key is the
      // capital: 'a' is 0x61 and becomes 0x41. The range check keeps out the large keycodes of
      // keys without a character, which toupper must not be given.
      if (code >= 0 && code < 0x80) return static_cast<uint16_t>(std::toupper(code));
      return 0;
  }
}

char character_of(const SDL_Keysym& key) {
  // Outside 0x20 to 0x7E nothing is printable. Four keys still yield their control code, such as
  // 13 for Return; others, such as the arrows, yield 0.
  if (key.sym < 0x20 || key.sym >= 0x7F) {
    bool control_character = key.sym == SDLK_RETURN || key.sym == SDLK_TAB ||
                             key.sym == SDLK_ESCAPE || key.sym == SDLK_BACKSPACE;
    return control_character ? static_cast<char>(key.sym) : 0;
  }
  char c = static_cast<char>(key.sym);
  // Either Shift key turns 'a' into 'A'; characters that are not letters pass unchanged.
  if ((key.mod & KMOD_SHIFT) && std::isalpha(static_cast<unsigned char>(c)))
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c;
}

class SdlBackend : public Backend {
 public:
  // The windows and cursors belong to the video subsystem, so they are freed before it is shut
  // down.
  ~SdlBackend() override {
    for (auto& [id, surface] : surfaces_) release(surface);
    for (SDL_Cursor* cursor : {arrow_, wait_})
      if (cursor) SDL_FreeCursor(cursor);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  int create_surface(const std::string& title, int x, int y, int width, int height,
                     bool resizable) override {
    // The window starts hidden and appears only through show_surface.
    Uint32 flags = SDL_WINDOW_HIDDEN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    SdlSurface surface;
    surface.window =
        SDL_CreateWindow(title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
    // SDL gives no valid window the ID 0, so 0 is free to mean failure here.
    if (!surface.window) return 0;
    surface.renderer = SDL_CreateRenderer(surface.window, -1, SDL_RENDERER_SOFTWARE);
    // A new window shows the cursor of the others (at first the arrow), not
    // the window system's own until the program next sets one.
    if (shown_) SDL_SetCursor(shown_);
    int id = static_cast<int>(SDL_GetWindowID(surface.window));
    surfaces_[id] = surface;
    return id;
  }

  void destroy_surface(int id) override {
    auto found = surfaces_.find(id);
    if (found == surfaces_.end()) return;
    release(found->second);
    surfaces_.erase(found);
  }

  void set_title(int id, const std::string& title) override {
    if (SdlSurface* surface = find(id)) SDL_SetWindowTitle(surface->window, title.c_str());
  }

  void show_surface(int id, bool visible) override {
    if (SdlSurface* surface = find(id))
      visible ? SDL_ShowWindow(surface->window) : SDL_HideWindow(surface->window);
  }

  void place_surface(int id, int x, int y, int width, int height) override {
    SdlSurface* surface = find(id);
    if (!surface) return;
    int current_x = 0, current_y = 0, current_w = 0, current_h = 0;
    SDL_GetWindowPosition(surface->window, &current_x, &current_y);
    SDL_GetWindowSize(surface->window, &current_w, &current_h);
    // Position and size are each set only when they differ from what SDL reports, so a pure move
    // does not also resize the window.
    if (current_x != x || current_y != y) SDL_SetWindowPosition(surface->window, x, y);
    if (current_w != width || current_h != height)
      SDL_SetWindowSize(surface->window, std::max(width, 1), std::max(height, 1));
  }

  void present(int id, const Framebuffer& pixels) override {
    SdlSurface* surface = find(id);
    if (!surface || !surface->renderer || pixels.width() == 0 || pixels.height() == 0) return;
    // The texture is kept between frames and replaced only when the framebuffer has changed size.
    if (surface->texture_width != pixels.width() || surface->texture_height != pixels.height()) {
      if (surface->texture) SDL_DestroyTexture(surface->texture);
      surface->texture =
          SDL_CreateTexture(surface->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                            pixels.width(), pixels.height());
      surface->texture_width = pixels.width();
      surface->texture_height = pixels.height();
    }
    // The pitch is in bytes: a row of 640 pixels at 4 bytes each takes 2560.
    SDL_UpdateTexture(surface->texture, nullptr, pixels.data(),
                      pixels.width() * static_cast<int>(sizeof(uint32_t)));
    SDL_RenderClear(surface->renderer);
    // The target has the framebuffer's own size, so pixels are never stretched. If the window is
    // larger for a moment, the cleared background shows in the rest.
    SDL_Rect area{0, 0, pixels.width(), pixels.height()};
    SDL_RenderCopy(surface->renderer, surface->texture, nullptr, &area);
    SDL_RenderPresent(surface->renderer);
  }

  bool poll_event(InputEvent& event) override {
    SDL_Event sdl;
    // One call may consume several SDL events, since those that translate rejects are skipped.
    // False means that the queue is empty.
    while (SDL_PollEvent(&sdl))
      if (translate(sdl, event)) return true;
    return false;
  }

  bool wait_for_event() override {
    // With a null event SDL leaves what arrives in the queue, where poll_event finds it. The wait
    // ends after 100 ms even without input, and the result is true either way.
    SDL_WaitEventTimeout(nullptr, 100);
    return true;
  }

  bool input_arrives_by_itself() const override { return true; }

  void set_cursor(CursorShape shape) override {
    // If SDL could not create the wanted cursor, shown_ becomes null and the cursor on screen
    // stays as it was.
    shown_ = shape == CursorShape::Wait ? wait_ : arrow_;
    if (shown_) SDL_SetCursor(shown_);
  }

  bool start(std::string& error) {
    // SIGINT and SIGTERM keep ending the program; SDL would turn them into a
    // quit event that no window asked for.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!start_video(error)) return false;
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    wait_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
    shown_ = arrow_;
    return true;
  }

 private:
  // A video driver that shows windows: the one SDL_VIDEODRIVER names, or
  // else the first of SDL's drivers that starts, skipping those that show
  // nothing, to which SDL would otherwise fall back when no display answers.
  static bool start_video(std::string& error) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) {
      // A driver asked for by name is tried alone, with no fallback to another, and one that shows
      // nothing is refused before SDL starts.
      if (shows_nothing(asked)) {
        error = std::string("SDL_VIDEODRIVER=") + asked + " shows no windows";
        return false;
      }
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
      error = SDL_GetError();
      return false;
    }
    for (int index = 0; index < SDL_GetNumVideoDrivers(); ++index) {
      const char* driver = SDL_GetVideoDriver(index);
      if (shows_nothing(driver) || !may_have_display(driver)) continue;
      // Override priority equals that of environment variables, so an SDL_VIDEODRIVER that is set
      // but empty cannot block the hint.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    }
    // No driver started, so the name of the last one tried must not stay behind in the hint.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    error = missing_display_reason();
    return false;
  }

  static bool shows_nothing(const char* driver) {
    for (const char* invisible : {"offscreen", "dummy", "evdev"})
      if (SDL_strcasecmp(driver, invisible) == 0) return true;
    return false;
  }

  // A Wayland session always names its display; trying one without it only
  // makes the Wayland library print its own complaint.
  static bool may_have_display(const char* driver) {
    if (SDL_strcasecmp(driver, "wayland") != 0) return true;
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
  }

  static std::string missing_display_reason() {
    const char* display = SDL_getenv("DISPLAY");
    if (display && *display) return std::string("cannot open DISPLAY \"") + display + "\"";
    return "DISPLAY is not set";
  }

  // The pointer refers to the map entry and stays valid until destroy_surface erases that id;
  // adding other surfaces does not move it.
  SdlSurface* find(int id) {
    auto found = surfaces_.find(id);
    return found == surfaces_.end() ? nullptr : &found->second;
  }

  // Frees from the inside out, because a texture belongs to its renderer and the renderer to its
  // window. The pointers are not reset, so the surface must be dropped afterwards.
  static void release(SdlSurface& surface) {
    if (surface.texture) SDL_DestroyTexture(surface.texture);
    if (surface.renderer) SDL_DestroyRenderer(surface.renderer);
    if (surface.window) SDL_DestroyWindow(surface.window);
  }

  bool translate_window_event(const SDL_WindowEvent& window, InputEvent& event) {
    event.surface = static_cast<int>(window.windowID);
    switch (window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        event.kind = InputKind::Close;
        return true;
      // Uncovered, shown again or restored from minimised: the window
      // system keeps no copy of what the window showed.
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_RESTORED:
        event.kind = InputKind::Exposed;
        return true;
      case SDL_WINDOWEVENT_MOVED:
        event.kind = InputKind::Moved;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        event.kind = InputKind::Resized;
        break;
      default:
        return false;
    }
    // SDL puts the new position in these two fields for a move and the new width and height for a
    // size change. A Resized event therefore carries its width in x and its height in y.
    event.x = window.data1;
    event.y = window.data2;
    return true;
  }

  bool translate(const SDL_Event& sdl, InputEvent& event) {
    // Starts from a blank event, so nothing filled in for a rejected event leaks into the next
    // one.
    event = InputEvent{};
    switch (sdl.type) {
      case SDL_MOUSEMOTION:
        event.kind = InputKind::MouseMove;
        event.surface = static_cast<int>(sdl.motion.windowID);
        event.x = sdl.motion.x;
        event.y = sdl.motion.y;
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (sdl.button.button != SDL_BUTTON_LEFT) return false;
        event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
        event.surface = static_cast<int>(sdl.button.windowID);
        event.x = sdl.button.x;
        event.y = sdl.button.y;
        return true;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event.kind = sdl.type == SDL_KEYDOWN ? InputKind::KeyDown : InputKind::KeyUp;
        event.key = virtual_key_of(sdl.key.keysym.sym);
        event.character = character_of(sdl.key.keysym);
        event.alt = (sdl.key.keysym.mod & KMOD_ALT) != 0;
        // Alt pressed alone is not passed on; it shows up as the alt flag of the keys pressed with
        // it.
        return event.key != 0 && event.key != VK_MENU;
      case SDL_WINDOWEVENT:
        return translate_window_event(sdl.window, event);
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

std::unique_ptr<Backend> make_sdl_backend(std::string& error) {
  auto backend = std::make_unique<SdlBackend>();
  // On failure the half-started backend is destroyed here, and the caller gets null with the
  // reason in error.
  if (!backend->start(error)) return nullptr;
  return backend;
}

}  // namespace tessary::windowing
