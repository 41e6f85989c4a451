// A recording window for the layer's tests: every message it receives is
// logged, and a test may handle messages itself through `handler`.
#ifndef TESSARY_WINDOWING_TEST_WINDOW_H_
#define TESSARY_WINDOWING_TEST_WINDOW_H_

#include <functional>
#include <vector>

#include "tessary/windowing.h"
#include "tessary/windowing_headless.h"

namespace tessary::test_support {

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Returns true when it handled the message; `result` is then returned.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;

extern std::vector<Logged> log;
extern Handler handler;

// Starts a fresh headless run and clears the log and handler.
void StartRun();
// A shown CW_USEDEFAULT overlapped window of a class with the given
// background brush and menu name; WM_DESTROY quits with 0, WM_PAINT paints
// nothing.
HWND CreateTestWindow(const char* menu_name = nullptr, int16_t brush = WHITE_BRUSH);
std::vector<UINT> MessagesOf(HWND hwnd);
// Runs the usual message loop with the accelerator table; returns the
// quit message's wParam.
WPARAM RunMessageLoop(HWND hwnd, HACCEL accel);

}  // namespace tessary::test_support

#endif  // TESSARY_WINDOWING_TEST_WINDOW_H_
