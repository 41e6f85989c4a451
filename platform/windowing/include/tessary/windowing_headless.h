// Test hooks of the headless backend: a script of input that the program
// takes in order whenever it asks for a message and nothing else waits,
// and read-back of what the program drew and showed.
//
// Positions are client coordinates of the window named. Script steps that
// name a menu item or a dialog button are resolved when the program reaches
// them, so they may name windows that do not exist yet when the step is
// queued (see ClickButton).
#ifndef TESSARY_WINDOWING_WINDOWING_HEADLESS_H_
#define TESSARY_WINDOWING_WINDOWING_HEADLESS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessary/windowing.h"

namespace tessary::headless {

// Ends every window, class, timer of the run and the script, and starts
// afresh on the headless backend. Call at the start of each test.
void Reset();

// ---- script steps, taken in the order queued

// A key press and release; with alt the Alt key is held (WM_SYSKEYDOWN).
// Letters are given as their upper-case code, e.g. Key('S', true).
void Key(WPARAM virtual_key, bool alt = false);
// Key presses for each character of text; TranslateMessage makes WM_CHAR
// (WM_SYSCHAR with alt) from them, with the character as typed.
void Type(const std::string& text, bool alt = false);
void MouseMove(HWND hwnd, int16_t x, int16_t y);
// Several pointer positions that arrive together, so that they wait in the
// queue at the same time (a program may coalesce them).
void MouseMoves(HWND hwnd, const std::vector<POINT>& positions);
void Click(HWND hwnd, int16_t x, int16_t y);  // left button down and up
// Opens the popup that holds the menu item with this command number in the
// menu bar of hwnd and clicks the item.
void ChooseMenuItem(HWND hwnd, UINT command);
// Clicks the push button whose text is button_text (e.g. "OK", "Cancel")
// in the topmost enabled dialog or message box at the time the step is
// taken.
void ClickButton(const std::string& button_text);
// The system menu's Close of hwnd; with hwnd 0, of the topmost enabled
// top-level window at the time the step is taken.
void CloseWindow(HWND hwnd);
// Moves the window (screen position of its top-left corner) or gives it a
// new client size, as the user would with the frame.
void DragWindow(HWND hwnd, int16_t x, int16_t y);
void ResizeWindow(HWND hwnd, int16_t client_width, int16_t client_height);
// Runs the test's own code when the program reaches this step, e.g. to
// check pixels in the middle of a run.
void Call(std::function<void()> step);

// Script steps are taken by GetMessage and by unfiltered PeekMessage calls
// (no window, no range), one at a time, when no posted message, quit or
// first WM_PAINT since an invalidation waits; a filtered PeekMessage sees
// only what is already queued.
//
// True once the program asked for input after the script was used up. The
// layer then prints a note on standard error and posts WM_QUIT with
// wParam kScriptExhaustedExitCode; modal loops end (DialogBox returns -1,
// MessageBox IDCANCEL) and pass the quit on, so a test never hangs.
bool ScriptExhausted();
constexpr WPARAM kScriptExhaustedExitCode = 99;

// ---- faults

// The next `count` GetDC calls lend no device context and return 0, as when
// every context of the system is taken.
void RefuseDeviceContexts(int count);

// ---- read-back

// Colour of one pixel of hwnd's client area as 0xRRGGBB, as drawn now.
// Child controls are drawn on their top-level window's surface, so they
// show here; other top-level windows lying over it do not.
uint32_t ClientPixel(HWND hwnd, int16_t x, int16_t y);
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

struct RectangleCall {
  HWND hwnd;                         // window of the device context
  int16_t left, top, right, bottom;  // as passed, logical units
  HBRUSH brush;                      // brush selected at the call
  HCURSOR cursor;                    // cursor shown at the call
  bool operator==(const RectangleCall&) const = default;
};
std::vector<RectangleCall> RectangleCalls();
void ClearRectangleCalls();

struct MessageBoxShown {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
  int16_t answer;  // IDOK or IDCANCEL, as the box returned
};
std::vector<MessageBoxShown> MessageBoxes();

// Top-level windows now alive (main windows and dialogs), oldest first.
std::vector<HWND> TopLevelWindows();
// The topmost enabled top-level window (a dialog while it runs), or 0.
HWND ActiveWindow();
HCURSOR CurrentCursor();

// The menu bar of a window as it shows: popups and items in their order.
struct MenuItemShown {
  std::string text;
  UINT command;
  bool checked;
  bool operator==(const MenuItemShown&) const = default;
};
struct MenuPopupShown {
  std::string title;
  std::vector<MenuItemShown> items;
  bool operator==(const MenuPopupShown&) const = default;
};
std::vector<MenuPopupShown> MenuBar(HWND hwnd);

// The controls of a dialog or message box in their order; `kind` is the
// resource script's word for it: "LTEXT", "CTEXT", "PUSHBUTTON",
// "DEFPUSHBUTTON" or "BLACKFRAME".
struct ControlShown {
  std::string kind;
  int16_t id;
  std::string text;
  bool operator==(const ControlShown&) const = default;
};
std::vector<ControlShown> Controls(HWND dialog);

}  // namespace tessary::headless

#endif  // TESSARY_WINDOWING_WINDOWING_HEADLESS_H_
