// The recording window of the layer's tests: one procedure that logs every
// message and hands it to the test's handler before the usual handling.
#include "test_window.h"

#include <string>

namespace tessary::test_support {

// Provides the window that the tests watch. RecordingProc logs each message and offers it to the
// handler before its own handling, and both the log and the handler are globals that last until
// the next StartRun.
std::vector<Logged> log;
Handler handler;

namespace {

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  log.push_back({hwnd, message, wParam, lParam});
  LRESULT result = 0;
  // A handler that returns true ends the handling here, so a claimed WM_PAINT never reaches
  // BeginPaint and the window stays invalid.
  if (handler && handler(hwnd, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void StartRun() {
  tessary::headless::Reset();
  log.clear();
  handler = nullptr;
}

HWND CreateTestWindow(const char* menu_name, int16_t brush) {
  static std::string class_name;
  // Brush and menu belong to the class, not the window, so each combination needs its own class
  // name: brush 1 with "TEST_MENU" gives "TestWindow1TEST_MENU".
  class_name = "TestWindow" + std::to_string(brush) + (menu_name ? menu_name : "");
  WNDCLASS wndclass{};
  wndclass.style = CS_HREDRAW | CS_VREDRAW;
  wndclass.lpfnWndProc = RecordingProc;
  wndclass.hCursor = LoadCursor(0, IDC_ARROW);
  wndclass.hbrBackground = GetStockObject(brush);
  wndclass.lpszMenuName = menu_name;
  wndclass.lpszClassName = class_name.c_str();
  RegisterClass(&wndclass);
  HWND hwnd = CreateWindow(class_name.c_str(), "Test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, 1, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

std::vector<UINT> MessagesOf(HWND hwnd) {
  std::vector<UINT> messages;
  for (const Logged& entry : log)
    if (entry.hwnd == hwnd) messages.push_back(entry.message);
  return messages;
}

WPARAM RunMessageLoop(HWND hwnd, HACCEL accel) {
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    // A translated key has already become a command, so it must not be dispatched as a key too.
    if (TranslateAccelerator(hwnd, accel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return msg.wParam;
}

}  // namespace tessary::test_support
