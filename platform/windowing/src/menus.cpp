// Menu bars, their popups (opened by mouse or Alt+mnemonic) and
// accelerator tables.
#include <algorithm>
#include <cctype>

#include "core.h"
#include "font.h"

using namespace tessary::windowing;

namespace {

constexpr int kBarLeft = 4;
constexpr int kTitlePadding = 8;
// Reserved on every item, checked or not, so that the texts line up.
constexpr int kCheckColumn = 20;
constexpr int kItemRightPadding = 16;
constexpr int kItemPadding = 3;
const char* const kCheckMark = "\xE2\x9C\x93";  // U+2713

Menu* menu_of(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window || !window->menu) return nullptr;
  auto found = layer().menus.find(window->menu);
  return found == layer().menus.end() ? nullptr : &found->second;
}

int item_height() { return Font::instance().line_height() + 2 * kItemPadding; }

// The popup hangs from its title's lower left corner. A widest text of 60 gives 60 + 20 + 16 = 96
// pixels; three items of 20 give 62, the extra 2 being the top and bottom border. The index isn't
// checked here, so callers must pass a valid one.
Box popup_box(HWND hwnd, size_t popup_index) {
  Menu* menu = menu_of(hwnd);
  Box title = popup_title_box(hwnd, popup_index);
  if (!menu) return {};
  int width = 0;
  for (const MenuItem& item : menu->popups[popup_index].items)
    width = std::max(width, Font::instance().measure(item.text).width);
  width += kCheckColumn + kItemRightPadding;
  int height = item_height() * static_cast<int>(menu->popups[popup_index].items.size()) + 2;
  return {title.left, title.bottom, title.left + width, title.bottom + height};
}

// Repaints the whole popup, which also removes an earlier highlight. It draws directly over the
// window's own pixels, so open_popup must have saved them first.
void draw_popup(HWND hwnd, size_t popup_index, int highlighted) {
  Framebuffer* pixels = surface_pixels_of(hwnd);
  Menu* menu = menu_of(hwnd);
  if (!pixels || !menu) return;
  Box box = popup_box(hwnd, popup_index);
  Box clip = pixels->bounds();
  pixels->fill(box, kWhite, clip);
  pixels->outline(box, kBlack, clip);
  const auto& items = menu->popups[popup_index].items;
  for (size_t i = 0; i < items.size(); ++i) {
    Box line = popup_item_box(hwnd, popup_index, i);
    bool lit = static_cast<int>(i) == highlighted;
    uint32_t ink = lit ? kWhite : kBlack;
    if (lit) pixels->fill(line, kHighlight, clip);
    if (items[i].checked)
      Font::instance().draw(*pixels, line.left + 4, line.top + kItemPadding, kCheckMark, ink, clip);
    Font::instance().draw(*pixels, line.left + kCheckColumn, line.top + kItemPadding, items[i].text,
                          ink, clip);
  }
  mark_for_present(hwnd);
}

// Returns -1 for the border as well as for points outside, since item boxes lie within the border.
int item_at(HWND hwnd, size_t popup_index, int x, int y) {
  Menu* menu = menu_of(hwnd);
  if (!menu) return -1;
  for (size_t i = 0; i < menu->popups[popup_index].items.size(); ++i)
    if (popup_item_box(hwnd, popup_index, i).contains(x, y)) return static_cast<int>(i);
  return -1;
}

int item_with_mnemonic(const Popup& popup, char typed) {
  char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
  for (size_t i = 0; i < popup.items.size(); ++i)
    if (Font::mnemonic(popup.items[i].text) == wanted) return static_cast<int>(i);
  return -1;
}

// State of one open popup while the user works in it.
struct Tracking {
  HWND hwnd = 0;
  size_t popup = 0;
  // -1 means that no item is highlighted.
  int highlighted = -1;
  bool open = true;
  UINT chosen = 0;
  // Kept apart from the command so that no command value has to stand for "nothing chosen".
  bool has_choice = false;
  // The window's pixels from beneath the popup. An empty buffer tells track_popup that they have
  // already been put back.
  Framebuffer saved;
  Box saved_box;
};

