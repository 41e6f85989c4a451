// Window classes, windows and their geometry, focus and default handling.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core.h"
#include "font.h"

using namespace tessary::windowing;

namespace {

// Keeps the life cycle of windows: a class is registered, CreateWindow copies it into a new window
// record, and DestroyWindow takes the record apart again. The records, focus, z-order and menus
// live in the shared Layer, and the backend is told of changes to top-level windows. Children have
// neither surface nor framebuffer of their own. SendMessage runs program code that may destroy the
// very window being handled, so a Window pointer must be looked up again by handle after each
// message. Changes of geometry mark the uncovered area first, while the old position is still
// recorded.
constexpr int kCascadeStart = 40;
constexpr int kCascadeStep = 24;

// Message parameters and RECT fields hold 16 bits, so larger values are limited rather than
// wrapped: 40000 becomes 32767, and -40000 becomes -32767.
int16_t clamp16(int value) {
  return static_cast<int16_t>(std::clamp(value, INT16_MIN + 1, INT16_MAX - 0));
}

// Scripts are searched in the order of registration and the first with a menu of that name wins.
// The result is 0 if none has it.
HMENU menu_from_name(const std::string& name) {
  for (const ResourceScript& script : registered_resources())
    if (const MenuResource* menu = script.menu(name)) return create_menu(*menu);
  return 0;
}

void place_default(Window& window, int16_t x, int16_t y, int16_t width, int16_t height) {
  // Each top-level window already present shifts the next by one step: the first lands at 40, the
  // third at 40 + 2 * 24 = 88.
  int cascade = kCascadeStart + kCascadeStep * static_cast<int>(layer().z_order.size());
  window.x = x == CW_USEDEFAULT ? cascade : x;
  // A default x makes y default too, whatever the caller passed for y.
  window.y = y == CW_USEDEFAULT || x == CW_USEDEFAULT ? cascade : y;
  // A default width likewise decides both dimensions, and height is then ignored.
  bool default_size = width == CW_USEDEFAULT;
  window.client_width = default_size ? DEFAULT_CLIENT_WIDTH : std::max<int>(width, 0);
  int outer_height =
      default_size ? DEFAULT_CLIENT_HEIGHT + menu_bar_height(window) : std::max<int>(height, 0);
  // The height passed in includes the menu bar. With a bar of 20 pixels, 300 leaves a client
  // height of 280; the default height had the bar added above and gets back exactly
  // DEFAULT_CLIENT_HEIGHT.
  window.client_height = std::max(outer_height - menu_bar_height(window), 0);
}

void send_size_and_move(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window) return;
  SendMessage(hwnd, WM_SIZE, 0,
              MAKELPARAM(clamp16(window->client_width), clamp16(window->client_height)));
  // Read only after WM_SIZE has been handled, so a move made by that handler is already in the
  // reported origin.
  POINT origin = client_origin_on_screen(hwnd);
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

bool send_create(HWND hwnd, const CREATESTRUCT& record) {
  Layer& state = layer();
  // The lParam of WM_CREATE is the window's handle, not a pointer. The program turns it into the
  // record through CreateStructFromLParam, which works only until the entry is erased below.
  LPARAM key = hwnd;
  state.creation_records[key] = record;
  LRESULT answer = SendMessage(hwnd, WM_CREATE, 0, key);
  state.creation_records.erase(key);
  // A window procedure refuses its creation by answering -1; CreateWindow then destroys the
  // window.
  return answer != -1;
}

// Removes each trace of the window from the layer without sending a message. The record itself
// must go last, because window points into it.
void forget_window(HWND hwnd) {
  Layer& state = layer();
  Window* window = find_window(hwnd);
  if (!window) return;
  invalidate_uncovered(hwnd);
  if (window->surface) state.backend->destroy_surface(window->surface);
  if (Window* parent = find_window(window->parent)) std::erase(parent->children, hwnd);
  std::erase(state.z_order, hwnd);
  // Messages still waiting for the window are dropped, so none is delivered to a dead handle.
  std::erase_if(state.posted, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
  std::erase_if(state.contexts, [hwnd](const auto& entry) { return entry.second.hwnd == hwnd; });
  if (window->menu && !window->parent) state.menus.erase(window->menu);
  state.windows.erase(hwnd);
}

void destroy_owned_windows(HWND owner) {
  // The handles are collected first, because DestroyWindow changes the map this loop walks. A
  // window that an earlier one took down with it is harmless: DestroyWindow returns FALSE for it.
  std::vector<HWND> owned;
  for (const auto& [hwnd, window] : layer().windows)
    if (window.owner == owner && !window.parent) owned.push_back(hwnd);
  for (HWND hwnd : owned) DestroyWindow(hwnd);
}

void move_focus_after_destroy(HWND owner) {
  Layer& state = layer();
  // Focus moves only if the window that had it is gone.
  if (find_window(state.focus)) return;
  // Cleared first, so the next window's WM_SETFOCUS names 0 as its predecessor and not a dead
  // handle.
  state.focus = 0;
  HWND next = find_window(owner) ? owner : topmost_enabled_window();
  if (next) SetFocus(next);
}

bool open_popup_by_mnemonic(HWND hwnd, char typed) {
  Window* window = find_window(hwnd);
  if (!window || window->parent || !window->menu) return false;
  const Menu& menu = layer().menus[window->menu];
  char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
  for (size_t i = 0; i < menu.popups.size(); ++i) {
    if (Font::mnemonic(menu.popups[i].title) != wanted) continue;
    track_popup(hwnd, i);
    return true;
  }
  return false;
}

void erase_background(HWND hwnd) {
  Window* window = find_window(hwnd);
  Framebuffer* pixels = surface_pixels_of(hwnd);
  if (!window || !pixels) return;
  bool hollow = false;
  uint32_t colour = brush_colour(window->window_class.background, hollow);
  Box client = client_box_on_surface(hwnd);
  // A hollow brush leaves the old pixels in place.
  if (!hollow) pixels->fill(client, colour, client);
  mark_for_present(hwnd);
}

}  // namespace

namespace tessary::windowing {

HWND create_window_record(Window window) {
  Layer& state = layer();
  window.handle = new_handle();
  // Copied out now, because window is moved into the map below.
  HWND hwnd = window.handle;
  if (window.parent) {
    if (Window* parent = find_window(window.parent)) parent->children.push_back(hwnd);
  } else {
    // The framebuffer covers the menu bar and the client area together, so its height is the sum
    // of both.
    int height = window.client_height + menu_bar_height(window);
    window.pixels = Framebuffer(window.client_width, height);
    window.surface =
        state.backend->create_surface(Font::without_mnemonic(window.text), window.x, window.y,
                                      window.client_width, height, window.style & WS_THICKFRAME);
    state.z_order.push_back(hwnd);
  }
  state.windows.emplace(hwnd, std::move(window));
  return hwnd;
}

void set_position(HWND hwnd, int x, int y) {
  Window* window = find_window(hwnd);
  if (!window || (window->x == x && window->y == y)) return;
  // Must come before x and y change, since it works from the position the window is leaving.
  invalidate_uncovered(hwnd);
  window->x = x;
  window->y = y;
  if (!window->parent) {
    layer().backend->place_surface(window->surface, x, y, window->pixels.width(),
                                   window->pixels.height());
    POINT origin = client_origin_on_screen(hwnd);
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  } else {
    invalidate_tree(window->parent, true);
  }
}

// Any change of size repaints the whole client area: the layer keeps no
// record of which part stayed valid.
void set_client_size(HWND hwnd, int width, int height) {
  Window* window = find_window(hwnd);
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size sends no WM_SIZE, so a handler that sets the same size again does not
  // recurse.
  if (!window || (window->client_width == width && window->client_height == height)) return;
  invalidate_uncovered(hwnd);
  window->client_width = width;
  window->client_height = height;
  if (!window->parent) {
    int outer_height = height + menu_bar_height(*window);
    window->pixels.resize(width, outer_height);
    layer().backend->place_surface(window->surface, window->x, window->y, width, outer_height);
    // The bar shares the resized framebuffer with the client area and has to be drawn again at the
    // new width.
    draw_menu_bar(hwnd);
    invalidate_tree(hwnd, true);
  } else {
    invalidate_tree(window->parent, true);
  }
  // Sent last, when record, framebuffer and surface agree on the new size.
  SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(clamp16(width), clamp16(height)));
}

void destroy_window_tree(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window) return;
  // A parent hears WM_DESTROY before its children do, while they still exist and can be asked for
  // their contents.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  window = find_window(hwnd);
  if (!window) return;
  // A copy, because each child removes itself from window->children when it is forgotten.
  std::vector<HWND> children = window->children;
  for (HWND child : children) destroy_window_tree(child);
  forget_window(hwnd);
}

}  // namespace tessary::windowing

