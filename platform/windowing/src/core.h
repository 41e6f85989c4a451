// Internal state of the windowing layer: windows, menus, device contexts,
// the message queue and the backend, shared by the parts of the layer.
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

enum class WindowKind { Overlapped, Dialog, StaticText, Button, BlackFrame };

struct WindowClass {
  UINT style = 0;
  WNDPROCFN proc = nullptr;
  HBRUSH background = 0;
  HCURSOR cursor = 0;
  std::string menu_name;
};

struct Window {
  HWND handle = 0;
  WindowKind kind = WindowKind::Overlapped;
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
  bool needs_present = false;
  bool dialog_ended = false;
  int16_t dialog_result = 0;
  bool button_pressed = false;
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

struct Layer {
  std::unique_ptr<Backend> backend;
  bool headless = false;
  std::map<std::string, WindowClass> classes;
  std::map<HWND, Window> windows;
  std::vector<HWND> z_order;  // top-level windows, bottom first
  std::map<HMENU, Menu> menus;
  std::map<HACCEL, std::vector<AcceleratorResource>> accelerator_tables;
  std::map<HDC, DeviceContext> contexts;
  std::map<LPARAM, CREATESTRUCT> creation_records;
  HANDLE next_handle = kFirstFreeHandle;
  std::deque<MSG> posted;
  bool quit_pending = false;
  WPARAM quit_code = 0;
  HWND focus = 0;
  HCURSOR cursor = kArrowCursor;
  bool script_exhausted = false;
  std::vector<headless::RectangleCall> rectangle_calls;
  std::vector<headless::MessageBoxShown> message_boxes;
  int refused_device_contexts = 0;  // GetDC calls still to answer with 0
};

Layer& layer();
// Starts the layer on the backend named by TESSARY_WINDOWING unless it runs.
void ensure_started();
void start_headless();
bool handle_in_use(HANDLE handle);
HANDLE new_handle();

Window* find_window(HWND hwnd);
HWND top_level_of(HWND hwnd);
bool is_same_or_descendant(HWND hwnd, HWND ancestor);
int menu_bar_height(const Window& top_level);
// Client area of hwnd in the pixels of its top-level window's surface.
Box client_box_on_surface(HWND hwnd);
// Client origin of hwnd in screen coordinates.
POINT client_origin_on_screen(HWND hwnd);
Framebuffer* surface_pixels_of(HWND hwnd);
// Screen area of a top-level window's surface.
Box screen_box_of(const Window& top_level);
// Invalidates the visible top-level windows below a top-level window that
// its surface overlaps now: called before it is hidden, destroyed, moved or
// sized, whatever it uncovers then repaints.
void invalidate_uncovered(HWND top_level);
// The display lost what a top-level window showed (it was uncovered by a
// window of another program, or shown again): it repaints all of it.
void repaint_exposed(HWND top_level);
void mark_for_present(HWND hwnd);
void present_all();
HWND topmost_enabled_window();
// Child (or hwnd itself) under a point of hwnd's client area.
HWND child_at(HWND hwnd, int x, int y);

// Queue.
void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the next message for a modal loop; false when the run is ending
// (WM_QUIT was taken and put back for the outer loop).
bool next_modal_message(MSG& msg);
void convert_input(const InputEvent& event);
// The headless script ran out while the program waits: ends the run with
// WM_QUIT (SCRIPT_EXHAUSTED_EXIT_CODE).
void note_script_exhausted();
DWORD milliseconds_since_start();

// Painting and drawing.
void invalidate_tree(HWND hwnd, bool erase);
void draw_menu_bar(HWND hwnd);
void draw_control(HWND hwnd);
uint32_t brush_colour(HGDIOBJ brush, bool& hollow);

// Menus.
HMENU create_menu(const MenuResource& resource);
// Runs a popup of hwnd's menu bar until an item is chosen or it is closed.
void track_popup(HWND hwnd, size_t popup_index);
int popup_at(HWND hwnd, int surface_x, int surface_y);
Box popup_title_box(HWND hwnd, size_t popup_index);
Box popup_item_box(HWND hwnd, size_t popup_index, size_t item_index);

// Dialogs.
LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT control_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND create_dialog_window(const DialogResource& resource, HWND owner, DLGPROC proc,
                          HINSTANCE instance);
int16_t run_modal(HWND hdlg, HWND owner);
void click_button(HWND button);

// Windows.
HWND create_window_record(Window window);
void destroy_window_tree(HWND hwnd);
void set_client_size(HWND hwnd, int width, int height);
void set_position(HWND hwnd, int x, int y);

}  // namespace tessary::windowing

#endif  // TESSARY_WINDOWING_CORE_H_