void open_popup(Tracking& tracking, size_t popup) {
  Framebuffer* pixels = surface_pixels_of(tracking.hwnd);
  tracking.popup = popup;
  tracking.highlighted = -1;
  // Cut to the surface, because a popup may reach beyond a small window; the copy then covers just
  // the pixels that drawing can change. The copy has to come before draw_popup.
  tracking.saved_box = popup_box(tracking.hwnd, popup).intersect(pixels->bounds());
  tracking.saved = pixels->copy(tracking.saved_box);
  draw_popup(tracking.hwnd, popup, tracking.highlighted);
}

void close_popup(Tracking& tracking) {
  if (Framebuffer* pixels = surface_pixels_of(tracking.hwnd))
    pixels->paste(tracking.saved, tracking.saved_box.left, tracking.saved_box.top);
  mark_for_present(tracking.hwnd);
}

// An index out of range leaves the popup open. That covers Enter without a highlight and a typed
// character that matches no mnemonic, both of which arrive as -1.
void choose(Tracking& tracking, int item) {
  const Popup& popup = menu_of(tracking.hwnd)->popups[tracking.popup];
  if (item < 0 || item >= static_cast<int>(popup.items.size())) return;
  tracking.chosen = popup.items[static_cast<size_t>(item)].command;
  tracking.has_choice = true;
  tracking.open = false;
}

void switch_popup(Tracking& tracking, size_t popup) {
  // The old popup must be removed first; otherwise its pixels would be saved as background for the
  // new one where the two overlap.
  close_popup(tracking);
  open_popup(tracking, popup);
}

void track_key(Tracking& tracking, const InputEvent& event) {
  const Menu& menu = *menu_of(tracking.hwnd);
  const Popup& popup = menu.popups[tracking.popup];
  int count = static_cast<int>(popup.items.size());
  size_t popups = menu.popups.size();
  switch (event.key) {
    case VK_ESCAPE:
      tracking.open = false;
      return;
    case VK_RETURN:
      choose(tracking, tracking.highlighted);
      return;
    case VK_DOWN:
      // Without a highlight, -1 + 1 selects item 0; from the last item the modulo wraps back to
      // the first.
      tracking.highlighted = (tracking.highlighted + 1) % count;
      break;
    case VK_UP:
      tracking.highlighted = (tracking.highlighted + count - 1) % count;
      break;
    case VK_RIGHT:
      switch_popup(tracking, (tracking.popup + 1) % popups);
      return;
    case VK_LEFT:
      // The index is unsigned, so the count is added before 1 is taken off: popup 0 of 3 gives (0
      // + 3 - 1) % 3 = 2.
      switch_popup(tracking, (tracking.popup + popups - 1) % popups);
      return;
    default:
      if (event.character) choose(tracking, item_with_mnemonic(popup, event.character));
      return;
  }
  draw_popup(tracking.hwnd, tracking.popup, tracking.highlighted);
}

void track_mouse(Tracking& tracking, const InputEvent& event) {
  Window* window = find_window(tracking.hwnd);
  // Coordinates of another surface mean nothing here. A press there closes the popup; moves and
  // releases are ignored.
  if (event.surface != window->surface) {
    if (event.kind == InputKind::MouseDown) tracking.open = false;
    return;
  }
  int item = item_at(tracking.hwnd, tracking.popup, event.x, event.y);
  int title = popup_at(tracking.hwnd, event.x, event.y);
  // The choice falls on release, so both styles work: clicking the title and then an item, or
  // pressing on the title, dragging and letting go over an item.
  if (event.kind == InputKind::MouseUp && item >= 0) return choose(tracking, item);
  // A press on another title switches popups, one on the current title changes nothing, and one
  // anywhere else closes the popup.
  if (event.kind == InputKind::MouseDown && item < 0) {
    if (title >= 0 && static_cast<size_t>(title) != tracking.popup)
      return switch_popup(tracking, static_cast<size_t>(title));
    if (title < 0) tracking.open = false;
    return;
  }
  // Leaving the items keeps the last highlight, and a redraw happens only when the item changes.
  if (item != tracking.highlighted && item >= 0) {
    tracking.highlighted = item;
    draw_popup(tracking.hwnd, tracking.popup, item);
  }
}

