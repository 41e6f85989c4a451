// Tessary windowing layer: the window, message, menu, dialog and drawing
// calls of a 16-bit windowing platform, under their usual names, on top of
// an SDL2 backend (for people) or a headless backend (for tests).
//
// Conventions of this header:
//  * A program's "int" is 16 bits: coordinates, counts, ids and results are
//    int16_t; "long" values are int32_t; flags and styles are uint32_t.
//  * Handles are 16-bit numbers (uint16_t); 0 is the null handle. All kinds
//    share one number space, so a handle never names two objects at once.
//  * Message numbers and wParam are uint16_t, lParam and results int32_t.
#ifndef TESSARY_WINDOWING_WINDOWING_H_
#define TESSARY_WINDOWING_WINDOWING_H_

#include <cstdint>

// ---------------------------------------------------------------- types

using BOOL = int16_t;
using UINT = uint16_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using ATOM = uint16_t;
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using LPSTR = char*;
using LPCSTR = const char*;

using HANDLE = uint16_t;
using HWND = HANDLE;
using HINSTANCE = HANDLE;
using HMENU = HANDLE;
using HACCEL = HANDLE;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HBRUSH = HANDLE;
using HCURSOR = HANDLE;
using HICON = HANDLE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// The window procedure type; named WNDPROCFN because programs commonly name
// their own main window procedure WNDPROC.
using WNDPROCFN = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using DLGPROC = BOOL (*)(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam);

struct POINT {
  int16_t x;
  int16_t y;
};

struct RECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // milliseconds since the layer started
  POINT pt;    // pointer position in screen coordinates
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

struct WNDCLASS {
  UINT style;
  WNDPROCFN lpfnWndProc;
  int16_t cbClsExtra;
  int16_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// The creation record of WM_CREATE. lParam is 32 bits and cannot hold a
// pointer here, so it carries a number: CreateStructFromLParam turns it
// back into the record, which is valid during the WM_CREATE call.
struct CREATESTRUCT {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int16_t cy;
  int16_t cx;
  int16_t y;
  int16_t x;
  DWORD style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// ------------------------------------------------------------ constants

// Messages.
constexpr UINT WM_NULL = 0;
constexpr UINT WM_CREATE = 1;
constexpr UINT WM_DESTROY = 2;
constexpr UINT WM_MOVE = 3;
constexpr UINT WM_SIZE = 5;
constexpr UINT WM_SETFOCUS = 7;
constexpr UINT WM_KILLFOCUS = 8;
constexpr UINT WM_ENABLE = 10;
constexpr UINT WM_PAINT = 15;
constexpr UINT WM_CLOSE = 16;
constexpr UINT WM_QUIT = 18;
constexpr UINT WM_ERASEBKGND = 20;
constexpr UINT WM_KEYDOWN = 256;
constexpr UINT WM_KEYUP = 257;
constexpr UINT WM_CHAR = 258;
constexpr UINT WM_SYSKEYDOWN = 260;
constexpr UINT WM_SYSKEYUP = 261;
constexpr UINT WM_SYSCHAR = 262;
constexpr UINT WM_INITDIALOG = 272;
constexpr UINT WM_COMMAND = 273;
constexpr UINT WM_SYSCOMMAND = 274;
constexpr UINT WM_NCLBUTTONDOWN = 161;  // click on the menu bar, lParam screen
constexpr UINT WM_MOUSEMOVE = 512;
constexpr UINT WM_LBUTTONDOWN = 513;
constexpr UINT WM_LBUTTONUP = 514;
constexpr UINT WM_USER = 1024;

// WM_SYSCOMMAND wParam: the system menu's Close.
constexpr WPARAM SC_CLOSE = 0xF060;

// Key codes of WM_KEYDOWN/WM_SYSKEYDOWN wParam. Letters and digits use
// their upper-case character code ('A'..'Z', '0'..'9').
constexpr WPARAM VK_BACK = 8;
constexpr WPARAM VK_TAB = 9;
constexpr WPARAM VK_RETURN = 13;
constexpr WPARAM VK_SHIFT = 16;
constexpr WPARAM VK_CONTROL = 17;
constexpr WPARAM VK_MENU = 18;  // the Alt key
constexpr WPARAM VK_ESCAPE = 27;
constexpr WPARAM VK_SPACE = 32;
constexpr WPARAM VK_LEFT = 37;
constexpr WPARAM VK_UP = 38;
constexpr WPARAM VK_RIGHT = 39;
constexpr WPARAM VK_DOWN = 40;

// lParam of key messages: bits 16..23 hold the character the key types (0
// for none), which TranslateMessage turns into WM_CHAR / WM_SYSCHAR; bit 29
// is set while Alt is held, bits 30 and 31 when the key is released.

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00004000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00002000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Dialog and control styles (low word; meaning depends on the kind).
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_BLACKFRAME = 0x0007;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;

// Class styles.
constexpr UINT CS_VREDRAW = 1;
constexpr UINT CS_HREDRAW = 2;

// CreateWindow position or size: let the layer choose.
constexpr int16_t CW_USEDEFAULT = INT16_MIN;

// ShowWindow commands.
constexpr int16_t SW_HIDE = 0;
constexpr int16_t SW_SHOWNORMAL = 1;
constexpr int16_t SW_SHOW = 5;

// PeekMessage flags.
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Menus.
constexpr UINT MF_BYCOMMAND = 0;
constexpr UINT MF_UNCHECKED = 0;
constexpr UINT MF_CHECKED = 8;
constexpr UINT MF_BYPOSITION = 0x0400;

// Message boxes and their answers.
constexpr UINT MB_OK = 0;
constexpr UINT MB_OKCANCEL = 1;
constexpr UINT MB_ICONEXCLAMATION = 48;
constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;

// Cursors and icons (LoadCursor / LoadIcon with a null instance).
constexpr WORD IDC_ARROW = 32512;
constexpr WORD IDC_WAIT = 32514;
constexpr WORD IDI_APPLICATION = 32512;

// Stock objects.
constexpr int16_t WHITE_BRUSH = 0;
constexpr int16_t LTGRAY_BRUSH = 1;
constexpr int16_t GRAY_BRUSH = 2;
constexpr int16_t DKGRAY_BRUSH = 3;
constexpr int16_t BLACK_BRUSH = 4;
constexpr int16_t NULL_BRUSH = 5;

// Mapping modes.
constexpr int16_t MM_TEXT = 1;
constexpr int16_t MM_ISOTROPIC = 7;
constexpr int16_t MM_ANISOTROPIC = 8;

// ---------------------------------------------------------- word helpers

constexpr WORD LOWORD(int32_t value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(int32_t value) {
  return static_cast<WORD>((static_cast<uint32_t>(value) >> 16) & 0xFFFF);
}
constexpr int32_t MAKELONG(WORD low, WORD high) {
  return static_cast<int32_t>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16));
}
constexpr LPARAM MAKELPARAM(int16_t x, int16_t y) {
  return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
}

// -------------------------------------------------------------- entry

// The program's entry; the tessary_winmain library's main() picks the
// backend and calls it, and exits with its result.
int16_t WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int16_t nCmdShow);

