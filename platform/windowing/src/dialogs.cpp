// Dialogs built from templates, their controls, the modal loop and
// message boxes.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "font.h"

using namespace tessary::windowing;

namespace {

// Pixels between a button's edge and its focus line, which leaves room for the second edge line of
// a default button.
constexpr int kButtonFocusInset = 3;

// Horizontal units are quarters of the average character width and vertical ones eighths of the
// line height, rounded down. With a width of 8, 40 units give 80 pixels.
int dialog_x_to_pixels(int units) { return units * Font::instance().average_char_width() / 4; }
int dialog_y_to_pixels(int units) { return units * Font::instance().line_height() / 8; }
// Rounds up, so that converting back never gives less than the pixels asked for. With an average
// width of 8, 81 pixels become 41 units, which are 82 pixels again.
int pixels_to_dialog_x(int pixels) {
  return (pixels * 4 + Font::instance().average_char_width() - 1) /
         Font::instance().average_char_width();
}

// Several control kinds share one window kind; what this drops, such as centring or being the
// default button, kind_style keeps as style bits.
WindowKind kind_of(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
      return WindowKind::Button;
    case ControlKind::BlackFrame:
      return WindowKind::BlackFrame;
    default:
      return WindowKind::StaticText;
  }
}

uint32_t kind_style(ControlKind kind) {
  switch (kind) {
    case ControlKind::CentredText:
      return SS_CENTER;
    case ControlKind::DefaultPushButton:
      return BS_DEFPUSHBUTTON;
    case ControlKind::BlackFrame:
      return SS_BLACKFRAME;
    default:
      return 0;
  }
}

// Turns a template entry into a child window of hdlg. Position and size go from dialog units to
// pixels, relative to the dialog's client area.
void add_control(HWND hdlg, const ControlResource& resource, HINSTANCE instance) {
  Window control;
  control.kind = kind_of(resource.kind);
  control.proc = control_window_proc;
  control.window_class.background = kFirstStockBrush + WHITE_BRUSH;
  control.text = resource.text;
  control.style = resource.style | kind_style(resource.kind);
  control.parent = hdlg;
  control.instance = instance;
  control.id = resource.id;
  control.x = dialog_x_to_pixels(resource.x);
  control.y = dialog_y_to_pixels(resource.y);
  control.client_width = dialog_x_to_pixels(resource.width);
  control.client_height = dialog_y_to_pixels(resource.height);
  control.visible = resource.style & WS_VISIBLE;
  control.enabled = !(resource.style & WS_DISABLED);
  create_window_record(std::move(control));
}

// Lists the controls Tab can reach, in the order of the dialog's children. Hidden and disabled
// ones are left out, so the list can change between two key presses.
std::vector<HWND> tab_stops(HWND hdlg) {
  std::vector<HWND> stops;
  if (Window* dialog = find_window(hdlg))
    for (HWND child : dialog->children) {
      Window* control = find_window(child);
      if (control && (control->style & WS_TABSTOP) && control->visible && control->enabled)
        stops.push_back(child);
    }
  return stops;
}

void focus_next_tab_stop(HWND hdlg) {
  std::vector<HWND> stops = tab_stops(hdlg);
  if (stops.empty()) return;
  auto current = std::find(stops.begin(), stops.end(), layer().focus);
  // Wraps from the last stop to the first, and also starts at the first when the focus is on no
  // stop at all.
  auto next = current == stops.end() || current + 1 == stops.end() ? stops.begin() : current + 1;
  SetFocus(*next);
}

// Counts only a button that is a direct child of hdlg; focus on the dialog itself or in another
// window gives 0.
HWND focused_button_of(HWND hdlg) {
  Window* focus = find_window(layer().focus);
  if (focus && focus->kind == WindowKind::Button && focus->parent == hdlg) return focus->handle;
  return 0;
}

// Takes the first default button without asking whether it is enabled; click_button ignores a
// disabled one, so Enter then does nothing.
HWND default_button_of(HWND hdlg) {
  if (Window* dialog = find_window(hdlg))
    for (HWND child : dialog->children) {
      Window* control = find_window(child);
      if (control && control->kind == WindowKind::Button && (control->style & BS_DEFPUSHBUTTON))
        return child;
    }
  return 0;
}

