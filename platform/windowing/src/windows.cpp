// Window classes and the calls that make, show, move, size, focus and
// destroy windows, with DefWindowProc's default handling. What every part
// asks about a window's geometry is in layer.cpp; this file holds what
// changes a window, so that each change invalidates and reports (WM_SIZE,
// WM_MOVE, WM_DESTROY) in one place.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "core.h"
#include "font.h"

using namespace tessary::windowing;

namespace {

// Windows placed with CW_USEDEFAULT step down and right, one step per
// top-level window, so that a new one never hides the last one entirely.
constexpr int kCascadeStart = 40;
constexpr int kCascadeStep = 24;

// A size or position as a program's 16-bit int; INT16_MIN stays out, as it
// is CW_USEDEFAULT.
int16_t Clamp16(int value) {
  return static_cast<int16_t>(std::clamp(value, INT16_MIN + 1, INT16_MAX));
}

HMENU MenuFromName(const std::string& name) {
  for (const ResourceScript& script : RegisteredResources())
    if (const MenuResource* menu = script.Menu(name)) return MenuFromResource(*menu);
  return 0;
}

// CreateWindow's size is that of the whole surface, so a menu bar takes its
// height from the client area; the default size is a client area's.
void PlaceDefault(Window& window, int16_t x, int16_t y, int16_t width, int16_t height) {
  int cascade = kCascadeStart + kCascadeStep * static_cast<int>(TheLayer().z_order.size());
  window.x = x == CW_USEDEFAULT ? cascade : x;
  window.y = y == CW_USEDEFAULT || x == CW_USEDEFAULT ? cascade : y;
  bool default_size = width == CW_USEDEFAULT;
  window.client_width = default_size ? kDefaultClientWidth : std::max<int>(width, 0);
  int outer_height =
      default_size ? kDefaultClientHeight + MenuBarHeight(window) : std::max<int>(height, 0);
  window.client_height = std::max(outer_height - MenuBarHeight(window), 0);
}

void SendSizeAndMove(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window) return;
  SendMessage(hwnd, WM_SIZE, 0,
              MAKELPARAM(Clamp16(window->client_width), Clamp16(window->client_height)));
  POINT origin = ClientOriginOnScreen(hwnd);
  SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

// lParam cannot carry a pointer, so WM_CREATE gets a key to the record,
// which CreateStructFromLParam finds while the message is handled. A
// procedure that answers -1 refuses the window.
bool SendCreate(HWND hwnd, const CREATESTRUCT& record) {
  Layer& state = TheLayer();
  LPARAM key = hwnd;
  state.creation_records[key] = record;
  LRESULT answer = SendMessage(hwnd, WM_CREATE, 0, key);
  state.creation_records.erase(key);
  return answer != -1;
}

// Drops everything that still names the window, so that no later message,
// paint or drawing call reaches a handle that is gone.
void ForgetWindow(HWND hwnd) {
  Layer& state = TheLayer();
  Window* window = WindowOf(hwnd);
  if (!window) return;
  InvalidateUncovered(hwnd);
  if (window->surface) state.backend->DestroySurface(window->surface);
  if (Window* parent = WindowOf(window->parent)) std::erase(parent->children, hwnd);
  std::erase(state.z_order, hwnd);
  std::erase_if(state.posted, [hwnd](const MSG& msg) { return msg.hwnd == hwnd; });
  std::erase_if(state.contexts, [hwnd](const auto& entry) { return entry.second.hwnd == hwnd; });
  if (window->menu && !window->parent) state.menus.erase(window->menu);
  state.windows.erase(hwnd);
}

// Owned top-level windows (a main window's dialogs) go before their owner.
void DestroyOwnedWindows(HWND owner) {
  std::vector<HWND> owned;
  for (const auto& [hwnd, window] : TheLayer().windows)
    if (window.owner == owner && !window.parent) owned.push_back(hwnd);
  for (HWND hwnd : owned) DestroyWindow(hwnd);
}

// Keys must keep reaching a window: the focus goes back to the owner or
// parent, or else to the topmost enabled window.
void MoveFocusAfterDestroy(HWND owner) {
  Layer& state = TheLayer();
  if (WindowOf(state.focus)) return;
  state.focus = 0;
  HWND next = WindowOf(owner) ? owner : TopmostEnabledWindow();
  if (next) SetFocus(next);
}

bool OpenPopupByMnemonic(HWND hwnd, char typed) {
  Window* window = WindowOf(hwnd);
  if (!window || window->parent || !window->menu) return false;
  const Menu& menu = TheLayer().menus[window->menu];
  char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
  for (size_t i = 0; i < menu.popups.size(); ++i) {
    if (Font::Mnemonic(menu.popups[i].title) != wanted) continue;
    TrackPopup(hwnd, i);
    return true;
  }
  return false;
}

void EraseBackground(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  Framebuffer* pixels = SurfacePixelsOf(hwnd);
  if (!window || !pixels) return;
  bool hollow = false;
  uint32_t colour = BrushColour(window->window_class.background, hollow);
  Box client = ClientBoxOnSurface(hwnd);
  if (!hollow) pixels->Fill(client, colour, client);
  MarkForPresent(hwnd);
}

}  // namespace