ATOM RegisterClass(const WNDCLASS* wndclass) {
  ensure_started();
  if (!wndclass || !wndclass->lpszClassName || !wndclass->lpfnWndProc) return 0;
  // Registering a name again overwrites its entry. Existing windows keep the copy of the class
  // they were created with.
  WindowClass& entry = layer().classes[wndclass->lpszClassName];
  entry.style = wndclass->style;
  entry.proc = wndclass->lpfnWndProc;
  entry.background = wndclass->hbrBackground;
  entry.cursor = wndclass->hCursor;
  entry.menu_name = wndclass->lpszMenuName ? wndclass->lpszMenuName : "";
  return static_cast<ATOM>(layer().classes.size());
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  void* create_params) {
  ensure_started();
  auto found = class_name ? layer().classes.find(class_name) : layer().classes.end();
  if (found == layer().classes.end()) return 0;
  Window window;
  window.window_class = found->second;
  window.proc = found->second.proc;
  window.text = title ? title : "";
  window.style = style;
  window.instance = instance;
  // Without WS_CHILD, or with a parent that does not exist, the window becomes top-level and the
  // handle passed as parent is stored as its owner.
  bool child = (style & WS_CHILD) && find_window(parent);
  window.parent = child ? parent : 0;
  window.owner = child ? 0 : parent;
  // A menu passed by the caller takes precedence over the one its class names; children get none.
  window.menu = child ? 0 : (menu ? menu : menu_from_name(found->second.menu_name));
  place_default(window, x, y, width, height);
  HWND hwnd = create_window_record(std::move(window));
  CREATESTRUCT record{
      create_params, instance,  find_window(hwnd)->menu, parent, height, width, y, x, style,
      title,         class_name};
  if (!send_create(hwnd, record)) {
    DestroyWindow(hwnd);
    return 0;
  }
  send_size_and_move(hwnd);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // Handlers of the messages sent above may have destroyed the window, in which case the caller
  // gets 0.
  return find_window(hwnd) ? hwnd : 0;
}

