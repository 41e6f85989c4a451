// The shell of the windowed demo: entry and message loop, the main window
// procedure and the procedures of the About box and the build dialog.
#include "tessaryw.h"

int16_t WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int16_t nCmdShow) {
  static char szAppName[] = "TessaryW";
  MSG msg{};

  ArrowCursor = LoadCursor(0, IDC_ARROW);
  WaitCursor = LoadCursor(0, IDC_WAIT);

  // A later instance uses the class of the first.
  if (!hPrevInstance) {
    WNDCLASS wndclass{};
    wndclass.style = CS_HREDRAW | CS_VREDRAW;
    wndclass.lpfnWndProc = WNDPROC;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = LoadIcon(0, IDI_APPLICATION);
    wndclass.hCursor = ArrowCursor;
    wndclass.hbrBackground = GetStockObject(WHITE_BRUSH);
    wndclass.lpszMenuName = "TESSARYW";
    wndclass.lpszClassName = szAppName;
    RegisterClass(&wndclass);
  }

  MainHwnd =
      CreateWindow(szAppName, "Tessary (Windows Version)", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, hInstance, nullptr);
  ShowWindow(MainHwnd, nCmdShow);
  // The first paint, and with it the whole build, runs inside this call.
  UpdateWindow(MainHwnd);

  Haccel = LoadAccelerators(hInstance, "ACCELERATORS_1");
  // A program that is closing after a cancelled build asks nothing more.
  if (!Haccel && !ProgramEnding)
    MessageBox(MainHwnd, "Can't Load Acelerators", "NOTICE", MB_ICONEXCLAMATION);

  while (GetMessage(&msg, 0, 0, 0)) {
    if (!TranslateAccelerator(MainHwnd, Haccel, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  return static_cast<int16_t>(msg.wParam);
}

LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Cleared when the first paint starts the build.
  static int16_t first_paint = 1;
  // 1 while the first paint builds the region.
  static int16_t building = 0;
  // 1 when the next paint must read the client size again.
  static int16_t resized = 0;
  static HMENU menu = 0;
  static HINSTANCE hinstance = 0;
  static DLGPROC about_dlg_proc = nullptr;
  static DLGPROC build_dlg_proc = nullptr;

  switch (message) {
    case WM_CREATE:
      if (LPCREATESTRUCT create = CreateStructFromLParam(lParam)) hinstance = create->hInstance;
      about_dlg_proc = MakeProcInstance(ABOUTDLGPROC, hinstance);
      build_dlg_proc = MakeProcInstance(BUILDDLGPROC, hinstance);
      menu = GetMenu(hwnd);
      return 0;

    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;

    case WM_CLOSE:
      // Closing the window while the build runs cancels the build, which
      // then ends the program; the window must outlive the first paint.
      if (building) {
        BuildCancelled = 1;
        return 0;
      }
      break;

    case WM_MOVE:
      if (RegionNumQC > 0) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;

    case WM_SIZE:
      // Noted at any time: a size change during the build must reach the
      // first paint after it, or the drawing keeps the old scale.
      resized = 1;
      return 0;

    case WM_PAINT: {
      // While the first build runs, and while the program ends after a
      // build without quadcodes, paints are left for later.
      if (!first_paint) {
        if (RegionNumQC == 0) return 0;
        SetCursor(WaitCursor);
      }
      PAINTSTRUCT ps;
      Hdc = BeginPaint(hwnd, &ps);
      if (first_paint || resized) {
        RECT rect;
        GetClientRect(hwnd, &rect);
        Xmax = rect.right;
        Ymax = rect.bottom;
        resized = 0;
      }
      set_draw_area();
      // A client area without width or height has no insets to divide out.
      if (Shrink && Xmax > 0 && Ymax > 0) {
        XShrinkage = static_cast<int16_t>(SCRRES / Xmax + 1);
        YShrinkage = static_cast<int16_t>(SCRRES / Ymax + 1);
      } else {
        XShrinkage = 0;
        YShrinkage = 0;
      }
      if (first_paint) {
        first_paint = 0;
        BuildHdlg = CreateDialog(hinstance, "BUILD_BOX", hwnd, build_dlg_proc);
        building = 1;
        redraw_win(1);
        building = 0;
        PostMessage(BuildHdlg, WM_CLOSE, 0, 0);
      } else {
        redraw_win(0);
      }
      EndPaint(hwnd, &ps);
      Hdc = 0;
      SetCursor(ArrowCursor);
      return 0;
    }

    case WM_COMMAND:
      if (RegionNumQC == 0) return 0;
      switch (wParam) {
        case IDM_EXIT:
        case IDA_EXIT:
          if (MessageBox(hwnd, "Are You Sure You Want To Exit?", "TessaryW", MB_OKCANCEL) == IDOK)
            PostQuitMessage(0);
          break;
        case IDM_ABOUT:
          DialogBox(hinstance, "ABOUT_BOX", hwnd, about_dlg_proc);
          break;
        case IDM_SHRINK:
        case IDA_SHRINK: {
          UINT state;
          if (Shrink) {
            Shrink = 0;
            state = MF_UNCHECKED;
          } else {
            Shrink = 1;
            state = MF_CHECKED;
          }
          CheckMenuItem(menu, IDM_SHRINK, MF_BYCOMMAND | state);
          InvalidateRect(hwnd, nullptr, TRUE);
          break;
        }
        default: {
          char tmpstr[80];
          wsprintf(tmpstr, "Unknown Selection #%d", static_cast<int>(wParam));
          MessageBox(hwnd, tmpstr, "WARNING", MB_ICONEXCLAMATION);
          break;
        }
      }
      return 0;

    case WM_MOUSEMOVE: {
      if (RegionNumQC <= 0) return 0;
      // Only the newest of the waiting pointer positions counts.
      LPARAM position = lParam;
      MSG nextmsg;
      while (PeekMessage(&nextmsg, hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
        position = nextmsg.lParam;
      POINT pt;
      pt.x = static_cast<int16_t>(LOWORD(position));
      pt.y = static_cast<int16_t>(HIWORD(position));
      Hdc = GetDC(hwnd);
      if (!Hdc) {
        // Without a context there is nothing to draw on.
        MessageBox(hwnd, "NULL DC", "ERROR", MB_ICONEXCLAMATION);
        return 0;
      }
      set_draw_area();
      DPtoLP(Hdc, &pt, 1);
      // The drawing has no cells while the client area is empty.
      if (Xmax > 0 && Ymax > 0) update_status(pt.x, pt.y);
      ReleaseDC(hwnd, Hdc);
      Hdc = 0;
      return 0;
    }

    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

BOOL ABOUTDLGPROC(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char tmpstr[80];
      wsprintf(tmpstr, "%d Quadcodes Built in %d Seconds", static_cast<int>(RegionNumQC),
               static_cast<int>(RegionBuildTime));
      SetDlgItemText(hdlg, IDC_ABOUT_RESULT, tmpstr);
      return TRUE;
    }
    case WM_COMMAND:
      // Only the OK button closes the box.
      if (wParam == IDC_ABOUT_OK) {
        EndDialog(hdlg, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

BOOL BUILDDLGPROC(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hdlg);
      return TRUE;
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // Only the Cancel button stops the build; Escape and the system
      // menu's Close, which reach a dialog as IDCANCEL, leave it running.
      if (wParam == IDC_BUILD_CANCEL) {
        BuildCancelled = 1;
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
