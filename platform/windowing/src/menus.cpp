// Menu bars, their popups (opened by mouse or Alt+mnemonic) and
// accelerator tables. An open popup runs a loop of its own on the backend's
// input events rather than on messages, as the platform's menus do: the
// program hears nothing while the user works in it, then one WM_COMMAND.
#include <algorithm>
#include <cctype>

#include "core.h"
#include "font.h"

using namespace tessary::windowing;

namespace {

// Layout of the bar and the popups, in pixels.
constexpr int kBarLeft = 4;
constexpr int kTitlePadding = 8;
// Every item leaves this much room on its left, checked or not, so the texts line up and a changed
// check mark does not alter the popup's width.
constexpr int kCheckColumn = 20;
constexpr int kItemRightPadding = 16;
constexpr int kItemPadding = 3;
const char* const kCheckMark = "\xE2\x9C\x93";  // U+2713

// Null covers three cases: no such window, a window without a menu, and a menu handle that names
// nothing. It looks up with find, as indexing the table would add an empty menu under an unknown
// handle.
Menu* MenuOf(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window || !window->menu) return nullptr;
  auto found = TheLayer().menus.find(window->menu);
  return found == TheLayer().menus.end() ? nullptr : &found->second;
}

int ItemHeight() { return Font::Instance().LineHeight() + 2 * kItemPadding; }

// In surface coordinates, hanging from the bottom left of its title. The widest item sets the
// width; the 2 added to the height are the outline's top and bottom rows. With a line height of 16
// an item takes 22 pixels, so three items make a box 68 high. popup_index must be valid, as it is
// not checked here.
Box PopupBox(HWND hwnd, size_t popup_index) {
  Menu* menu = MenuOf(hwnd);
  Box title = PopupTitleBox(hwnd, popup_index);
  if (!menu) return {};
  int width = 0;
  for (const MenuItem& item : menu->popups[popup_index].items)
    width = std::max(width, Font::Instance().Measure(item.text).width);
  width += kCheckColumn + kItemRightPadding;
  int height = ItemHeight() * static_cast<int>(menu->popups[popup_index].items.size()) + 2;
  return {title.left, title.bottom, title.left + width, title.bottom + height};
}

// Repaints the whole popup, so moving the highlight also wipes the previous one. A highlighted
// value of -1 matches no item and lights none.
void DrawPopup(HWND hwnd, size_t popup_index, int highlighted) {
  Framebuffer* pixels = SurfacePixelsOf(hwnd);
  Menu* menu = MenuOf(hwnd);
  if (!pixels || !menu) return;
  Box box = PopupBox(hwnd, popup_index);
  Box clip = pixels->Bounds();
  pixels->Fill(box, kWhite, clip);
  pixels->Outline(box, kBlack, clip);
  const auto& items = menu->popups[popup_index].items;
  for (size_t i = 0; i < items.size(); ++i) {
    Box line = PopupItemBox(hwnd, popup_index, i);
    bool lit = static_cast<int>(i) == highlighted;
    uint32_t ink = lit ? kWhite : kBlack;
    if (lit) pixels->Fill(line, kHighlight, clip);
    if (items[i].checked)
      Font::Instance().Draw(*pixels, line.left + 4, line.top + kItemPadding, kCheckMark, ink, clip);
    Font::Instance().Draw(*pixels, line.left + kCheckColumn, line.top + kItemPadding, items[i].text,
                          ink, clip);
  }
  MarkForPresent(hwnd);
}

int ItemAt(HWND hwnd, size_t popup_index, int x, int y) {
  Menu* menu = MenuOf(hwnd);
  if (!menu) return -1;
  for (size_t i = 0; i < menu->popups[popup_index].items.size(); ++i)
    if (PopupItemBox(hwnd, popup_index, i).Contains(x, y)) return static_cast<int>(i);
  return -1;
}

// The first item with the mnemonic wins. The cast to unsigned char is needed because tolower is
// undefined for negative values.
int ItemWithMnemonic(const Popup& popup, char typed) {
  char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
  for (size_t i = 0; i < popup.items.size(); ++i)
    if (Font::Mnemonic(popup.items[i].text) == wanted) return static_cast<int>(i);
  return -1;
}