LPCREATESTRUCT CreateStructFromLParam(LPARAM lParam) {
  auto& records = layer().creation_records;
  auto found = records.find(lParam);
  return found == records.end() ? nullptr : &found->second;
}

BOOL ShowWindow(HWND hwnd, int16_t show_command) {
  Window* window = find_window(hwnd);
  if (!window) return FALSE;
  BOOL was_visible = window->visible;
  bool show = show_command != SW_HIDE;
  if (show == static_cast<bool>(was_visible)) return was_visible;
  // Done while the window still counts as visible, as what lies beneath is about to show.
  if (!show) invalidate_uncovered(hwnd);
  window->visible = show;
  if (!window->parent) layer().backend->show_surface(window->surface, show);
  if (show) {
    if (!window->parent) draw_menu_bar(hwnd);
    invalidate_tree(hwnd, true);
    // The first top-level window shown takes the focus if no living window has it.
    if (!window->parent && !find_window(layer().focus)) SetFocus(hwnd);
  } else if (window->parent) {
    invalidate_tree(window->parent, true);
  }
  return was_visible;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window) return FALSE;
  // Saved now, since the record is gone by the time focus is moved.
  HWND owner = window->owner;
  destroy_owned_windows(hwnd);
  // Destroying the owned windows ran program code that may have destroyed this window too, hence
  // the fresh lookup.
  HWND parent = find_window(hwnd) ? find_window(hwnd)->parent : 0;
  destroy_window_tree(hwnd);
  if (parent) invalidate_tree(parent, true);
  move_focus_after_destroy(owner ? owner : parent);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return find_window(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  for (Window* window = find_window(hwnd); window; window = find_window(window->parent))
    if (!window->visible) return FALSE;
  // The loop also ends without a result for an unknown handle, which must answer FALSE.
  return find_window(hwnd) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* window = find_window(hwnd);
  if (!window) return FALSE;
  // The answer is about the state before the call: TRUE if the window was disabled.
  BOOL was_disabled = window->enabled ? FALSE : TRUE;
  if (window->enabled != static_cast<bool>(enable)) {
    window->enabled = enable;
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  }
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* window = find_window(hwnd);
  return window && window->enabled ? TRUE : FALSE;
}

