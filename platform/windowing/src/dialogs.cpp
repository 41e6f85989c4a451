// Dialogs built from templates, their controls, the modal loop and
// message boxes. A dialog is a window whose procedure (DialogWindowProc)
// asks the program's dialog procedure first and does the dialog manager's
// part for what it leaves; a message box is a dialog made from a template
// built on the spot, so it shares the modal loop and the keys.
#include <algorithm>
#include <cstring>

#include "core.h"
#include "font.h"

using namespace tessary::windowing;

namespace {

// Pixels between a button's edge and its focus line, which leaves room for the second edge line of
// a default button.
constexpr int kButtonFocusInset = 3;

// Dialog units: a quarter of the font's average character width across and
// an eighth of its line height down, so that a template keeps its
// proportions with whichever font the system has.
int DialogXToPixels(int units) { return units * Font::Instance().AverageCharWidth() / 4; }
int DialogYToPixels(int units) { return units * Font::Instance().LineHeight() / 8; }
// Rounded up, so that a text measured in pixels fits the units it is given.
int PixelsToDialogX(int pixels) {
  return (pixels * 4 + Font::Instance().AverageCharWidth() - 1) /
         Font::Instance().AverageCharWidth();
}

WindowKind KindOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefaultPushButton:
      return WindowKind::kButton;
    case ControlKind::kBlackFrame:
      return WindowKind::kBlackFrame;
    default:
      return WindowKind::kStaticText;
  }
}

uint32_t KindStyle(ControlKind kind) {
  switch (kind) {
    case ControlKind::kCentredText:
      return SS_CENTER;
    case ControlKind::kDefaultPushButton:
      return BS_DEFPUSHBUTTON;
    case ControlKind::kBlackFrame:
      return SS_BLACKFRAME;
    default:
      return 0;
  }
}

void AddControl(HWND hdlg, const ControlResource& resource, HINSTANCE instance) {
  Window control;
  control.kind = KindOf(resource.kind);
  control.proc = ControlWindowProc;
  control.window_class.background = kFirstStockBrush + WHITE_BRUSH;
  control.text = resource.text;
  control.style = resource.style | KindStyle(resource.kind);
  control.parent = hdlg;
  control.instance = instance;
  control.id = resource.id;
  control.x = DialogXToPixels(resource.x);
  control.y = DialogYToPixels(resource.y);
  control.client_width = DialogXToPixels(resource.width);
  control.client_height = DialogYToPixels(resource.height);
  control.visible = resource.style & WS_VISIBLE;
  control.enabled = !(resource.style & WS_DISABLED);
  CreateWindowRecord(std::move(control));
}

std::vector<HWND> TabStops(HWND hdlg) {
  std::vector<HWND> stops;
  if (Window* dialog = WindowOf(hdlg))
    for (HWND child : dialog->children) {
      Window* control = WindowOf(child);
      if (control && (control->style & WS_TABSTOP) && control->visible && control->enabled)
        stops.push_back(child);
    }
  return stops;
}

// From the last tab stop, or from a window that is none, to the first.
void FocusNextTabStop(HWND hdlg) {
  std::vector<HWND> stops = TabStops(hdlg);
  if (stops.empty()) return;
  auto current = std::find(stops.begin(), stops.end(), TheLayer().focus);
  auto next = current == stops.end() || current + 1 == stops.end() ? stops.begin() : current + 1;
  SetFocus(*next);
}

HWND FocusedButtonOf(HWND hdlg) {
  Window* focus = WindowOf(TheLayer().focus);
  if (focus && focus->kind == WindowKind::kButton && focus->parent == hdlg) return focus->handle;
  return 0;
}

HWND DefaultButtonOf(HWND hdlg) {
  if (Window* dialog = WindowOf(hdlg))
    for (HWND child : dialog->children) {
      Window* control = WindowOf(child);
      if (control && control->kind == WindowKind::kButton && (control->style & BS_DEFPUSHBUTTON))
        return child;
    }
  return 0;
}

// Enter presses the focused button, else the default one; a dialog with
// neither still hears IDOK.
void PressEnter(HWND hdlg) {
  HWND button = FocusedButtonOf(hdlg);
  if (!button) button = DefaultButtonOf(hdlg);
  if (button)
    ClickButton(button);
  else
    SendMessage(hdlg, WM_COMMAND, IDOK, 0);
}

