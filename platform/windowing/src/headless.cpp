// The headless backend (framebuffers only, input from a test's script) and
// the test hooks that queue script steps and read back results. They share
// a file because the hooks feed the backend's script, and nothing else of
// the layer needs to know that a script exists.
#include <cctype>
#include <deque>

#include "core.h"

using namespace tessary::windowing;

namespace {

// Surfaces are only numbers, as the layer keeps every window's pixels
// itself; input is the script, one event at a time.
class HeadlessBackend : public Backend {
 public:
  int CreateSurface(const std::string&, int, int, int, int, bool) override {
    return ++last_surface_;
  }
  void DestroySurface(int) override {}
  void SetTitle(int, const std::string&) override {}
  void ShowSurface(int, bool) override {}
  void PlaceSurface(int, int, int, int, int) override {}
  void Present(int, const Framebuffer&) override {}
  bool PollEvent(InputEvent& event) override {
    if (script_.empty()) return false;
    event = std::move(script_.front());
    script_.pop_front();
    return true;
  }
  bool WaitForEvent() override { return !script_.empty(); }
  bool InputArrivesByItself() const override { return false; }
  void SetCursor(CursorShape) override {}

  void Queue(InputEvent event) { script_.push_back(std::move(event)); }
  void QueueFront(std::vector<InputEvent> events) {
    script_.insert(script_.begin(), events.begin(), events.end());
  }

 private:
  int last_surface_ = 0;
  std::deque<InputEvent> script_;
};

// A hook used while the layer runs on another backend moves it to this one.
HeadlessBackend& HeadlessBackendInUse() {
  EnsureStarted();
  auto* backend = dynamic_cast<HeadlessBackend*>(TheLayer().backend.get());
  if (!backend) {
    StartHeadless();
    backend = static_cast<HeadlessBackend*>(TheLayer().backend.get());
  }
  return *backend;
}

void Queue(InputEvent event) { HeadlessBackendInUse().Queue(std::move(event)); }

// A step that works out its input events when the program reaches it, from
// the windows there are then; they go ahead of the steps queued after it.
void QueueResolved(std::function<std::vector<InputEvent>()> resolve) {
  InputEvent step;
  step.kind = InputKind::kStep;
  step.step = [resolve] { HeadlessBackendInUse().QueueFront(resolve()); };
  Queue(std::move(step));
}

InputEvent MouseEvent(InputKind kind, HWND hwnd, int x, int y) {
  InputEvent event;
  event.kind = kind;
  HWND top = TopLevelOf(hwnd);
  if (Window* window = WindowOf(top)) {
    Box client = ClientBoxOnSurface(hwnd);
    event.surface = window->surface;
    event.x = client.left + x;
    event.y = client.top + y;
  }
  return event;
}

std::vector<InputEvent> ClickAtSurface(int surface, int x, int y) {
  InputEvent down;
  down.kind = InputKind::kMouseDown;
  down.surface = surface;
  down.x = x;
  down.y = y;
  InputEvent up = down;
  up.kind = InputKind::kMouseUp;
  return {down, up};
}

// A click on the popup's title, then on the item, as the user would.
std::vector<InputEvent> MenuClickEvents(HWND hwnd, UINT command) {
  Window* window = WindowOf(hwnd);
  if (!window) return {};
  const Menu& menu = TheLayer().menus[window->menu];
  for (size_t p = 0; p < menu.popups.size(); ++p)
    for (size_t i = 0; i < menu.popups[p].items.size(); ++i) {
      if (menu.popups[p].items[i].command != command) continue;
      Box title = PopupTitleBox(hwnd, p);
      Box item = PopupItemBox(hwnd, p, i);
      auto events = ClickAtSurface(window->surface, title.left + 2, title.top + 2);
      auto pick = ClickAtSurface(window->surface, item.left + 2, item.top + 2);
      events.insert(events.end(), pick.begin(), pick.end());
      return events;
    }
  return {};
}

HWND ButtonWithText(HWND hdlg, const std::string& text) {
  Window* dialog = WindowOf(hdlg);
  if (!dialog) return 0;
  for (HWND child : dialog->children) {
    Window* control = WindowOf(child);
    if (control->kind == WindowKind::kButton && control->text == text) return child;
  }
  return 0;
}

// The resource script's word for the kind of a control.
std::string ScriptWordOf(const Window& control) {
  switch (control.kind) {
    case WindowKind::kStaticText:
      return control.style & SS_CENTER ? "CTEXT" : "LTEXT";
    case WindowKind::kButton:
      return control.style & BS_DEFPUSHBUTTON ? "DEFPUSHBUTTON" : "PUSHBUTTON";
    case WindowKind::kBlackFrame:
      return "BLACKFRAME";
    default:
      return "";
  }
}

}  // namespace