// --------------------------------------------------------- windows (USER)

ATOM RegisterClass(const WNDCLASS* wndclass);
HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* create_params);
LPCREATESTRUCT CreateStructFromLParam(LPARAM lParam);
BOOL ShowWindow(HWND hwnd, int16_t show_command);
void UpdateWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
HWND GetParent(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
void SetWindowText(HWND hwnd, LPCSTR text);
int16_t GetWindowText(HWND hwnd, LPSTR buffer, int16_t buffer_size);
void GetClientRect(HWND hwnd, RECT* rect);
void GetWindowRect(HWND hwnd, RECT* rect);  // outer frame, screen coords
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ------------------------------------------------------ messages (USER)

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int16_t exit_code);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

// ------------------------------------------------------------ painting

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
void EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC hdc);

// ------------------------------------------------- menus, accelerators

HMENU GetMenu(HWND hwnd);
int16_t CheckMenuItem(HMENU menu, UINT item, UINT flags);  // old state or -1
// MF_CHECKED when the item is checked, 0 when not, -1 when there is none.
int16_t GetMenuState(HMENU menu, UINT item, UINT flags);
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
int16_t TranslateAccelerator(HWND hwnd, HACCEL accel, MSG* msg);

// ------------------------------------------------------------- dialogs

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE instance);
WNDPROCFN MakeProcInstance(WNDPROCFN proc, HINSTANCE instance);
void FreeProcInstance(DLGPROC proc);
HWND CreateDialog(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc);
int16_t DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc);
void EndDialog(HWND hdlg, int16_t result);
BOOL IsDialogMessage(HWND hdlg, MSG* msg);
HWND GetDlgItem(HWND hdlg, int16_t id);
void SetDlgItemText(HWND hdlg, int16_t id, LPCSTR text);
int16_t GetDlgItemText(HWND hdlg, int16_t id, LPSTR buffer, int16_t buffer_size);
int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// -------------------------------------------------- cursors and icons

HCURSOR LoadCursor(HINSTANCE instance, WORD cursor_id);
HICON LoadIcon(HINSTANCE instance, WORD icon_id);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
HCURSOR GetCursor();

// ---------------------------------------------------------- text (USER)

// Formats like sprintf (%d, %i, %u, %x, %X, %s, %c, %ld, %%, widths,
// flags). Writes at most tessary::windowing::kWsprintfLimit bytes including
// the terminating zero, as the buffer's size is not passed; longer results
// are cut.
int16_t wsprintf(LPSTR buffer, LPCSTR format, ...);

// ----------------------------------------------------------------- GDI

HGDIOBJ GetStockObject(int16_t object);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);  // returns the previous one
int16_t SetMapMode(HDC hdc, int16_t mode);      // returns the previous mode
// Extents and origin return the previous pair, x in the low word.
DWORD SetViewportExt(HDC hdc, int16_t x, int16_t y);
DWORD SetWindowExt(HDC hdc, int16_t x, int16_t y);
DWORD SetWindowOrg(HDC hdc, int16_t x, int16_t y);
DWORD SetViewportOrg(HDC hdc, int16_t x, int16_t y);
BOOL DPtoLP(HDC hdc, POINT* points, int16_t count);
BOOL LPtoDP(HDC hdc, POINT* points, int16_t count);
BOOL Rectangle(HDC hdc, int16_t left, int16_t top, int16_t right, int16_t bottom);

// ------------------------------------------------- the layer's own numbers

// Numbers the platform gives no name of its own, so they carry the
// project's names in the layer's namespace.
namespace tessary::windowing {

constexpr int16_t kWsprintfLimit = 1024;  // bytes, the terminating zero included

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_WINDOWING_H_