bool HandleDialogKey(HWND hdlg, WPARAM key) {
  switch (key) {
    case VK_TAB:
      FocusNextTabStop(hdlg);
      return true;
    case VK_ESCAPE:
      SendMessage(hdlg, WM_COMMAND, IDCANCEL, 0);
      return true;
    case VK_RETURN:
      PressEnter(hdlg);
      return true;
    case VK_SPACE:
      if (HWND button = FocusedButtonOf(hdlg)) ClickButton(button);
      return true;
    default:
      return false;
  }
}

void DrawButton(Framebuffer& pixels, const Window& button, const Box& box) {
  pixels.Fill(box, button.button_pressed ? kGray : kLightGray, box);
  pixels.Outline(box, kBlack, box);
  if (button.style & BS_DEFPUSHBUTTON)
    pixels.Outline({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, kBlack, box);
  if (TheLayer().focus == button.handle)
    pixels.Outline({box.left + kButtonFocusInset, box.top + kButtonFocusInset,
                    box.right - kButtonFocusInset, box.bottom - kButtonFocusInset},
                   kDarkGray, box);
  TextSize size = Font::Instance().Measure(button.text);
  Font::Instance().Draw(pixels, box.left + (box.Width() - size.width) / 2,
                        box.top + (box.Height() - size.height) / 2, button.text, kBlack, box);
}

void DrawStatic(Framebuffer& pixels, const Window& text, const Box& box) {
  int x = box.left;
  if (text.style & SS_CENTER) x += (box.Width() - Font::Instance().Measure(text.text).width) / 2;
  Font::Instance().Draw(pixels, x, box.top, text.text, kBlack, box);
}

// A thin line around the dialog, so it stands out from the window below
// even where the desktop draws no frame.
void DrawDialogBorder(HWND hdlg) {
  Framebuffer* pixels = SurfacePixelsOf(hdlg);
  Box client = ClientBoxOnSurface(hdlg);
  if (pixels) pixels->Outline(client, kDarkGray, client);
}

// Message boxes: their style by dialog, for their dialog procedure, which
// has no other place to keep it.
std::map<HWND, UINT>& MessageBoxStyles() {
  static std::map<HWND, UINT> styles;
  return styles;
}

// Width in dialog units kept free for the icon, left of the text.
constexpr int16_t kIconUnits = 24;

void DrawExclamation(HWND hdlg, HDC) {
  Framebuffer* pixels = SurfacePixelsOf(hdlg);
  Box client = ClientBoxOnSurface(hdlg);
  int size = DialogYToPixels(16);
  Box icon = Box{8, 8, 8 + size, 8 + size}.Offset(client.left, client.top);
  pixels->Fill(icon, 0xFFD700, client);
  pixels->Outline(icon, kBlack, client);
  TextSize mark = Font::Instance().Measure("!");
  Font::Instance().Draw(*pixels, icon.left + (size - mark.width) / 2,
                        icon.top + (size - mark.height) / 2, "!", kBlack, client);
}

BOOL MessageBoxProc(HWND hdlg, UINT message, WPARAM wParam, LPARAM) {
  UINT style = MessageBoxStyles()[hdlg];
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_PAINT: {
      if (!(style & MB_ICONEXCLAMATION)) return FALSE;
      PAINTSTRUCT paint;
      HDC hdc = BeginPaint(hdlg, &paint);
      DrawDialogBorder(hdlg);
      DrawExclamation(hdlg, hdc);
      EndPaint(hdlg, &paint);
      return TRUE;
    }
    case WM_COMMAND:  // Escape and Close of an MB_OK box answer its only button
      if (wParam == IDOK) EndDialog(hdlg, IDOK);
      if (wParam == IDCANCEL) EndDialog(hdlg, (style & 0x0F) == MB_OKCANCEL ? IDCANCEL : IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

// Laid out in dialog units like a script's dialog: the text on one line,
// right of the icon if there is one, the buttons centred below.
DialogResource MessageBoxTemplate(const std::string& text, const std::string& caption, UINT style) {
  bool icon = style & MB_ICONEXCLAMATION;
  bool two_buttons = (style & 0x0F) == MB_OKCANCEL;  // the low four bits name the buttons
  int16_t text_left = icon ? kIconUnits + 8 : 8;
  auto text_width = static_cast<int16_t>(PixelsToDialogX(Font::Instance().Measure(text).width) + 2);
  int16_t buttons_width = two_buttons ? 90 : 40;
  auto width = static_cast<int16_t>(std::max<int>(text_left + text_width + 8, buttons_width + 16));
  DialogResource box;
  box.width = width;
  box.height = 56;
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  box.caption = caption;
  DWORD visible = WS_CHILD | WS_VISIBLE;
  box.controls.push_back(
      {ControlKind::kLeftText, text, -1, text_left, 12, text_width, 10, visible});
  auto left = static_cast<int16_t>((width - buttons_width) / 2);
  box.controls.push_back(
      {ControlKind::kDefaultPushButton, "OK", IDOK, left, 34, 40, 14, visible | WS_TABSTOP});
  if (two_buttons)
    box.controls.push_back({ControlKind::kPushButton, "Cancel", IDCANCEL,
                            static_cast<int16_t>(left + 50), 34, 40, 14, visible | WS_TABSTOP});
  return box;
}

// Over the middle of the owner, or of an 800 x 600 screen without one.
void CentreOn(HWND hdlg, HWND owner) {
  Window* dialog = WindowOf(hdlg);
  RECT area{0, 0, 800, 600};
  if (WindowOf(owner)) GetWindowRect(owner, &area);
  SetPosition(hdlg, (area.left + area.right - dialog->client_width) / 2,
              (area.top + area.bottom - dialog->client_height) / 2);
}

const DialogResource* FindDialogTemplate(LPCSTR name) {
  if (!name) return nullptr;
  for (const ResourceScript& script : RegisteredResources())
    if (const DialogResource* dialog = script.Dialog(name)) return dialog;
  return nullptr;
}

}  // namespace

namespace tessary::windowing {

// The button's parent hears its id, with the button in lParam's low word,
// as a control's notification carries it.
void ClickButton(HWND button) {
  Window* window = WindowOf(button);
  if (window && window->enabled)
    SendMessage(window->parent, WM_COMMAND, static_cast<WPARAM>(window->id), MAKELONG(button, 0));
}

void DrawControl(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  Framebuffer* pixels = SurfacePixelsOf(hwnd);
  if (!window || !pixels || !window->parent || !IsWindowVisible(hwnd)) return;
  Box box = ClientBoxOnSurface(hwnd);
  switch (window->kind) {
    case WindowKind::kButton:
      DrawButton(*pixels, *window, box);
      break;
    case WindowKind::kStaticText:
      DrawStatic(*pixels, *window, box);
      break;
    case WindowKind::kBlackFrame:
      pixels->Outline(box, kBlack, box);
      break;
    default:
      return;
  }
  MarkForPresent(hwnd);
}

// A push button acts when the mouse is released over it after a press on
// it; the press takes the focus.
LRESULT ControlWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = WindowOf(hwnd);
  bool button = window && window->kind == WindowKind::kButton;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      DrawControl(hwnd);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (!button) break;
      window->button_pressed = true;
      SetFocus(hwnd);
      DrawControl(hwnd);
      return 0;
    case WM_LBUTTONUP:
      if (!button || !window->button_pressed) break;
      window->button_pressed = false;
      DrawControl(hwnd);
      ClickButton(hwnd);
      return 0;
    case WM_KEYDOWN:
      if (button && wParam == VK_SPACE) {
        ClickButton(hwnd);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = WindowOf(hwnd);
  DLGPROC proc = window ? window->dialog_proc : nullptr;
  if (proc && proc(hwnd, message, wParam, lParam)) return TRUE;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      DrawDialogBorder(hwnd);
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
      SendMessage(hwnd, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// A template's position is relative to the owner's client area.
// WM_INITDIALOG comes once the controls exist, so that the procedure can set
// their texts; when it answers TRUE the layer gives the focus to the first
// tab stop.
HWND CreateDialogWindow(const DialogResource& resource, HWND owner, DLGPROC proc,
                        HINSTANCE instance) {
  Window dialog;
  dialog.kind = WindowKind::kDialog;
  dialog.proc = DialogWindowProc;
  dialog.dialog_proc = proc;
  dialog.window_class.background = kFirstStockBrush + WHITE_BRUSH;
  dialog.text = resource.caption;
  dialog.style = resource.style;
  dialog.owner = WindowOf(owner) ? owner : 0;
  dialog.instance = instance;
  POINT origin = dialog.owner ? ClientOriginOnScreen(owner) : POINT{0, 0};
  dialog.x = origin.x + DialogXToPixels(resource.x);
  dialog.y = origin.y + DialogYToPixels(resource.y);
  dialog.client_width = DialogXToPixels(resource.width);
  dialog.client_height = DialogYToPixels(resource.height);
  HWND hdlg = CreateWindowRecord(std::move(dialog));
  for (const ControlResource& control : resource.controls) AddControl(hdlg, control, instance);
  BOOL wants_default_focus = proc ? proc(hdlg, WM_INITDIALOG, 0, 0) : TRUE;
  if (!WindowOf(hdlg)) return 0;
  std::vector<HWND> stops = TabStops(hdlg);
  if (wants_default_focus) SetFocus(stops.empty() ? hdlg : stops.front());
  if (resource.style & WS_VISIBLE) {
    ShowWindow(hdlg, SW_SHOW);
    UpdateWindow(hdlg);
  }
  return WindowOf(hdlg) ? hdlg : 0;
}

// The dialog's own message loop. Only the owner is disabled: other windows
// go on painting and taking posted messages. A WM_QUIT ends the loop and is
// posted again for the program's own loop (NextModalMessage).
int16_t RunModal(HWND hdlg, HWND owner) {
  bool disable_owner = WindowOf(owner) && IsWindowEnabled(owner);
  if (disable_owner) EnableWindow(owner, FALSE);
  ShowWindow(hdlg, SW_SHOW);
  UpdateWindow(hdlg);
  int16_t result = -1;
  MSG msg;
  while (Window* dialog = WindowOf(hdlg)) {
    if (dialog->dialog_ended) {
      result = dialog->dialog_result;
      break;
    }
    if (!NextModalMessage(msg)) break;
    if (!IsDialogMessage(hdlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  if (disable_owner) EnableWindow(owner, TRUE);
  DestroyWindow(hdlg);
  if (WindowOf(owner)) SetFocus(owner);
  return result;
}

}  // namespace tessary::windowing

// No instance thunks are needed here: a procedure is its own instance.
DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE) { return proc; }
WNDPROCFN MakeProcInstance(WNDPROCFN proc, HINSTANCE) { return proc; }
void FreeProcInstance(DLGPROC) {}

HWND CreateDialog(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
  EnsureStarted();
  const DialogResource* resource = FindDialogTemplate(template_name);
  return resource ? CreateDialogWindow(*resource, owner, proc, instance) : 0;
}

int16_t DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc) {
  EnsureStarted();
  const DialogResource* resource = FindDialogTemplate(template_name);
  if (!resource) return -1;
  DialogResource modal = *resource;
  modal.style &= ~WS_VISIBLE;  // shown by the modal loop once set up
  HWND hdlg = CreateDialogWindow(modal, owner, proc, instance);
  return hdlg ? RunModal(hdlg, owner) : -1;
}

// Only marks the dialog: the modal loop ends it once the procedure that
// called EndDialog has returned.
void EndDialog(HWND hdlg, int16_t result) {
  Window* dialog = WindowOf(hdlg);
  if (!dialog || dialog->kind != WindowKind::kDialog) return;
  dialog->dialog_ended = true;
  dialog->dialog_result = result;
}

// Every message for the dialog or one of its controls is handled here, the
// dialog manager's keys first, so the caller's loop passes it on no further.
BOOL IsDialogMessage(HWND hdlg, MSG* msg) {
  if (!msg || !WindowOf(hdlg) || !IsSameOrDescendant(msg->hwnd, hdlg)) return FALSE;
  if (msg->message == WM_KEYDOWN && HandleDialogKey(hdlg, msg->wParam)) return TRUE;
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

HWND GetDlgItem(HWND hdlg, int16_t id) {
  Window* dialog = WindowOf(hdlg);
  if (!dialog) return 0;
  for (HWND child : dialog->children)
    if (WindowOf(child)->id == id) return child;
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
  EnsureStarted();
  std::string shown_text = text ? text : "";
  std::string shown_caption = caption ? caption : "Error";
  HWND hdlg = CreateDialogWindow(MessageBoxTemplate(shown_text, shown_caption, style), owner,
                                 MessageBoxProc, 0);
  MessageBoxStyles()[hdlg] = style;
  CentreOn(hdlg, owner);
  auto& shown = TheLayer().message_boxes;
  shown.push_back({owner, shown_text, shown_caption, style, 0});
  size_t record = shown.size() - 1;
  int16_t answer = RunModal(hdlg, owner);
  if (answer < 0) answer = IDCANCEL;
  MessageBoxStyles().erase(hdlg);
  // Test code run during the box may have reset the layer, and the list.
  if (record < TheLayer().message_boxes.size()) TheLayer().message_boxes[record].answer = answer;
  return answer;
}