namespace tessary::windowing {

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace tessary::windowing

namespace tessary::headless {

void Reset() {
  Layer& state = TheLayer();
  state = Layer();
  StartHeadless();
}

void Key(WPARAM virtual_key, bool alt) {
  InputEvent down;
  down.kind = InputKind::kKeyDown;
  down.key = virtual_key;
  down.alt = alt;
  // The character the key types, for TranslateMessage: a letter in lower
  // case (no Shift), a digit, space or control key as itself; Shift, Ctrl,
  // Alt and the arrows type none.
  bool letter = std::isalpha(virtual_key) != 0;
  if (letter)
    down.character = static_cast<char>(std::tolower(virtual_key));
  else if (virtual_key < 0x80 && virtual_key != VK_SHIFT && virtual_key != VK_CONTROL &&
           virtual_key != VK_MENU && (virtual_key < VK_LEFT || virtual_key > VK_DOWN))
    down.character = static_cast<char>(virtual_key);
  InputEvent up = down;
  up.kind = InputKind::kKeyUp;
  Queue(down);
  Queue(up);
}

void Type(const std::string& text, bool alt) {
  for (char c : text) {
    InputEvent down;
    down.kind = InputKind::kKeyDown;
    down.key = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(c)));
    down.character = c;
    down.alt = alt;
    InputEvent up = down;
    up.kind = InputKind::kKeyUp;
    Queue(down);
    Queue(up);
  }
}

void MouseMove(HWND hwnd, int16_t x, int16_t y) { MouseMoves(hwnd, {{x, y}}); }

void MouseMoves(HWND hwnd, const std::vector<POINT>& positions) {
  InputEvent step;
  step.kind = InputKind::kStep;
  // Turned into messages in one step, so that they wait in the queue together.
  step.step = [hwnd, positions] {
    for (POINT p : positions) ConvertInput(MouseEvent(InputKind::kMouseMove, hwnd, p.x, p.y));
  };
  Queue(std::move(step));
}

void Click(HWND hwnd, int16_t x, int16_t y) {
  QueueResolved([hwnd, x, y] {
    InputEvent down = MouseEvent(InputKind::kMouseDown, hwnd, x, y);
    return ClickAtSurface(down.surface, down.x, down.y);
  });
}

void ChooseMenuItem(HWND hwnd, UINT command) {
  QueueResolved([hwnd, command] { return MenuClickEvents(hwnd, command); });
}

void ClickButton(const std::string& button_text) {
  QueueResolved([button_text]() -> std::vector<InputEvent> {
    HWND button = ButtonWithText(ActiveWindow(), button_text);
    if (!button) return {};
    Window* control = WindowOf(button);
    InputEvent down = MouseEvent(InputKind::kMouseDown, button, control->client_width / 2,
                                 control->client_height / 2);
    return ClickAtSurface(down.surface, down.x, down.y);
  });
}

void CloseWindow(HWND hwnd) {
  QueueResolved([hwnd]() -> std::vector<InputEvent> {
    Window* window = WindowOf(hwnd ? hwnd : ActiveWindow());
    if (!window) return {};
    InputEvent close;
    close.kind = InputKind::kClose;
    close.surface = window->surface;
    return {close};
  });
}

void DragWindow(HWND hwnd, int16_t x, int16_t y) {
  QueueResolved([hwnd, x, y]() -> std::vector<InputEvent> {
    Window* window = WindowOf(hwnd);
    if (!window) return {};
    InputEvent moved;
    moved.kind = InputKind::kMoved;
    moved.surface = window->surface;
    moved.x = x;
    moved.y = y;
    return {moved};
  });
}

void ResizeWindow(HWND hwnd, int16_t client_width, int16_t client_height) {
  QueueResolved([hwnd, client_width, client_height]() -> std::vector<InputEvent> {
    Window* window = WindowOf(hwnd);
    if (!window) return {};
    InputEvent resized;
    resized.kind = InputKind::kResized;
    resized.surface = window->surface;
    resized.x = client_width;
    resized.y = client_height + MenuBarHeight(*window);
    return {resized};
  });
}

void Call(std::function<void()> step) {
  InputEvent event;
  event.kind = InputKind::kStep;
  event.step = std::move(step);
  Queue(std::move(event));
}

bool ScriptExhausted() { return TheLayer().script_exhausted; }

uint32_t ClientPixel(HWND hwnd, int16_t x, int16_t y) {
  Framebuffer* pixels = SurfacePixelsOf(hwnd);
  if (!pixels) return kBlack;
  Box client = ClientBoxOnSurface(hwnd);
  return pixels->Pixel(client.left + x, client.top + y);
}

std::vector<RectangleCall> RectangleCalls() { return TheLayer().rectangle_calls; }
void ClearRectangleCalls() { TheLayer().rectangle_calls.clear(); }
void RefuseDeviceContexts(int count) { TheLayer().refused_device_contexts = count; }

std::vector<MessageBoxShown> MessageBoxes() { return TheLayer().message_boxes; }
std::vector<HWND> TopLevelWindows() { return TheLayer().z_order; }
HWND ActiveWindow() { return TopmostEnabledWindow(); }
HCURSOR CurrentCursor() { return TheLayer().cursor; }

std::vector<MenuPopupShown> MenuBar(HWND hwnd) {
  std::vector<MenuPopupShown> shown;
  Window* window = WindowOf(hwnd);
  if (!window || !TheLayer().menus.count(window->menu)) return shown;
  for (const Popup& popup : TheLayer().menus[window->menu].popups) {
    MenuPopupShown& entry = shown.emplace_back(MenuPopupShown{popup.title, {}});
    for (const MenuItem& item : popup.items)
      entry.items.push_back({item.text, item.command, item.checked});
  }
  return shown;
}

std::vector<ControlShown> Controls(HWND dialog) {
  std::vector<ControlShown> shown;
  Window* window = WindowOf(dialog);
  if (!window) return shown;
  for (HWND child : window->children) {
    const Window& control = *WindowOf(child);
    shown.push_back({ScriptWordOf(control), control.id, control.text});
  }
  return shown;
}

}  // namespace tessary::headless