void track_event(Tracking& tracking, const InputEvent& event) {
  switch (event.kind) {
    case InputKind::KeyDown:
      track_key(tracking, event);
      break;
    case InputKind::MouseMove:
    case InputKind::MouseDown:
    case InputKind::MouseUp:
      track_mouse(tracking, event);
      break;
    case InputKind::Step:
      // The step may queue events, which this same loop then handles, or destroy the window, which
      // the loop condition in track_popup notices.
      event.step();
      break;
    case InputKind::KeyUp:
      break;
    default:  // a close, move or resize ends the menu and then happens
      tracking.open = false;
      // The popup goes before the event takes effect, so a resize works on the window's real
      // pixels. Emptying the saved copy then keeps track_popup from pasting it a second time.
      close_popup(tracking);
      convert_input(event);
      tracking.saved = Framebuffer();
      break;
  }
}

}  // namespace

namespace tessary::windowing {

// Builds a separate menu for each call, so check marks changed later affect this handle alone and
// not the resource.
HMENU create_menu(const MenuResource& resource) {
  Menu menu;
  for (const PopupResource& popup : resource.popups) {
    Popup entry{popup.title, {}};
    for (const MenuItemResource& item : popup.items)
      entry.items.push_back({item.text, item.command, item.checked});
    menu.popups.push_back(entry);
  }
  HMENU handle = new_handle();
  layer().menus[handle] = menu;
  return handle;
}

// Titles are laid out from the left, each as wide as its text plus 8 pixels on both sides. If the
// first title measures 30, the second starts at 4 + 30 + 16 = 50. An index out of range gives an
// empty box.
Box popup_title_box(HWND hwnd, size_t popup_index) {
  Menu* menu = menu_of(hwnd);
  Window* window = find_window(hwnd);
  if (!menu || popup_index >= menu->popups.size()) return {};
  int x = kBarLeft;
  for (size_t i = 0; i < popup_index; ++i)
    x += Font::instance().measure(menu->popups[i].title).width + 2 * kTitlePadding;
  int width = Font::instance().measure(menu->popups[popup_index].title).width + 2 * kTitlePadding;
  return {x, 0, x + width, menu_bar_height(*window)};
}

// Items sit one pixel inside the popup's border on every side, stacked without gaps.
Box popup_item_box(HWND hwnd, size_t popup_index, size_t item_index) {
  Box box = popup_box(hwnd, popup_index);
  int top = box.top + 1 + item_height() * static_cast<int>(item_index);
  return {box.left + 1, top, box.right - 1, top + item_height()};
}

int popup_at(HWND hwnd, int surface_x, int surface_y) {
  Menu* menu = menu_of(hwnd);
  if (!menu) return -1;
  for (size_t i = 0; i < menu->popups.size(); ++i)
    if (popup_title_box(hwnd, i).contains(surface_x, surface_y)) return static_cast<int>(i);
  return -1;
}

void draw_menu_bar(HWND hwnd) {
  Window* window = find_window(hwnd);
  Menu* menu = menu_of(hwnd);
  if (!window || !menu) return;
  Framebuffer& pixels = window->pixels;
  Box bar{0, 0, pixels.width(), menu_bar_height(*window)};
  pixels.fill(bar, kWhite, bar);
  // The bar's lowest pixel row is the line that separates it from the client area.
  pixels.fill({0, bar.bottom - 1, bar.right, bar.bottom}, kBlack, bar);
  for (size_t i = 0; i < menu->popups.size(); ++i) {
    Box title = popup_title_box(hwnd, i);
    Font::instance().draw(pixels, title.left + kTitlePadding, 2, menu->popups[i].title, kBlack,
                          bar);
  }
  mark_for_present(hwnd);
}

// Runs its own input loop until the popup closes, so callers return only after the user has chosen
// or cancelled. Input is taken straight from the backend, and only selected kinds go on to
// convert_input.
void track_popup(HWND hwnd, size_t popup_index) {
  Menu* menu = menu_of(hwnd);
  if (!menu || popup_index >= menu->popups.size()) return;
  Tracking tracking;
  tracking.hwnd = hwnd;
  open_popup(tracking, popup_index);
  Backend& backend = *layer().backend;
  while (tracking.open && find_window(hwnd)) {
    InputEvent event;
    if (backend.poll_event(event)) {
      track_event(tracking, event);
      continue;
    }
    // Presenting waits until no input is pending, so a burst of events is shown once.
    present_all();
    // False means that no further input will come, so the popup is closed rather than waited on
    // forever.
    if (!backend.wait_for_event()) {
      note_script_exhausted();
      tracking.open = false;
    }
  }
  // A script step or a close may have destroyed the window; then there are no pixels to restore
  // and nobody to receive the command.
  if (!find_window(hwnd)) return;
  if (tracking.saved.width() > 0) close_popup(tracking);
  present_all();
  // Posted rather than sent, so the command's handler runs after this loop has ended and the popup
  // is gone from the window.
  if (tracking.has_choice) PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(tracking.chosen), 0);
}

}  // namespace tessary::windowing