// A focused button wins over the default one. With neither, the dialog still gets IDOK, with
// lParam 0 because no control sent it.
void press_enter(HWND hdlg) {
  HWND button = focused_button_of(hdlg);
  if (!button) button = default_button_of(hdlg);
  if (button)
    click_button(button);
  else
    SendMessage(hdlg, WM_COMMAND, IDOK, 0);
}

// True means the key is used up and IsDialogMessage does not dispatch it.
bool handle_dialog_key(HWND hdlg, WPARAM key) {
  switch (key) {
    case VK_TAB:
      focus_next_tab_stop(hdlg);
      return true;
    case VK_ESCAPE:
      SendMessage(hdlg, WM_COMMAND, IDCANCEL, 0);
      return true;
    case VK_RETURN:
      press_enter(hdlg);
      return true;
    case VK_SPACE:
      if (HWND button = focused_button_of(hdlg)) click_button(button);
      // Space is used up even when no button has the focus.
      return true;
    default:
      return false;
  }
}

// Paints from the back forward: face, edge, the default button's second edge, focus line, label.
// Everything is clipped to box, so a label that is too wide loses both ends.
void draw_button(Framebuffer& pixels, const Window& button, const Box& box) {
  pixels.fill(box, button.button_pressed ? kGray : kLightGray, box);
  pixels.outline(box, kBlack, box);
  if (button.style & BS_DEFPUSHBUTTON)
    pixels.outline({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, kBlack, box);
  if (layer().focus == button.handle)
    pixels.outline({box.left + kButtonFocusInset, box.top + kButtonFocusInset,
                    box.right - kButtonFocusInset, box.bottom - kButtonFocusInset},
                   kDarkGray, box);
  // The measured width leaves out mnemonic marks, so the visible text is centred: a 20 pixel label
  // in an 80 pixel box starts 30 pixels in.
  TextSize size = Font::instance().measure(button.text);
  Font::instance().draw(pixels, box.left + (box.width() - size.width) / 2,
                        box.top + (box.height() - size.height) / 2, button.text, kBlack, box);
}

void draw_static(Framebuffer& pixels, const Window& text, const Box& box) {
  int x = box.left;
  if (text.style & SS_CENTER) x += (box.width() - Font::instance().measure(text.text).width) / 2;
  Font::instance().draw(pixels, x, box.top, text.text, kBlack, box);
}

// A thin line around the dialog, so it stands out from the window below
// even where the desktop draws no frame.
void draw_dialog_border(HWND hdlg) {
  Framebuffer* pixels = surface_pixels_of(hdlg);
  Box client = client_box_on_surface(hdlg);
  if (pixels) pixels->outline(client, kDarkGray, client);
}

// Message boxes: their style by dialog, for their dialog procedure.
std::map<HWND, UINT>& message_box_styles() {
  // MessageBox adds an entry before its modal loop and erases it afterwards.
  static std::map<HWND, UINT> styles;
  return styles;
}

// Width in dialog units kept free for the icon, left of the text.
constexpr int16_t kIconUnits = 24;

void draw_exclamation(HWND hdlg, HDC) {
  Framebuffer* pixels = surface_pixels_of(hdlg);
  Box client = client_box_on_surface(hdlg);
  // 16 vertical units are two line heights, so the icon grows with the font while its 8 pixel
  // margin stays fixed.
  int size = dialog_y_to_pixels(16);
  Box icon = Box{8, 8, 8 + size, 8 + size}.offset(client.left, client.top);
  pixels->fill(icon, 0xFFD700, client);
  pixels->outline(icon, kBlack, client);
  TextSize mark = Font::instance().measure("!");
  Font::instance().draw(*pixels, icon.left + (size - mark.width) / 2,
                        icon.top + (size - mark.height) / 2, "!", kBlack, client);
}

BOOL message_box_proc(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
  // WM_INITDIALOG arrives before MessageBox has stored the style. The lookup then adds an entry of
  // 0, which MessageBox overwrites.
  UINT style = message_box_styles()[hdlg];
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_PAINT: {
      // Without an icon, dialog_window_proc does the painting. With one, border and icon are both
      // drawn here, since returning TRUE keeps that procedure from painting.
      if (!(style & MB_ICONEXCLAMATION)) return FALSE;
      PAINTSTRUCT paint;
      HDC hdc = BeginPaint(hdlg, &paint);
      draw_dialog_border(hdlg);
      draw_exclamation(hdlg, hdc);
      EndPaint(hdlg, &paint);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam == IDOK) EndDialog(hdlg, IDOK);
      // Escape and Close arrive as IDCANCEL. A box without a Cancel button reports them as IDOK,
      // so its caller never gets an answer from a button that was not there.
      if (wParam == IDCANCEL) EndDialog(hdlg, (style & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

// Lays the box out in dialog units, as wide as the wider of the text row and the button row with
// their margins. Plain text of 100 units gives 8 + 100 + 8 = 116. A single OK then starts at (116
// - 40) / 2 = 38; with Cancel the pair starts at 13 and Cancel at 63.
DialogResource message_box_template(const std::string& text, const std::string& caption,
                                    UINT style) {
  bool icon = style & MB_ICONEXCLAMATION;
  bool two_buttons = (style & 0x0F) == MB_OKCANCEL;
  int16_t text_left = icon ? kIconUnits + 8 : 8;
  auto text_width =
      static_cast<int16_t>(pixels_to_dialog_x(Font::instance().measure(text).width) + 2);
  // Two buttons of 40 units with a gap of 10, or one button alone.
  int16_t buttons_width = two_buttons ? 90 : 40;
  auto width = static_cast<int16_t>(std::max<int>(text_left + text_width + 8, buttons_width + 16));
  DialogResource box;
  box.width = width;
  box.height = 56;
  // WS_VISIBLE is left out, so the box stays hidden until MessageBox has centred it and run_modal
  // shows it.
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  box.caption = caption;
  DWORD visible = WS_CHILD | WS_VISIBLE;
  box.controls.push_back({ControlKind::LeftText, text, -1, text_left, 12, text_width, 10, visible});
  auto left = static_cast<int16_t>((width - buttons_width) / 2);
  box.controls.push_back(
      {ControlKind::DefaultPushButton, "OK", IDOK, left, 34, 40, 14, visible | WS_TABSTOP});
  if (two_buttons)
    box.controls.push_back({ControlKind::PushButton, "Cancel", IDCANCEL,
                            static_cast<int16_t>(left + 50), 34, 40, 14, visible | WS_TABSTOP});
  return box;
}

// Works in screen coordinates. Without a living owner it centres in an 800 by 600 area at the
// screen's origin. An owner from 100 to 500 and a dialog 200 wide give x = (600 - 200) / 2 = 200.
void centre_on(HWND hdlg, HWND owner) {
  Window* dialog = find_window(hdlg);
  RECT area{0, 0, 800, 600};
  if (find_window(owner)) GetWindowRect(owner, &area);
  set_position(hdlg, (area.left + area.right - dialog->client_width) / 2,
               (area.top + area.bottom - dialog->client_height) / 2);
}

// The first registered script that has the name wins. The result points at the script's own
// template, so callers that want changes must copy it.
const DialogResource* find_dialog_template(LPCSTR name) {
  if (!name) return nullptr;
  for (const ResourceScript& script : registered_resources())
    if (const DialogResource* dialog = script.dialog(name)) return dialog;
  return nullptr;
}

}  // namespace

namespace tessary::windowing {

// Reports a click to the parent as WM_COMMAND with the button's id in wParam and its handle in the
// low word of lParam. The parent's handler runs before this returns and may destroy the button.
void click_button(HWND button) {
  Window* window = find_window(button);
  if (window && window->enabled)
    SendMessage(window->parent, WM_COMMAND, static_cast<WPARAM>(window->id), MAKELONG(button, 0));
}

void draw_control(HWND hwnd) {
  Window* window = find_window(hwnd);
  Framebuffer* pixels = surface_pixels_of(hwnd);
  // Needs a visible child window; top-level windows are not drawn here.
  if (!window || !pixels || !window->parent || !IsWindowVisible(hwnd)) return;
  Box box = client_box_on_surface(hwnd);
  switch (window->kind) {
    case WindowKind::Button:
      draw_button(*pixels, *window, box);
      break;
    case WindowKind::StaticText:
      draw_static(*pixels, *window, box);
      break;
    case WindowKind::BlackFrame:
      pixels->outline(box, kBlack, box);
      break;
    default:
      return;
  }
  mark_for_present(hwnd);
}

LRESULT control_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = find_window(hwnd);
  // False also when the window is not found, so the branches below that test it first can use the
  // pointer.
  bool button = window && window->kind == WindowKind::Button;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      draw_control(hwnd);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (!button) break;
      // Set before the drawing below, so one pass shows both the pressed face and the focus line.
      window->button_pressed = true;
      SetFocus(hwnd);
      draw_control(hwnd);
      return 0;
    case WM_LBUTTONUP:
      // A release counts as a click only if the press also came to this button.
      if (!button || !window->button_pressed) break;
      // The button is released and redrawn before the click is reported, because the handler may
      // destroy the window and leave the pointer invalid.
      window->button_pressed = false;
      draw_control(hwnd);
      click_button(hwnd);
      return 0;
    case WM_KEYDOWN:
      // Serves loops that do not call IsDialogMessage, which would take the key first.
      if (button && wParam == VK_SPACE) {
        click_button(hwnd);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT dialog_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = find_window(hwnd);
  DLGPROC proc = window ? window->dialog_proc : nullptr;
  // The dialog procedure sees each message first. A nonzero answer ends the handling and is passed
  // on as plain TRUE; zero asks for the default treatment below.
  if (proc && proc(hwnd, message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      draw_dialog_border(hwnd);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SYSCOMMAND:  // the system menu's Close means Cancel to a dialog
      if (wParam == SC_CLOSE) {
        SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CLOSE:
      // Closing destroys nothing here: the dialog procedure gets IDCANCEL and decides.
      SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The order matters: window, controls, WM_INITDIALOG, focus, then display. The procedure can
// therefore fill in its controls before anything shows. Returns 0 if the procedure destroyed the
// dialog on the way.
HWND create_dialog_window(const DialogResource& resource, HWND owner, DLGPROC proc,
                          HINSTANCE instance) {
  Window dialog;
  dialog.kind = WindowKind::Dialog;
  dialog.proc = dialog_window_proc;
  dialog.dialog_proc = proc;
  dialog.window_class.background = kFirstStockBrush + WHITE_BRUSH;
  dialog.text = resource.caption;
  dialog.style = resource.style;
  dialog.owner = find_window(owner) ? owner : 0;
  dialog.instance = instance;
  // Template positions count from the owner's client area, or from the screen's origin without an
  // owner. With an owner origin of 100 and an average width of 8, x = 10 units gives 120.
  POINT origin = dialog.owner ? client_origin_on_screen(owner) : POINT{0, 0};
  dialog.x = origin.x + dialog_x_to_pixels(resource.x);
  dialog.y = origin.y + dialog_y_to_pixels(resource.y);
  dialog.client_width = dialog_x_to_pixels(resource.width);
  dialog.client_height = dialog_y_to_pixels(resource.height);
  HWND hdlg = create_window_record(std::move(dialog));
  for (const ControlResource& control : resource.controls) add_control(hdlg, control, instance);
  // Called directly, not through dialog_window_proc. FALSE means the procedure has placed the
  // focus itself, so it is left alone.
  BOOL wants_default_focus = proc ? proc(hdlg, WM_INITDIALOG, 0, 0) : TRUE;
  if (!find_window(hdlg)) return 0;
  // Collected after WM_INITDIALOG, so controls the procedure hid or disabled are skipped.
  std::vector<HWND> stops = tab_stops(hdlg);
  if (wants_default_focus) SetFocus(stops.empty() ? hdlg : stops.front());
  if (resource.style & WS_VISIBLE) {
    ShowWindow(hdlg, SW_SHOW);
    UpdateWindow(hdlg);
  }
  // Showing and painting run the dialog procedure again, so the handle is checked once more.
  return find_window(hdlg) ? hdlg : 0;
}

// Returns the result given to EndDialog, or -1 if the dialog vanished without it or the run is
// ending.
int16_t run_modal(HWND hdlg, HWND owner) {
  // An owner that was already disabled stays so afterwards; whoever disabled it must enable it
  // again.
  bool disable_owner = find_window(owner) && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  ShowWindow(hdlg, SW_SHOW);
  UpdateWindow(hdlg);
  int16_t result = -1;
  MSG msg;
  // Looked up anew each round, since a handler may have destroyed the dialog. The ended flag is
  // tested before waiting, so an EndDialog during WM_INITDIALOG needs no further message.
  while (Window* dialog = find_window(hdlg)) {
    if (dialog->dialog_ended) {
      result = dialog->dialog_result;
      break;
    }
    if (!next_modal_message(msg)) break;
    // Messages for windows outside the dialog are still dispatched, so those can repaint
    // meanwhile.
    if (!IsDialogMessage(hdlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // The owner is enabled before the dialog goes, so it can take the focus again.
  if (disable_owner) EnableWindow(owner, TRUE);
  DestroyWindow(hdlg);
  if (find_window(owner)) SetFocus(owner);
  return result;
}

}  // namespace tessary::windowing

// Procedures are used as they are, which leaves FreeProcInstance nothing to release.
DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE) { return proc; }
WNDPROCFN MakeProcInstance(WNDPROCFN proc, HINSTANCE) { return proc; }
void FreeProcInstance(DLGPROC) {}

// Returns without a loop of its own; the caller's loop must pass messages to IsDialogMessage for
// Tab, Enter and Escape to work. An unknown template gives 0.
HWND CreateDialog(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
  ensure_started();
  const DialogResource* resource = find_dialog_template(template_name);
  return resource ? create_dialog_window(*resource, owner, proc, instance) : 0;
}

int16_t DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
  ensure_started();
  const DialogResource* resource = find_dialog_template(template_name);
  if (!resource) return -1;
  // Copied because the registered template is shared and must keep its style.
  DialogResource modal = *resource;
  modal.style &= ~WS_VISIBLE;  // shown by the modal loop once set up
  HWND hdlg = create_dialog_window(modal, owner, proc, instance);
  return hdlg ? run_modal(hdlg, owner) : -1;
}

// Only marks the dialog; run_modal notices on its next round and destroys it. A second call before
// that replaces the result.
void EndDialog(HWND hdlg, int16_t result) {
  Window* dialog = find_window(hdlg);
  if (!dialog || dialog->kind != WindowKind::Dialog) return;
  dialog->dialog_ended = true;
  dialog->dialog_result = result;
}

// TRUE means the message is dealt with, and the caller must not dispatch it again.
BOOL IsDialogMessage(HWND hdlg, MSG* msg) {
  if (!msg || !find_window(hdlg) || !is_same_or_descendant(msg->hwnd, hdlg)) return FALSE;
  if (msg->message == WM_KEYDOWN && handle_dialog_key(hdlg, msg->wParam)) return TRUE;
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

// Searches direct children only and returns the first match, so with duplicate ids the later ones
// are out of reach.
HWND GetDlgItem(HWND hdlg, int16_t id) {
  Window* dialog = find_window(hdlg);
  if (!dialog) return 0;
  for (HWND child : dialog->children)
    if (find_window(child)->id == id) return child;
  return 0;
}

void SetDlgItemText(HWND hdlg, int16_t id, LPCSTR text) {
  if (HWND control = GetDlgItem(hdlg, id)) SetWindowText(control, text);
}

int16_t GetDlgItemText(HWND hdlg, int16_t id, LPSTR buffer, int16_t buffer_size) {
  HWND control = GetDlgItem(hdlg, id);
  if (!control) {
    // A missing control reads as empty text, terminated if the buffer has room.
    if (buffer && buffer_size > 0) buffer[0] = '\0';
    return 0;
  }
  return GetWindowText(control, buffer, buffer_size);
}

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  ensure_started();
  std::string shown_text = text ? text : "";
  std::string shown_caption = caption ? caption : "Error";
  HWND hdlg = create_dialog_window(message_box_template(shown_text, shown_caption, style), owner,
                                   message_box_proc, 0);
  // Must be stored before run_modal, whose painting and commands read it.
  message_box_styles()[hdlg] = style;
  centre_on(hdlg, owner);
  auto& shown = layer().message_boxes;
  shown.push_back({owner, shown_text, shown_caption, style, 0});
  // An index rather than a reference, because a message box opened meanwhile may make the vector
  // reallocate. It is checked again below in case the list has shrunk.
  size_t record = shown.size() - 1;
  int16_t answer = run_modal(hdlg, owner);
  // A box that ended without an answer, as when the run is ending, counts as cancelled.
  if (answer < 0) answer = IDCANCEL;
  message_box_styles().erase(hdlg);
  if (record < layer().message_boxes.size()) layer().message_boxes[record].answer = answer;
  return answer;
}