// State of one open popup while the user works in it.
struct Tracking {
  HWND hwnd = 0;
  size_t popup = 0;
  // Index of the lit item, or -1 while none is lit.
  int highlighted = -1;
  bool open = true;
  UINT chosen = 0;
  // Kept apart from chosen so that a command of 0 still counts as a choice.
  bool has_choice = false;
  // What the popup covers, put back when it closes: the layer keeps no
  // other copy of what lies beneath.
  Framebuffer saved;
  Box saved_box;
};

// The pixels must be copied before the popup is drawn over them. The box is cut to the surface
// first: a popup 120 wide at x 250 on a surface 300 wide saves only 50 columns. The window must
// exist.
void OpenPopup(Tracking& tracking, size_t popup) {
  Framebuffer* pixels = SurfacePixelsOf(tracking.hwnd);
  tracking.popup = popup;
  tracking.highlighted = -1;
  tracking.saved_box = PopupBox(tracking.hwnd, popup).Intersect(pixels->Bounds());
  tracking.saved = pixels->Copy(tracking.saved_box);
  DrawPopup(tracking.hwnd, popup, tracking.highlighted);
}

void ClosePopup(Tracking& tracking) {
  if (Framebuffer* pixels = SurfacePixelsOf(tracking.hwnd))
    pixels->Paste(tracking.saved, tracking.saved_box.left, tracking.saved_box.top);
  MarkForPresent(tracking.hwnd);
}

// Only records the choice and ends the loop; TrackPopup posts the command later. An index out of
// range, such as -1 from Enter with nothing lit or from an unknown mnemonic, leaves the popup
// open.
void Choose(Tracking& tracking, int item) {
  const Popup& popup = MenuOf(tracking.hwnd)->popups[tracking.popup];
  if (item < 0 || item >= static_cast<int>(popup.items.size())) return;
  tracking.chosen = popup.items[static_cast<size_t>(item)].command;
  tracking.has_choice = true;
  tracking.open = false;
}

// The old popup has to go first, or the new one would save parts of it as background and paint
// them back on closing.
void SwitchPopup(Tracking& tracking, size_t popup) {
  ClosePopup(tracking);
  OpenPopup(tracking, popup);
}

void TrackKey(Tracking& tracking, const InputEvent& event) {
  const Menu& menu = *MenuOf(tracking.hwnd);
  const Popup& popup = menu.popups[tracking.popup];
  int count = static_cast<int>(popup.items.size());
  size_t popups = menu.popups.size();
  switch (event.key) {
    case VK_ESCAPE:
      tracking.open = false;
      return;
    case VK_RETURN:
      Choose(tracking, tracking.highlighted);
      return;
    case VK_DOWN:
      // From -1 the first press lands on item 0; from item 2 of 3 it wraps to 3 % 3 = 0.
      tracking.highlighted = (tracking.highlighted + 1) % count;
      break;
    case VK_UP:
      tracking.highlighted = (tracking.highlighted + count - 1) % count;
      break;
    case VK_RIGHT:
      SwitchPopup(tracking, (tracking.popup + 1) % popups);
      return;
    case VK_LEFT:
      // Adding popups before subtracting keeps the unsigned value from going below zero: from
      // popup 0 of 3 this gives 2.
      SwitchPopup(tracking, (tracking.popup + popups - 1) % popups);
      return;
    default:
      // A character of 0 means the key types nothing, so such keys are ignored.
      if (event.character) Choose(tracking, ItemWithMnemonic(popup, event.character));
      return;
  }
  DrawPopup(tracking.hwnd, tracking.popup, tracking.highlighted);
}

void TrackMouse(Tracking& tracking, const InputEvent& event) {
  Window* window = WindowOf(tracking.hwnd);
  // Positions on another window's surface mean nothing here. A press there closes the menu and is
  // used up by doing so; moves and releases are dropped.
  if (event.surface != window->surface) {
    if (event.kind == InputKind::kMouseDown) tracking.open = false;
    return;
  }
  int item = ItemAt(tracking.hwnd, tracking.popup, event.x, event.y);
  int title = PopupAt(tracking.hwnd, event.x, event.y);
  // Choosing on release serves both a click on an item and a drag from the title. A release off
  // the items does nothing, so letting go of the button over the title keeps the popup open.
  if (event.kind == InputKind::kMouseUp && item >= 0) return Choose(tracking, item);
  // A press on another title switches to its popup, one on the open popup's own title changes
  // nothing, and one anywhere else closes the menu.
  if (event.kind == InputKind::kMouseDown && item < 0) {
    if (title >= 0 && static_cast<size_t>(title) != tracking.popup)
      return SwitchPopup(tracking, static_cast<size_t>(title));
    if (title < 0) tracking.open = false;
    return;
  }
  // Leaving the items keeps the last one lit, and nothing is redrawn while the pointer stays
  // within one item.
  if (item != tracking.highlighted && item >= 0) {
    tracking.highlighted = item;
    DrawPopup(tracking.hwnd, tracking.popup, item);
  }
}