namespace tessary::windowing {

HWND CreateWindowRecord(Window window) {
  Layer& state = TheLayer();
  window.handle = NewHandle();
  HWND hwnd = window.handle;
  if (window.parent) {
    if (Window* parent = WindowOf(window.parent)) parent->children.push_back(hwnd);
  } else {
    int height = window.client_height + MenuBarHeight(window);
    window.pixels = Framebuffer(window.client_width, height);
    window.surface =
        state.backend->CreateSurface(Font::WithoutMnemonic(window.text), window.x, window.y,
                                     window.client_width, height, window.style & WS_THICKFRAME);
    state.z_order.push_back(hwnd);
  }
  state.windows.emplace(hwnd, std::move(window));
  return hwnd;
}

void SetPosition(HWND hwnd, int x, int y) {
  Window* window = WindowOf(hwnd);
  if (!window || (window->x == x && window->y == y)) return;
  InvalidateUncovered(hwnd);
  window->x = x;
  window->y = y;
  if (!window->parent) {
    TheLayer().backend->PlaceSurface(window->surface, x, y, window->pixels.Width(),
                                     window->pixels.Height());
    POINT origin = ClientOriginOnScreen(hwnd);
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  } else {
    InvalidateTree(window->parent, true);
  }
}

// Any change of size repaints the whole client area: the layer keeps no
// record of which part stayed valid.
void SetClientSize(HWND hwnd, int width, int height) {
  Window* window = WindowOf(hwnd);
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (!window || (window->client_width == width && window->client_height == height)) return;
  InvalidateUncovered(hwnd);
  window->client_width = width;
  window->client_height = height;
  if (!window->parent) {
    int outer_height = height + MenuBarHeight(*window);
    window->pixels.Resize(width, outer_height);
    TheLayer().backend->PlaceSurface(window->surface, window->x, window->y, width, outer_height);
    PaintMenuBar(hwnd);
    InvalidateTree(hwnd, true);
  } else {
    InvalidateTree(window->parent, true);
  }
  SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(Clamp16(width), Clamp16(height)));
}

// A window gets WM_DESTROY before its children do; its procedure may destroy
// it meanwhile, which ends the walk.
void DestroyWindowTree(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window) return;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  window = WindowOf(hwnd);
  if (!window) return;
  std::vector<HWND> children = window->children;
  for (HWND child : children) DestroyWindowTree(child);
  ForgetWindow(hwnd);
}

}  // namespace tessary::windowing

ATOM RegisterClass(const WNDCLASS* wndclass) {
  EnsureStarted();
  if (!wndclass || !wndclass->lpszClassName || !wndclass->lpfnWndProc) return 0;
  WindowClass& entry = TheLayer().classes[wndclass->lpszClassName];
  entry.style = wndclass->style;
  entry.proc = wndclass->lpfnWndProc;
  entry.background = wndclass->hbrBackground;
  entry.cursor = wndclass->hCursor;
  entry.menu_name = wndclass->lpszMenuName ? wndclass->lpszMenuName : "";
  return static_cast<ATOM>(TheLayer().classes.size());
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  void* create_params) {
  EnsureStarted();
  auto found = class_name ? TheLayer().classes.find(class_name) : TheLayer().classes.end();
  if (found == TheLayer().classes.end()) return 0;
  Window window;
  window.window_class = found->second;
  window.proc = found->second.proc;
  window.text = title ? title : "";
  window.style = style;
  window.instance = instance;
  bool child = (style & WS_CHILD) && WindowOf(parent);
  window.parent = child ? parent : 0;
  window.owner = child ? 0 : parent;
  window.menu = child ? 0 : (menu ? menu : MenuFromName(found->second.menu_name));
  PlaceDefault(window, x, y, width, height);
  HWND hwnd = CreateWindowRecord(std::move(window));
  CREATESTRUCT record{
      create_params, instance,  WindowOf(hwnd)->menu, parent, height, width, y, x, style,
      title,         class_name};
  if (!SendCreate(hwnd, record)) {
    DestroyWindow(hwnd);
    return 0;
  }
  SendSizeAndMove(hwnd);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return WindowOf(hwnd) ? hwnd : 0;  // its procedure may have destroyed it
}

LPCREATESTRUCT CreateStructFromLParam(LPARAM lParam) {
  auto& records = TheLayer().creation_records;
  auto found = records.find(lParam);
  return found == records.end() ? nullptr : &found->second;
}

