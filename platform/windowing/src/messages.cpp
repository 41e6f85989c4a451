// The program's one message queue: posting, sending, taking messages in
// their order, and turning the backend's input events into messages. What
// comes next is decided in one place (TakeMessage), so that GetMessage,
// PeekMessage and the modal loops all keep the same order.
#include <cstdio>

#include "core.h"

using namespace tessary::windowing;

namespace {

bool InRange(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;  // the platform's "any message"
  return message >= first && message <= last;
}

bool ForWindow(HWND target, HWND filter) {
  return filter == 0 || IsSameOrDescendant(target, filter);
}

HWND InvalidWindowIn(HWND hwnd, HWND filter, bool fresh_only) {
  Window* window = WindowOf(hwnd);
  if (!window || !window->visible) return 0;
  bool wanted = window->invalid && !(fresh_only && window->paint_offered);
  if (wanted && ForWindow(hwnd, filter)) return hwnd;
  for (HWND child : window->children)
    if (HWND found = InvalidWindowIn(child, filter, fresh_only)) return found;
  return 0;
}

HWND NextInvalidWindow(HWND filter, bool fresh_only) {
  for (HWND hwnd : TheLayer().z_order)
    if (HWND found = InvalidWindowIn(hwnd, filter, fresh_only)) return found;
  return 0;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, MillisecondsSinceStart(), {0, 0}};
}

bool TakePosted(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  auto& posted = TheLayer().posted;
  for (auto it = posted.begin(); it != posted.end(); ++it) {
    if (!InRange(it->message, first, last) || !ForWindow(it->hwnd, filter)) continue;
    *msg = *it;
    if (remove) posted.erase(it);
    return true;
  }
  return false;
}

// WM_QUIT belongs to no window, so a request for one window's messages
// never takes it.
bool TakeQuit(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  Layer& state = TheLayer();
  if (!state.quit_pending || filter != 0 || !InRange(WM_QUIT, first, last)) return false;
  *msg = MakeMessage(0, WM_QUIT, state.quit_code, 0);
  if (remove) state.quit_pending = false;
  return true;
}

// fresh_only: only a window whose WM_PAINT was not handed out since it was
// invalidated (see TakeMessage).
bool TakePaint(MSG* msg, HWND filter, UINT first, UINT last, bool fresh_only) {
  if (!InRange(WM_PAINT, first, last)) return false;
  HWND hwnd = NextInvalidWindow(filter, fresh_only);
  if (!hwnd) return false;
  WindowOf(hwnd)->paint_offered = true;
  *msg = MakeMessage(hwnd, WM_PAINT, 0, 0);
  return true;
}

bool PullOneInput() {
  InputEvent event;
  if (!TheLayer().backend->PollEvent(event)) return false;
  if (event.kind == InputKind::kStep)
    event.step();
  else
    ConvertInput(event);
  return true;
}

// Order: posted messages, the quit message, input, paint. A script is
// input that waits for the program to be idle, so there a window's first
// WM_PAINT since its invalidation comes before the next script step; a
// paint the program left unhandled does not hold the script up.
bool TakeMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool may_pull_script) {
  bool live_input = TheLayer().backend->InputArrivesByItself();
  bool may_pull = may_pull_script || live_input;
  while (true) {
    if (TakePosted(msg, filter, first, last, remove)) return true;
    if (TakeQuit(msg, filter, first, last, remove)) return true;
    if (!live_input && TakePaint(msg, filter, first, last, true)) return true;
    if (may_pull && PullOneInput()) continue;
    return TakePaint(msg, filter, first, last, false);
  }
}

}  // namespace

namespace tessary::windowing {
// The run ends as a program ends itself, through WM_QUIT, so a test whose
// script was too short fails on its checks rather than hanging.
void NoteScriptExhausted() {
  Layer& state = TheLayer();
  if (!state.script_exhausted)
    std::fprintf(stderr,
                 "windowing: the headless input script is used up while the "
                 "program waits for input; ending the run\n");
  state.script_exhausted = true;
  state.quit_pending = true;
  state.quit_code = headless::kScriptExhaustedExitCode;
}
}  // namespace tessary::windowing

namespace {

Window* WindowOfSurface(int surface) {
  for (HWND hwnd : TheLayer().z_order) {
    Window* window = WindowOf(hwnd);
    if (window && window->surface == surface) return window;
  }
  return nullptr;
}

void PostWithPoint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  MSG msg = MakeMessage(hwnd, message, wParam, lParam);
  msg.pt = screen;
  TheLayer().posted.push_back(msg);
}