void TrackEvent(Tracking& tracking, const InputEvent& event) {
  switch (event.kind) {
    case InputKind::kKeyDown:
      TrackKey(tracking, event);
      break;
    case InputKind::kMouseMove:
    case InputKind::kMouseDown:
    case InputKind::kMouseUp:
      TrackMouse(tracking, event);
      break;
    case InputKind::kStep:
      // Script steps run inside this loop too. One that queues input at the front of the script
      // has it read here next, and one that destroys the window ends the loop at its next check.
      event.step();
      break;
    case InputKind::kKeyUp:
      break;
    default:  // a close, move or resize ends the menu and then happens
      tracking.open = false;
      // The background goes back before the event takes effect, since a resize or close may change
      // or remove the pixels it belongs to.
      ClosePopup(tracking);
      ConvertInput(event);
      tracking.saved = Framebuffer();  // closed: nothing to put back later
      break;
  }
}

}  // namespace

namespace tessary::windowing {

// Copies the resource into a menu of its own, so check marks set later stay with this handle and
// leave the resource as it was.
HMENU MenuFromResource(const MenuResource& resource) {
  Menu menu;
  for (const PopupResource& popup : resource.popups) {
    Popup entry{popup.title, {}};
    for (const MenuItemResource& item : popup.items)
      entry.items.push_back({item.text, item.command, item.checked});
    menu.popups.push_back(entry);
  }
  HMENU handle = NewHandle();
  TheLayer().menus[handle] = menu;
  return handle;
}

// Titles sit side by side from x 4, each as wide as its text plus 8 pixels on both sides. Texts 30
// and 40 wide give 4 to 50 and 50 to 106. Without a menu, or with an index past the end, the box
// is empty.
Box PopupTitleBox(HWND hwnd, size_t popup_index) {
  Menu* menu = MenuOf(hwnd);
  Window* window = WindowOf(hwnd);
  if (!menu || popup_index >= menu->popups.size()) return {};
  int x = kBarLeft;
  for (size_t i = 0; i < popup_index; ++i)
    x += Font::Instance().Measure(menu->popups[i].title).width + 2 * kTitlePadding;
  int width = Font::Instance().Measure(menu->popups[popup_index].title).width + 2 * kTitlePadding;
  return {x, 0, x + width, MenuBarHeight(*window)};
}

// Inset by one pixel so that neither the highlight nor a hit touches the outline. Drawing and hit
// testing both use this box and so agree.
Box PopupItemBox(HWND hwnd, size_t popup_index, size_t item_index) {
  Box box = PopupBox(hwnd, popup_index);
  int top = box.top + 1 + ItemHeight() * static_cast<int>(item_index);
  return {box.left + 1, top, box.right - 1, top + ItemHeight()};
}

int PopupAt(HWND hwnd, int surface_x, int surface_y) {
  Menu* menu = MenuOf(hwnd);
  if (!menu) return -1;
  for (size_t i = 0; i < menu->popups.size(); ++i)
    if (PopupTitleBox(hwnd, i).Contains(surface_x, surface_y)) return static_cast<int>(i);
  return -1;
}

void PaintMenuBar(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  Menu* menu = MenuOf(hwnd);
  if (!window || !menu) return;
  Framebuffer& pixels = window->pixels;
  Box bar{0, 0, pixels.Width(), MenuBarHeight(*window)};
  pixels.Fill(bar, kWhite, bar);
  // The dividing line is the bar's own last row, so it takes nothing from the client area below.
  pixels.Fill({0, bar.bottom - 1, bar.right, bar.bottom}, kBlack, bar);
  for (size_t i = 0; i < menu->popups.size(); ++i) {
    Box title = PopupTitleBox(hwnd, i);
    Font::Instance().Draw(pixels, title.left + kTitlePadding, 2, menu->popups[i].title, kBlack,
                          bar);
  }
  MarkForPresent(hwnd);
}

// Returns only when the popup has closed. Waiting events are all handled before anything is
// presented, so a burst of them reaches the display once.
void TrackPopup(HWND hwnd, size_t popup_index) {
  Menu* menu = MenuOf(hwnd);
  if (!menu || popup_index >= menu->popups.size()) return;
  Tracking tracking;
  tracking.hwnd = hwnd;
  OpenPopup(tracking, popup_index);
  Backend& backend = *TheLayer().backend;
  while (tracking.open && WindowOf(hwnd)) {
    InputEvent event;
    if (backend.PollEvent(event)) {
      TrackEvent(tracking, event);
      continue;
    }
    PresentAll();
    // False means no more input will come, as when a headless script is empty; closing the popup
    // keeps the loop from spinning forever.
    if (!backend.WaitForEvent()) {
      NoteScriptExhausted();
      tracking.open = false;
    }
  }
  // The window's pixels went with it, so there is nothing to restore and nobody to tell.
  if (!WindowOf(hwnd)) return;
  if (tracking.saved.Width() > 0) ClosePopup(tracking);  // not closed by TrackEvent already
  PresentAll();
  // Posted once the popup is gone, so the program takes it in its own loop.
  if (tracking.has_choice) PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(tracking.chosen), 0);
}

}  // namespace tessary::windowing

