// Cursors, icons and text formatting: the few calls that concern no window,
// kept out of the files that deal with windows.
#include <cstdarg>
#include <cstdio>

#include "core.h"

using namespace tessary::windowing;

HCURSOR LoadCursor(HINSTANCE instance, WORD cursor_id) {
  if (instance) return 0;  // programs carry no cursors of their own here
  if (cursor_id == IDC_ARROW) return kArrowCursor;
  if (cursor_id == IDC_WAIT) return kWaitCursor;
  return 0;
}

HICON LoadIcon(HINSTANCE instance, WORD icon_id) {
  return !instance && icon_id == IDI_APPLICATION ? kApplicationIcon : 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
  EnsureStarted();
  Layer& state = TheLayer();
  HCURSOR previous = state.cursor;
  if (cursor != kArrowCursor && cursor != kWaitCursor) return previous;  // the only two there are
  state.cursor = cursor;
  state.backend->SetCursor(cursor == kWaitCursor ? CursorShape::kWait : CursorShape::kArrow);
  return previous;
}

HCURSOR GetCursor() { return TheLayer().cursor; }

int16_t wsprintf(LPSTR buffer, LPCSTR format, ...) {
  if (!buffer || !format) return 0;
  va_list arguments;
  va_start(arguments, format);
  int written = std::vsnprintf(buffer, kWsprintfLimit, format, arguments);
  va_end(arguments);
  if (written < 0) {  // a format vsnprintf cannot write: nothing rather than half
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<int16_t>(written < kWsprintfLimit ? written : kWsprintfLimit - 1);
}