// The mouse over a disabled window (the owner of a modal dialog) does
// nothing. A press on the menu bar is a click outside the client area,
// which DefWindowProc turns into an open popup.
void ConvertMouse(const InputEvent& event) {
  Window* top = WindowOfSurface(event.surface);
  if (!top || !top->visible || !top->enabled) return;
  POINT screen{static_cast<int16_t>(top->x + event.x), static_cast<int16_t>(top->y + event.y)};
  int client_y = event.y - MenuBarHeight(*top);
  if (client_y < 0) {
    if (event.kind == InputKind::kMouseDown)
      PostWithPoint(top->handle, WM_NCLBUTTONDOWN, 0, MAKELPARAM(screen.x, screen.y), screen);
    return;
  }
  HWND target = ChildAt(top->handle, event.x, client_y);
  Box client = ClientBoxOnSurface(target);
  auto x = static_cast<int16_t>(event.x - client.left);
  auto y = static_cast<int16_t>(event.y - client.top);
  UINT message = event.kind == InputKind::kMouseMove   ? WM_MOUSEMOVE
                 : event.kind == InputKind::kMouseDown ? WM_LBUTTONDOWN
                                                       : WM_LBUTTONUP;
  PostWithPoint(target, message, event.kind == InputKind::kMouseDown ? 1 : 0, MAKELPARAM(x, y),
                screen);
}

// While a modal dialog disables the focus's window, keys go to the topmost
// enabled window: the dialog.
HWND KeyboardTarget() {
  HWND focus = TheLayer().focus;
  Window* top = WindowOf(TopLevelOf(focus));
  if (top && top->enabled && top->visible) return focus;
  return TopmostEnabledWindow();
}

void ConvertKey(const InputEvent& event) {
  HWND target = KeyboardTarget();
  if (!target) return;
  bool down = event.kind == InputKind::kKeyDown;
  UINT message = event.alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // lParam as windowing.h lays it out: a repeat count of 1, the typed
  // character for TranslateMessage, Alt, and the release bits.
  uint32_t bits = 1u | (static_cast<uint32_t>(static_cast<unsigned char>(event.character)) << 16);
  if (event.alt) bits |= kKeyAltDown;
  if (!down) bits |= 0xC0000000u;
  PostWithPoint(target, message, event.key, static_cast<LPARAM>(bits), {0, 0});
}

void ConvertClose(const InputEvent& event) {
  Window* top = WindowOfSurface(event.surface);
  if (top && top->enabled) Post(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace

namespace tessary::windowing {

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TheLayer().posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
}

void ConvertInput(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::kMouseMove:
    case InputKind::kMouseDown:
    case InputKind::kMouseUp:
      ConvertMouse(event);
      break;
    case InputKind::kKeyDown:
    case InputKind::kKeyUp:
      ConvertKey(event);
      break;
    case InputKind::kClose:
      ConvertClose(event);
      break;
    case InputKind::kMoved:
      if (Window* top = WindowOfSurface(event.surface)) SetPosition(top->handle, event.x, event.y);
      break;
    case InputKind::kResized:
      if (Window* top = WindowOfSurface(event.surface))
        SetClientSize(top->handle, event.x, event.y - MenuBarHeight(*top));
      break;
    case InputKind::kExposed:
      if (Window* top = WindowOfSurface(event.surface)) RepaintExposed(top->handle);
      break;
    case InputKind::kStep:
      event.step();
      break;
  }
}

bool NextModalMessage(MSG& msg) {
  if (GetMessage(&msg, 0, 0, 0)) return true;
  PostQuitMessage(static_cast<int16_t>(msg.wParam));
  return false;
}

}  // namespace tessary::windowing

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = WindowOf(hwnd);
  if (!window || !window->proc) return 0;
  return window->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0 && !WindowOf(hwnd)) return FALSE;
  Post(hwnd, message, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int16_t exit_code) {
  TheLayer().quit_pending = true;
  TheLayer().quit_code = static_cast<WPARAM>(exit_code);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  EnsureStarted();
  Layer& state = TheLayer();
  // Before waiting, the display is brought up to date; a headless backend
  // with its script used up will never have input again.
  while (!TakeMessage(msg, hwnd, first, last, true, true)) {
    PresentAll();
    if (!state.backend->WaitForEvent()) NoteScriptExhausted();
  }
  if (msg->message == WM_PAINT) PresentAll();
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  EnsureStarted();
  bool unfiltered = hwnd == 0 && first == 0 && last == 0;
  bool found = TakeMessage(msg, hwnd, first, last, flags & PM_REMOVE, unfiltered);
  PresentAll();
  return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto character = static_cast<WPARAM>((msg->lParam >> 16) & 0xFF);
  if (character == 0) return FALSE;
  UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  MSG typed = MakeMessage(msg->hwnd, message, character, msg->lParam);
  // Next in the queue, ahead of input that arrived meanwhile, as the
  // character belongs right after its key press.
  TheLayer().posted.push_front(typed);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void UpdateWindow(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window || !IsWindowVisible(hwnd)) return;
  // Sent, not queued: the window is painted when UpdateWindow returns.
  if (window->invalid) SendMessage(hwnd, WM_PAINT, 0, 0);
  window = WindowOf(hwnd);
  if (!window) return;
  std::vector<HWND> children = window->children;
  for (HWND child : children) UpdateWindow(child);
  PresentAll();
}