HMENU GetMenu(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  return window && !window->parent ? window->menu : 0;
}

// Items are found by command only; MF_BYPOSITION finds none.
int16_t CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  auto found = TheLayer().menus.find(menu);
  if (found == TheLayer().menus.end() || (flags & MF_BYPOSITION)) return -1;
  for (Popup& popup : found->second.popups)
    for (MenuItem& entry : popup.items)
      if (entry.command == item) {
        int16_t previous = entry.checked ? MF_CHECKED : MF_UNCHECKED;
        // Without MF_CHECKED the mark is cleared. No repaint is needed, as a popup reads the marks
        // when it is drawn. Only the first item with the command changes.
        entry.checked = (flags & MF_CHECKED) != 0;
        return previous;
      }
  return -1;
}

int16_t GetMenuState(HMENU menu, UINT item, UINT flags) {
  auto found = TheLayer().menus.find(menu);
  if (found == TheLayer().menus.end() || (flags & MF_BYPOSITION)) return -1;
  for (const Popup& popup : found->second.popups)
    for (const MenuItem& entry : popup.items)
      if (entry.command == item) return entry.checked ? MF_CHECKED : 0;
  return -1;
}

// The first registered script with a table of this name wins. Each call stores another copy under
// a new handle; a null or unknown name gives 0.
HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
  EnsureStarted();
  if (!name) return 0;
  for (const ResourceScript& script : RegisteredResources())
    if (const auto* table = script.AcceleratorTable(name)) {
      HACCEL handle = NewHandle();
      TheLayer().accelerator_tables[handle] = *table;
      return handle;
    }
  return 0;
}

// Entries match typed characters (WM_CHAR, WM_SYSCHAR with Alt), not key
// codes, so "x" is the key X without Shift. lParam's high word 1 tells the
// procedure the command came from an accelerator.
int16_t TranslateAccelerator(HWND hwnd, HACCEL accel, MSG* msg) {
  auto found = TheLayer().accelerator_tables.find(accel);
  if (!msg || found == TheLayer().accelerator_tables.end()) return 0;
  if (msg->message != WM_CHAR && msg->message != WM_SYSCHAR) return 0;
  bool alt = msg->message == WM_SYSCHAR;
  for (const AcceleratorResource& entry : found->second) {
    // Alt must match exactly, so a plain character never fires an Alt entry. The cast keeps
    // characters above 127 from turning negative and missing wParam.
    if (entry.alt != alt || static_cast<unsigned char>(entry.character) != msg->wParam) continue;
    // Sent rather than posted, so the procedure has handled the command before the caller sees the
    // 1.
    SendMessage(hwnd, WM_COMMAND, entry.command, MAKELONG(0, 1));
    return 1;
  }
  return 0;
}
