// A short run on the SDL2 backend: a window with a menu, a modeless
// dialog, one painted rectangle, then the window closes itself. The one
// test of the layer that needs a display; the others run headless.
#include <cstdio>

#include "tessary/windowing.h"

namespace {

// Counts finished paints; WINMAIN expects exactly one after UpdateWindow.
int paints = 0;

LRESULT SmokeWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC hdc = BeginPaint(hwnd, &paint);
      SelectObject(hdc, GetStockObject(BLACK_BRUSH));
      Rectangle(hdc, 10, 10, 100, 60);
      EndPaint(hwnd, &paint);
      ++paints;
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

BOOL SmokeDialogProc(HWND hdlg, UINT message, WPARAM, LPARAM) {
  if (message != WM_CLOSE) return message == WM_INITDIALOG;
  DestroyWindow(hdlg);
  return TRUE;
}

}  // namespace

int16_t WINMAIN(HINSTANCE instance, HINSTANCE, LPSTR, int16_t show) {
  WNDCLASS wndclass{};
  wndclass.style = CS_HREDRAW | CS_VREDRAW;
  wndclass.lpfnWndProc = SmokeWindowProc;
  wndclass.hInstance = instance;
  wndclass.hCursor = LoadCursor(0, IDC_ARROW);
  wndclass.hbrBackground = GetStockObject(WHITE_BRUSH);
  wndclass.lpszMenuName = "SMOKE_MENU";
  wndclass.lpszClassName = "Smoke";
  RegisterClass(&wndclass);
  HWND hwnd = CreateWindow("Smoke", "Smoke test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, nullptr);
  ShowWindow(hwnd, show);
  UpdateWindow(hwnd);
  HWND hdlg = CreateDialog(instance, "SMOKE_BOX", hwnd, SmokeDialogProc);
  if (!hwnd || !hdlg || paints != 1 || !GetMenu(hwnd)) {
    std::fprintf(stderr, "smoke: window %u, dialog %u, paints %d\n", hwnd, hdlg, paints);
    return 2;
  }
  PostMessage(hdlg, WM_CLOSE, 0, 0);
  PostMessage(hwnd, WM_CLOSE, 0, 0);
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return IsWindow(hdlg) ? 3 : static_cast<int16_t>(msg.wParam);
}