HMENU GetMenu(HWND hwnd) {
  Window* window = find_window(hwnd);
  return window && !window->parent ? window->menu : 0;
}

// Finds the item by command only and returns its previous state, or -1 if there is no such item.
// Nothing is redrawn; the mark shows the next time the popup is drawn.
int16_t CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  auto found = layer().menus.find(menu);
  if (found == layer().menus.end() || (flags & MF_BYPOSITION)) return -1;
  for (Popup& popup : found->second.popups)
    for (MenuItem& entry : popup.items)
      if (entry.command == item) {
        int16_t previous = entry.checked ? MF_CHECKED : MF_UNCHECKED;
        entry.checked = (flags & MF_CHECKED) != 0;
        return previous;
      }
  return -1;
}

// Reports only the check mark of the first item with the command, with -1 for an unknown menu, an
// unknown item or a lookup by position.
int16_t GetMenuState(HMENU menu, UINT item, UINT flags) {
  auto found = layer().menus.find(menu);
  if (found == layer().menus.end() || (flags & MF_BYPOSITION)) return -1;
  for (const Popup& popup : found->second.popups)
    for (const MenuItem& entry : popup.items)
      if (entry.command == item) return entry.checked ? MF_CHECKED : 0;
  return -1;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
  ensure_started();
  if (!name) return 0;
  // The first registered script that has a table of this name wins. Each call stores its own copy
  // under a new handle.
  for (const ResourceScript& script : registered_resources())
    if (const auto* table = script.accelerator_table(name)) {
      HACCEL handle = new_handle();
      layer().accelerator_tables[handle] = *table;
      return handle;
    }
  return 0;
}

int16_t TranslateAccelerator(HWND hwnd, HACCEL accel, MSG* msg) {
  auto found = layer().accelerator_tables.find(accel);
  if (!msg || found == layer().accelerator_tables.end()) return 0;
  if (msg->message != WM_CHAR && msg->message != WM_SYSCHAR) return 0;
  bool alt = msg->message == WM_SYSCHAR;
  for (const AcceleratorResource& entry : found->second) {
    // Both Alt and the exact character must match, so 'a' and 'A' are different accelerators.
    if (entry.alt != alt || static_cast<unsigned char>(entry.character) != msg->wParam) continue;
    // The command is handled before this function returns; the 1 in the high word marks it as
    // coming from an accelerator. The result 1 then tells the caller that the message is used up.
    SendMessage(hwnd, WM_COMMAND, entry.command, MAKELONG(0, 1));
    return 1;
  }
  return 0;
}
