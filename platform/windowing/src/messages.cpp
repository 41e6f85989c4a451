// The program's one message queue: posting, sending, taking messages in
// their order, and turning input events into messages.
#include <cstdio>

#include "core.h"

using namespace tessary::windowing;

namespace {

// A range of 0 to 0 means no range filter. Otherwise both ends count, so first = last = WM_PAINT
// accepts WM_PAINT alone.
bool in_range(UINT message, UINT first, UINT last) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

bool for_window(HWND target, HWND filter) {
  return filter == 0 || is_same_or_descendant(target, filter);
}

// Depth first, parent before children. A hidden window ends the search of its whole branch, while
// a visible one that is passed over, being valid, filtered out or already offered, still has its
// children searched.
HWND invalid_window_in(HWND hwnd, HWND filter, bool fresh_only) {
  Window* window = find_window(hwnd);
  if (!window || !window->visible) return 0;
  bool wanted = window->invalid && !(fresh_only && window->paint_offered);
  if (wanted && for_window(hwnd, filter)) return hwnd;
  for (HWND child : window->children)
    if (HWND found = invalid_window_in(child, filter, fresh_only)) return found;
  return 0;
}

HWND next_invalid_window(HWND filter, bool fresh_only) {
  for (HWND hwnd : layer().z_order)
    if (HWND found = invalid_window_in(hwnd, filter, fresh_only)) return found;
  return 0;
}

MSG make_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, milliseconds_since_start(), {0, 0}};
}

// Takes the oldest match and leaves the messages it skips in their places. The loop ends right
// after the erase, because the iterator is no longer valid then.
bool take_posted(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  auto& posted = layer().posted;
  for (auto it = posted.begin(); it != posted.end(); ++it) {
    if (!in_range(it->message, first, last) || !for_window(it->hwnd, filter)) continue;
    *msg = *it;
    if (remove) posted.erase(it);
    return true;
  }
  return false;
}

bool take_quit(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  Layer& state = layer();
  // The quit message is a flag and belongs to no window, so a call with a window filter leaves it
  // pending.
  if (!state.quit_pending || filter != 0 || !in_range(WM_QUIT, first, last)) return false;
  *msg = make_message(0, WM_QUIT, state.quit_code, 0);
  if (remove) state.quit_pending = false;
  return true;
}

// The message is made up from the window's invalid flag and nothing is dequeued, so WM_PAINT comes
// back for as long as the window stays invalid.
bool take_paint(MSG* msg, HWND filter, UINT first, UINT last, bool fresh_only) {
  if (!in_range(WM_PAINT, first, last)) return false;
  HWND hwnd = next_invalid_window(filter, fresh_only);
  if (!hwnd) return false;
  find_window(hwnd)->paint_offered = true;
  *msg = make_message(hwnd, WM_PAINT, 0, 0);
  return true;
}

// True means an event was used up, not that it posted a message: a click on a disabled window
// posts none.
bool pull_one_input() {
  InputEvent event;
  if (!layer().backend->poll_event(event)) return false;
  if (event.kind == InputKind::Step)
    event.step();
  else
    convert_input(event);
  return true;
}

// Order: posted messages, the quit message, input, paint. A script is
// input that waits for the program to be idle, so there a window's first
// WM_PAINT since its invalidation comes before the next script step; a
// paint the program left unhandled does not hold the script up.
bool take_message(MSG* msg, HWND filter, UINT first, UINT last, bool remove, bool may_pull_script) {
  bool live_input = layer().backend->input_arrives_by_itself();
  // Live input may be pulled by any call, but a script moves on only when the caller allows it.
  bool may_pull = may_pull_script || live_input;
  while (true) {
    if (take_posted(msg, filter, first, last, remove)) return true;
    if (take_quit(msg, filter, first, last, remove)) return true;
    if (!live_input && take_paint(msg, filter, first, last, true)) return true;
    // The event may have posted messages, set the quit flag or invalidated a window, so the search
    // starts again from the top of the order.
    if (may_pull && pull_one_input()) continue;
    return take_paint(msg, filter, first, last, false);
  }
}

}  // namespace

namespace tessary::windowing {
// Ends the run through the usual quit flag, so the program leaves its message loop as after
// PostQuitMessage. The notice is printed once, however often this is called.
void note_script_exhausted() {
  Layer& state = layer();
  if (!state.script_exhausted)
    std::fprintf(stderr,
                 "windowing: the headless input script is used up while the "
                 "program waits for input; ending the run\n");
  state.script_exhausted = true;
  state.quit_pending = true;
  state.quit_code = headless::SCRIPT_EXHAUSTED_EXIT_CODE;
}
}  // namespace tessary::windowing