BOOL ShowWindow(HWND hwnd, int16_t show_command) {
  Window* window = WindowOf(hwnd);
  if (!window) return FALSE;
  BOOL was_visible = window->visible;
  bool show = show_command != SW_HIDE;
  if (show == static_cast<bool>(was_visible)) return was_visible;
  if (!show) InvalidateUncovered(hwnd);
  window->visible = show;
  if (!window->parent) TheLayer().backend->ShowSurface(window->surface, show);
  if (show) {
    if (!window->parent) PaintMenuBar(hwnd);
    InvalidateTree(hwnd, true);
    // Shown while no window has the focus, it takes it: keys need no click.
    if (!window->parent && !WindowOf(TheLayer().focus)) SetFocus(hwnd);
  } else if (window->parent) {
    InvalidateTree(window->parent, true);
  }
  return was_visible;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window) return FALSE;
  HWND owner = window->owner;
  DestroyOwnedWindows(hwnd);
  HWND parent = WindowOf(hwnd) ? WindowOf(hwnd)->parent : 0;
  DestroyWindowTree(hwnd);
  if (parent) InvalidateTree(parent, true);
  MoveFocusAfterDestroy(owner ? owner : parent);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return WindowOf(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  for (Window* window = WindowOf(hwnd); window; window = WindowOf(window->parent))
    if (!window->visible) return FALSE;
  return WindowOf(hwnd) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* window = WindowOf(hwnd);
  if (!window) return FALSE;
  BOOL was_disabled = window->enabled ? FALSE : TRUE;
  if (window->enabled != static_cast<bool>(enable)) {
    window->enabled = enable;
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  }
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  return window && window->enabled ? TRUE : FALSE;
}

void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
  Window* window = WindowOf(hwnd);
  if (!window) return;
  int client_height = height - (window->parent ? 0 : MenuBarHeight(*window));
  SetPosition(hwnd, x, y);
  SetClientSize(hwnd, width, client_height);
  if (repaint) InvalidateTree(hwnd, true);
}

HWND GetParent(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window) return 0;
  return window->parent ? window->parent : window->owner;
}

// The procedures may destroy windows while they handle WM_KILLFOCUS or
// WM_SETFOCUS, so each step looks the windows up again. Controls are drawn
// again because a push button shows whether it has the focus.
HWND SetFocus(HWND hwnd) {
  Layer& state = TheLayer();
  HWND previous = state.focus;
  if (hwnd && !WindowOf(hwnd)) return previous;
  if (previous == hwnd) return previous;
  state.focus = hwnd;
  if (WindowOf(previous)) {
    SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    if (WindowOf(previous)) DrawControl(previous);
  }
  if (WindowOf(hwnd)) {
    SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    if (WindowOf(hwnd)) DrawControl(hwnd);
  }
  return previous;
}

HWND GetFocus() { return TheLayer().focus; }

void SetWindowText(HWND hwnd, LPCSTR text) {
  Window* window = WindowOf(hwnd);
  if (!window) return;
  window->text = text ? text : "";
  if (!window->parent)
    TheLayer().backend->SetTitle(window->surface, Font::WithoutMnemonic(window->text));
  else
    InvalidateTree(hwnd, true);
}

int16_t GetWindowText(HWND hwnd, LPSTR buffer, int16_t buffer_size) {
  Window* window = WindowOf(hwnd);
  if (!buffer || buffer_size <= 0) return 0;
  std::string text = window ? window->text : "";
  size_t length = std::min(text.size(), static_cast<size_t>(buffer_size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int16_t>(length);
}

void GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* window = WindowOf(hwnd);
  *rect = {0, 0, 0, 0};
  if (window) *rect = {0, 0, Clamp16(window->client_width), Clamp16(window->client_height)};
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return;
  Window* window = WindowOf(hwnd);
  *rect = {0, 0, 0, 0};
  if (!window) return;
  if (!window->parent) {
    *rect = {Clamp16(window->x), Clamp16(window->y), Clamp16(window->x + window->pixels.Width()),
             Clamp16(window->y + window->pixels.Height())};
    return;
  }
  POINT origin = ClientOriginOnScreen(hwnd);
  *rect = {origin.x, origin.y, Clamp16(origin.x + window->client_width),
           Clamp16(origin.y + window->client_height)};
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      if (wParam == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSCHAR:
      OpenPopupByMnemonic(hwnd, static_cast<char>(wParam));
      return 0;
    case WM_NCLBUTTONDOWN: {  // lParam is on the screen, the popup titles on the surface
      Window* window = WindowOf(hwnd);
      if (!window) return 0;
      int popup = PopupAt(hwnd, static_cast<int16_t>(LOWORD(lParam)) - window->x,
                          static_cast<int16_t>(HIWORD(lParam)) - window->y);
      if (popup >= 0) TrackPopup(hwnd, static_cast<size_t>(popup));
      return 0;
    }
    case WM_ERASEBKGND:
      EraseBackground(hwnd);
      return 1;  // erased, so BeginPaint leaves fErase FALSE
    default:
      return 0;
  }
}
