// Internal state of the windowing layer: windows, menus, device contexts,
// the message queue and the backend, shared by the parts of the layer. One
// header for all of them, as every part works on the same windows and the
// same queue; each function is defined in the file of its part.
#ifndef TESSARY_WINDOWING_CORE_H_
#define TESSARY_WINDOWING_CORE_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "framebuffer.h"
#include "resources.h"
#include "tessary/windowing.h"
#include "tessary/windowing_headless.h"

namespace tessary::windowing {

enum class WindowKind { kOverlapped, kDialog, kStaticText, kButton, kBlackFrame };

struct WindowClass {
  UINT style = 0;
  WNDPROCFN proc = nullptr;
  HBRUSH background = 0;
  HCURSOR cursor = 0;
  std::string menu_name;
};

// One record for every kind of window: main windows, dialogs and their
// controls. Children draw on their top-level window's surface, so only
// top-level windows have pixels of their own.
struct Window {
  HWND handle = 0;
  WindowKind kind = WindowKind::kOverlapped;
  WNDPROCFN proc = nullptr;
  DLGPROC dialog_proc = nullptr;
  WindowClass window_class;
  std::string text;
  DWORD style = 0;
  HWND parent = 0;  // children: the window they lie in
  HWND owner = 0;   // top-level windows: the window that owns them
  HINSTANCE instance = 0;
  int16_t id = 0;
  // Top-level: screen position of the surface. Children: position in the
  // parent's client area.
  int x = 0, y = 0;
  int client_width = 0, client_height = 0;
  HMENU menu = 0;
  bool visible = false;
  bool enabled = true;
  bool invalid = false;
  bool erase_pending = false;
  bool paint_offered = false;  // a WM_PAINT was handed out since invalidation
  int surface = 0;             // top-level only
  Framebuffer pixels;          // top-level only: menu bar and client area
  bool needs_present = false;  // drawn into since the backend last showed it
  bool dialog_ended = false;   // EndDialog was called; the modal loop ends it
  int16_t dialog_result = 0;
  bool button_pressed = false;  // pressed by the mouse, awaiting the release
  std::vector<HWND> children;
};

struct MenuItem {
  std::string text;
  UINT command = 0;
  bool checked = false;
};

struct Popup {
  std::string title;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Popup> popups;
};

struct DeviceContext {
  HWND hwnd = 0;
  int16_t map_mode = MM_TEXT;
  int window_org_x = 0, window_org_y = 0;
  int window_ext_x = 1, window_ext_y = 1;
  int viewport_org_x = 0, viewport_org_y = 0;
  int viewport_ext_x = 1, viewport_ext_y = 1;  // as asked, before reduction
  HGDIOBJ brush = 0;
};

// Handles of the stock objects, fixed for the whole run.
constexpr HANDLE kFirstStockBrush = 1;  // + WHITE_BRUSH .. NULL_BRUSH
constexpr HCURSOR kArrowCursor = 7;
constexpr HCURSOR kWaitCursor = 8;
constexpr HICON kApplicationIcon = 9;
constexpr HINSTANCE kProgramInstance = 10;  // the one instance of the program
constexpr HANDLE kFirstFreeHandle = 16;

// Client size of an overlapped window created with CW_USEDEFAULT.
constexpr int kDefaultClientWidth = 640;
constexpr int kDefaultClientHeight = 480;

// Bit 29 of a key message's lParam: Alt is held.
constexpr uint32_t kKeyAltDown = 0x20000000;

// Everything a run holds; headless::Reset replaces it whole, so that each
// test starts afresh.
struct Layer {
  std::unique_ptr<Backend> backend;
  bool headless = false;
  std::map<std::string, WindowClass> classes;
  std::map<HWND, Window> windows;
  std::vector<HWND> z_order;  // top-level windows, bottom first
  std::map<HMENU, Menu> menus;
  std::map<HACCEL, std::vector<AcceleratorResource>> accelerator_tables;
  std::map<HDC, DeviceContext> contexts;
  std::map<LPARAM, CREATESTRUCT> creation_records;  // during WM_CREATE only
  HANDLE next_handle = kFirstFreeHandle;
  std::deque<MSG> posted;
  bool quit_pending = false;  // PostQuitMessage was called: WM_QUIT waits
  WPARAM quit_code = 0;
  HWND focus = 0;
  HCURSOR cursor = kArrowCursor;
  bool script_exhausted = false;
  std::vector<headless::RectangleCall> rectangle_calls;
  std::vector<headless::MessageBoxShown> message_boxes;
  int refused_device_contexts = 0;  // GetDC calls still to answer with 0
};

Layer& TheLayer();
// Starts the layer on the backend named by TESSARY_WINDOWING unless it runs.
void EnsureStarted();
void StartHeadless();
bool HandleInUse(HANDLE handle);
HANDLE NewHandle();

Window* WindowOf(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
bool IsSameOrDescendant(HWND hwnd, HWND ancestor);
int MenuBarHeight(const Window& top_level);
// Client area of hwnd in the pixels of its top-level window's surface.
Box ClientBoxOnSurface(HWND hwnd);
// Client origin of hwnd in screen coordinates.
POINT ClientOriginOnScreen(HWND hwnd);
Framebuffer* SurfacePixelsOf(HWND hwnd);
// Screen area of a top-level window's surface.
Box ScreenBoxOf(const Window& top_level);
// Invalidates the visible top-level windows below a top-level window that
// its surface overlaps now: called before it is hidden, destroyed, moved or
// sized, whatever it uncovers then repaints.
void InvalidateUncovered(HWND top_level);
// The display lost what a top-level window showed (it was uncovered by a
// window of another program, or shown again): it repaints all of it.
void RepaintExposed(HWND top_level);
void MarkForPresent(HWND hwnd);
void PresentAll();
HWND TopmostEnabledWindow();
// Child (or hwnd itself) under a point of hwnd's client area.
HWND ChildAt(HWND hwnd, int x, int y);

// Queue.
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the next message for a modal loop; false when the run is ending
// (WM_QUIT was taken and put back for the outer loop).
bool NextModalMessage(MSG& msg);
void ConvertInput(const InputEvent& event);
// The headless script ran out while the program waits: ends the run with
// WM_QUIT (kScriptExhaustedExitCode).
void NoteScriptExhausted();
DWORD MillisecondsSinceStart();

// Painting and drawing.
void InvalidateTree(HWND hwnd, bool erase);
void PaintMenuBar(HWND hwnd);
void DrawControl(HWND hwnd);
uint32_t BrushColour(HGDIOBJ brush, bool& hollow);

// Menus.
HMENU MenuFromResource(const MenuResource& resource);
// Runs a popup of hwnd's menu bar until an item is chosen or it is closed.
void TrackPopup(HWND hwnd, size_t popup_index);
int PopupAt(HWND hwnd, int surface_x, int surface_y);
Box PopupTitleBox(HWND hwnd, size_t popup_index);
Box PopupItemBox(HWND hwnd, size_t popup_index, size_t item_index);

// Dialogs.
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND CreateDialogWindow(const DialogResource& resource, HWND owner, DLGPROC proc,
                        HINSTANCE instance);
int16_t RunModal(HWND hdlg, HWND owner);
void ClickButton(HWND button);

// Windows.
HWND CreateWindowRecord(Window window);
void DestroyWindowTree(HWND hwnd);
void SetClientSize(HWND hwnd, int width, int height);
void SetPosition(HWND hwnd, int x, int y);

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_CORE_H_