namespace {

Window* window_of_surface(int surface) {
  for (HWND hwnd : layer().z_order) {
    Window* window = find_window(hwnd);
    if (window && window->surface == surface) return window;
  }
  return nullptr;
}

void post_with_point(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  MSG msg = make_message(hwnd, message, wParam, lParam);
  msg.pt = screen;
  layer().posted.push_back(msg);
}

// Event coordinates count from the top left of the surface, menu bar included. With a bar of 20, a
// click at y = 30 has client_y 10, which picks the child; the child's own box on the surface is
// then taken off the event's position.
void convert_mouse(const InputEvent& event) {
  Window* top = window_of_surface(event.surface);
  if (!top || !top->visible || !top->enabled) return;
  POINT screen{static_cast<int16_t>(top->x + event.x), static_cast<int16_t>(top->y + event.y)};
  int client_y = event.y - menu_bar_height(*top);
  // On the menu bar only a press is passed on, in screen coordinates; moves and releases there are
  // dropped.
  if (client_y < 0) {
    if (event.kind == InputKind::MouseDown)
      post_with_point(top->handle, WM_NCLBUTTONDOWN, 0, MAKELPARAM(screen.x, screen.y), screen);
    return;
  }
  HWND target = child_at(top->handle, event.x, client_y);
  Box client = client_box_on_surface(target);
  auto x = static_cast<int16_t>(event.x - client.left);
  auto y = static_cast<int16_t>(event.y - client.top);
  UINT message = event.kind == InputKind::MouseMove   ? WM_MOUSEMOVE
                 : event.kind == InputKind::MouseDown ? WM_LBUTTONDOWN
                                                      : WM_LBUTTONUP;
  post_with_point(target, message, event.kind == InputKind::MouseDown ? 1 : 0, MAKELPARAM(x, y),
                  screen);
}

// The focus window counts only while its top-level window is enabled and visible; otherwise keys
// go to the topmost enabled window.
HWND keyboard_target() {
  HWND focus = layer().focus;
  Window* top = find_window(top_level_of(focus));
  if (top && top->enabled && top->visible) return focus;
  return topmost_enabled_window();
}

void convert_key(const InputEvent& event) {
  HWND target = keyboard_target();
  if (!target) return;
  bool down = event.kind == InputKind::KeyDown;
  UINT message = event.alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // The low word is a repeat count of 1, and bits 16 to 23 hold the character, where
  // TranslateMessage reads it: 'A' gives 0x00410001. Going through unsigned char keeps characters
  // above 0x7F from spreading their sign into the higher bits.
  uint32_t bits = 1u | (static_cast<uint32_t>(static_cast<unsigned char>(event.character)) << 16);
  if (event.alt) bits |= static_cast<uint32_t>(KEY_ALT_DOWN);
  // Bits 30 and 31 mark a release, so letting go of 'A' gives 0xC0410001.
  if (!down) bits |= 0xC0000000u;
  post_with_point(target, message, event.key, static_cast<LPARAM>(bits), {0, 0});
}

// Only asks for the close by a posted message; the window is not destroyed here.
void convert_close(const InputEvent& event) {
  Window* top = window_of_surface(event.surface);
  if (top && top->enabled) post(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace

namespace tessary::windowing {

void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  layer().posted.push_back(make_message(hwnd, message, wParam, lParam));
}

// Mouse, key and close events become posted messages, while moves, new sizes and exposures act on
// the window at once.
void convert_input(const InputEvent& event) {
  switch (event.kind) {
    case InputKind::MouseMove:
    case InputKind::MouseDown:
    case InputKind::MouseUp:
      convert_mouse(event);
      break;
    case InputKind::KeyDown:
    case InputKind::KeyUp:
      convert_key(event);
      break;
    case InputKind::Close:
      convert_close(event);
      break;
    case InputKind::Moved:
      if (Window* top = window_of_surface(event.surface))
        set_position(top->handle, event.x, event.y);
      break;
    case InputKind::Resized:
      // The event gives the height of the whole surface: 300 with a menu bar of 20 leaves 280 for
      // the client area.
      if (Window* top = window_of_surface(event.surface))
        set_client_size(top->handle, event.x, event.y - menu_bar_height(*top));
      break;
    case InputKind::Exposed:
      if (Window* top = window_of_surface(event.surface)) repaint_exposed(top->handle);
      break;
    case InputKind::Step:
      event.step();
      break;
  }
}

bool next_modal_message(MSG& msg) {
  if (GetMessage(&msg, 0, 0, 0)) return true;
  // GetMessage has already cleared the quit flag, so it is set again for the outer loop to end
  // too. The cast brings back a negative exit code such as -1.
  PostQuitMessage(static_cast<int16_t>(msg.wParam));
  return false;
}

}  // namespace tessary::windowing

// Calls the window procedure directly, past the queue, and returns its result.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = find_window(hwnd);
  if (!window || !window->proc) return 0;
  return window->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != 0 && !find_window(hwnd)) return FALSE;
  post(hwnd, message, wParam, lParam);
  return TRUE;
}

// Nothing is queued, so posted messages that match still come first. A second call before the quit
// is taken replaces the exit code.
void PostQuitMessage(int16_t exit_code) {
  layer().quit_pending = true;
  layer().quit_code = static_cast<WPARAM>(exit_code);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  ensure_started();
  Layer& state = layer();
  while (!take_message(msg, hwnd, first, last, true, true)) {
    // Drawing is shown before the wait, which may block.
    present_all();
    if (!state.backend->wait_for_event()) note_script_exhausted();
  }
  // A program whose windows are invalidated again and again never reaches the wait above, so its
  // drawing is shown here.
  if (msg->message == WM_PAINT) present_all();
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  ensure_started();
  // A peek with any filter must not advance the script.
  bool unfiltered = hwnd == 0 && first == 0 && last == 0;
  bool found = take_message(msg, hwnd, first, last, flags & PM_REMOVE, unfiltered);
  present_all();
  return found ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  auto character = static_cast<WPARAM>((msg->lParam >> 16) & 0xFF);
  if (character == 0) return FALSE;
  UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  MSG typed = make_message(msg->hwnd, message, character, msg->lParam);
  // Goes to the front, so the character is taken before anything already queued, such as the
  // release of the same key.
  layer().posted.push_front(typed);
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void UpdateWindow(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window || !IsWindowVisible(hwnd)) return;
  if (window->invalid) SendMessage(hwnd, WM_PAINT, 0, 0);
  // The window procedure may have destroyed the window while painting, so the pointer is looked up
  // afresh.
  window = find_window(hwnd);
  if (!window) return;
  // Painting a child can change the list, so a copy is walked; each call looks its window up again
  // and passes over one that is gone.
  std::vector<HWND> children = window->children;
  for (HWND child : children) UpdateWindow(child);
  present_all();
}