void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
  Window* window = find_window(hwnd);
  if (!window) return;
  // For a top-level window height includes the menu bar; a child has no bar and uses it whole. It
  // is worked out before set_position, whose WM_MOVE may end the window.
  int client_height = height - (window->parent ? 0 : menu_bar_height(*window));
  set_position(hwnd, x, y);
  set_client_size(hwnd, width, client_height);
  if (repaint) invalidate_tree(hwnd, true);
}

HWND GetParent(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window) return 0;
  return window->parent ? window->parent : window->owner;
}

HWND SetFocus(HWND hwnd) {
  Layer& state = layer();
  HWND previous = state.focus;
  if (hwnd && !find_window(hwnd)) return previous;
  if (previous == hwnd) return previous;
  // Changed before either message goes out, so a handler that calls GetFocus already sees the new
  // window.
  state.focus = hwnd;
  if (find_window(previous)) {
    SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    if (find_window(previous)) draw_control(previous);
  }
  if (find_window(hwnd)) {
    SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    if (find_window(hwnd)) draw_control(hwnd);
  }
  return previous;
}

HWND GetFocus() { return layer().focus; }

void SetWindowText(HWND hwnd, LPCSTR text) {
  Window* window = find_window(hwnd);
  if (!window) return;
  window->text = text ? text : "";
  if (!window->parent)
    layer().backend->set_title(window->surface, Font::without_mnemonic(window->text));
  else
    invalidate_tree(hwnd, true);
}

int16_t GetWindowText(HWND hwnd, LPSTR buffer, int16_t buffer_size) {
  Window* window = find_window(hwnd);
  if (!buffer || buffer_size <= 0) return 0;
  std::string text = window ? window->text : "";
  // One byte is kept for the terminator: with a buffer of 5, "Caption" is cut to "Capt" and the
  // result is 4.
  size_t length = std::min(text.size(), static_cast<size_t>(buffer_size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int16_t>(length);
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* window = find_window(hwnd);
  *rect = {0, 0, 0, 0};
  if (window) *rect = {0, 0, clamp16(window->client_width), clamp16(window->client_height)};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* window = find_window(hwnd);
  *rect = {0, 0, 0, 0};
  if (!window) return;
  // The framebuffer's size counts the menu bar in. A child has no bar, so further down its client
  // size serves as its whole size.
  if (!window->parent) {
    *rect = {clamp16(window->x), clamp16(window->y), clamp16(window->x + window->pixels.width()),
             clamp16(window->y + window->pixels.height())};
    return;
  }
  POINT origin = client_origin_on_screen(hwnd);
  *rect = {origin.x, origin.y, clamp16(origin.x + window->client_width),
           clamp16(origin.y + window->client_height)};
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // Goes through WM_CLOSE instead of destroying directly, so the program's own handler can
      // still ask or refuse.
      if (wParam == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSCHAR:
      open_popup_by_mnemonic(hwnd, static_cast<char>(wParam));
      return 0;
    case WM_NCLBUTTONDOWN: {
      Window* window = find_window(hwnd);
      if (!window) return 0;
      // lParam holds screen coordinates, and the signed cast keeps those left of or above the
      // origin negative: 0xFFF6 is -10. Subtracting the window's position makes them relative to
      // its top left corner, so 60 on screen with the window at 40 gives 20.
      int popup = popup_at(hwnd, static_cast<int16_t>(LOWORD(lParam)) - window->x,
                           static_cast<int16_t>(HIWORD(lParam)) - window->y);
      if (popup >= 0) track_popup(hwnd, static_cast<size_t>(popup));
      return 0;
    }
    case WM_ERASEBKGND:
      erase_background(hwnd);
      return 1;
    default:
      return 0;
  }
}
