// The headless backend (framebuffers only, input from a test's script) and
// the test hooks that queue script steps and read back results.
#include <cctype>
#include <deque>

#include "core.h"

using namespace tessary::windowing;

namespace {

// Surfaces are only numbers here; the pixels stay in the windows' framebuffers, where the test
// hooks read them. Input comes from a queue that is consumed from the front.
class HeadlessBackend : public Backend {
 public:
  int create_surface(const std::string&, int, int, int, int, bool) override {
    return ++last_surface_;
  }
  void destroy_surface(int) override {}
  void set_title(int, const std::string&) override {}
  void show_surface(int, bool) override {}
  void place_surface(int, int, int, int, int) override {}
  void present(int, const Framebuffer&) override {}
  bool poll_event(InputEvent& event) override {
    if (script_.empty()) return false;
    event = std::move(script_.front());
    script_.pop_front();
    return true;
  }
  // Never blocks: an empty script can't fill up while the program waits, so false means that no
  // input is left.
  bool wait_for_event() override { return !script_.empty(); }
  bool input_arrives_by_itself() const override { return false; }
  void set_cursor(CursorShape) override {}

  void queue(InputEvent event) { script_.push_back(std::move(event)); }
  // Puts the events ahead of everything still queued, in their own order: a, b in front of a
  // waiting c gives a, b, c.
  void queue_front(std::vector<InputEvent> events) {
    script_.insert(script_.begin(), events.begin(), events.end());
  }

 private:
  int last_surface_ = 0;
  std::deque<InputEvent> script_;
};

// Test hooks may run before or after the layer has started. If another backend is in place, it is
// replaced by a headless one.
HeadlessBackend& headless_backend() {
  ensure_started();
  auto* backend = dynamic_cast<HeadlessBackend*>(layer().backend.get());
  if (!backend) {
    start_headless();
    backend = static_cast<HeadlessBackend*>(layer().backend.get());
  }
  return *backend;
}

void queue(InputEvent event) { headless_backend().queue(std::move(event)); }

// A step that works out its input events when the program reaches it.
void queue_resolved(std::function<std::vector<InputEvent>()> resolve) {
  // The step has already left the queue when it runs, so the events it resolves to take its place
  // ahead of later steps. Positions and windows are looked up at that moment, which lets a test
  // queue input for windows that don't exist yet.
  InputEvent step;
  step.kind = InputKind::Step;
  step.step = [resolve] { headless_backend().queue_front(resolve()); };
  queue(std::move(step));
}

// Turns client coordinates into those of the top-level surface. Under a menu bar 20 pixels high,
// (5, 5) in the main client area becomes (5, 25). For an unknown window the surface and position
// keep their defaults.
InputEvent mouse_event(InputKind kind, HWND hwnd, int x, int y) {
  InputEvent event;
  event.kind = kind;
  HWND top = top_level_of(hwnd);
  if (Window* window = find_window(top)) {
    Box client = client_box_on_surface(hwnd);
    event.surface = window->surface;
    event.x = client.left + x;
    event.y = client.top + y;
  }
  return event;
}

std::vector<InputEvent> click_at_surface(int surface, int x, int y) {
  InputEvent down;
  down.kind = InputKind::MouseDown;
  down.surface = surface;
  down.x = x;
  down.y = y;
  InputEvent up = down;
  up.kind = InputKind::MouseUp;
  return {down, up};
}

// Gives four events: press and release on the popup's title, then press and release on the item.
// The first pair opens the popup and the release on the item chooses it. The first item with the
// command wins; without a match there are no events.
std::vector<InputEvent> menu_click_events(HWND hwnd, UINT command) {
  Window* window = find_window(hwnd);
  if (!window) return {};
  const Menu& menu = layer().menus[window->menu];
  for (size_t p = 0; p < menu.popups.size(); ++p)
    for (size_t i = 0; i < menu.popups[p].items.size(); ++i) {
      if (menu.popups[p].items[i].command != command) continue;
      Box title = popup_title_box(hwnd, p);
      Box item = popup_item_box(hwnd, p, i);
      auto events = click_at_surface(window->surface, title.left + 2, title.top + 2);
      auto pick = click_at_surface(window->surface, item.left + 2, item.top + 2);
      events.insert(events.end(), pick.begin(), pick.end());
      return events;
    }
  return {};
}

// Looks at direct children only and compares the whole text; the first match wins.
HWND button_with_text(HWND hdlg, const std::string& text) {
  Window* dialog = find_window(hdlg);
  if (!dialog) return 0;
  for (HWND child : dialog->children) {
    Window* control = find_window(child);
    if (control->kind == WindowKind::Button && control->text == text) return child;
  }
  return 0;
}

// The resource script's word for the kind of a control.
std::string script_word_of(const Window& control) {
  switch (control.kind) {
    case WindowKind::StaticText:
      return control.style & SS_CENTER ? "CTEXT" : "LTEXT";
    case WindowKind::Button:
      return control.style & BS_DEFPUSHBUTTON ? "DEFPUSHBUTTON" : "PUSHBUTTON";
    case WindowKind::BlackFrame:
      return "BLACKFRAME";
    default:
      return "";
  }
}

}  // namespace

namespace tessary::windowing {

// The class is local to this translation unit, so the layer can create it only through this
// function.
std::unique_ptr<Backend> make_headless_backend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace tessary::windowing

namespace tessary::headless {

// Replacing the whole Layer drops windows, menus, contexts and records, and with the old backend
// its remaining script. Starting headless right away keeps ensure_started from consulting the
// environment.
void reset() {
  Layer& state = layer();
  state = Layer();
  start_headless();
}

void key(WPARAM virtual_key, bool alt) {
  InputEvent down;
  down.kind = InputKind::KeyDown;
  down.key = virtual_key;
  down.alt = alt;
  // A letter key yields its lower-case character, so 'A' gives 'a'. Other codes below 0x80 stand
  // for themselves, except the modifiers and the arrow keys, which like higher codes carry no
  // character.
  bool letter = std::isalpha(virtual_key) != 0;
  if (letter)
    down.character = static_cast<char>(std::tolower(virtual_key));
  else if (virtual_key < 0x80 && virtual_key != VK_SHIFT && virtual_key != VK_CONTROL &&
           virtual_key != VK_MENU && (virtual_key < VK_LEFT || virtual_key > VK_DOWN))
    down.character = static_cast<char>(virtual_key);
  InputEvent up = down;
  up.kind = InputKind::KeyUp;
  queue(down);
  queue(up);
}

void type(const std::string& text, bool alt) {
  for (char c : text) {
    InputEvent down;
    down.kind = InputKind::KeyDown;
    // The key code is the upper-case form while the character stays as typed: "a" gives key 'A'
    // with character 'a'. The cast is needed because toupper is undefined for negative char
    // values.
    down.key = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(c)));
    down.character = c;
    down.alt = alt;
    InputEvent up = down;
    up.kind = InputKind::KeyUp;
    queue(down);
    queue(up);
  }
}

void mouse_move(HWND hwnd, int16_t x, int16_t y) { mouse_moves(hwnd, {{x, y}}); }

// All positions are converted within one script step, so the program gets no turn between them.
// The events go straight to convert_input instead of through the queue.
void mouse_moves(HWND hwnd, const std::vector<POINT>& positions) {
  InputEvent step;
  step.kind = InputKind::Step;
  step.step = [hwnd, positions] {
    for (POINT p : positions) convert_input(mouse_event(InputKind::MouseMove, hwnd, p.x, p.y));
  };
  queue(std::move(step));
}

void click(HWND hwnd, int16_t x, int16_t y) {
  queue_resolved([hwnd, x, y] {
    // This event only serves to translate the position; click_at_surface then builds the press and
    // release from it.
    InputEvent down = mouse_event(InputKind::MouseDown, hwnd, x, y);
    return click_at_surface(down.surface, down.x, down.y);
  });
}

void choose_menu_item(HWND hwnd, UINT command) {
  queue_resolved([hwnd, command] { return menu_click_events(hwnd, command); });
}

void click_button(const std::string& button_text) {
  queue_resolved([button_text]() -> std::vector<InputEvent> {
    // Searches the window that is active when the step is reached, not when it was queued. If the
    // button is missing, the click silently vanishes.
    HWND button = button_with_text(active_window(), button_text);
    if (!button) return {};
    Window* control = find_window(button);
    // Aims at the middle: an 80 x 24 button is clicked at (40, 12) of its own client area.
    InputEvent down = mouse_event(InputKind::MouseDown, button, control->client_width / 2,
                                  control->client_height / 2);
    return click_at_surface(down.surface, down.x, down.y);
  });
}

void close_window(HWND hwnd) {
  queue_resolved([hwnd]() -> std::vector<InputEvent> {
    // A zero handle stands for whichever window is active when the step runs.
    Window* window = find_window(hwnd ? hwnd : active_window());
    if (!window) return {};
    InputEvent close;
    close.kind = InputKind::Close;
    close.surface = window->surface;
    return {close};
  });
}

void move_window(HWND hwnd, int16_t x, int16_t y) {
  queue_resolved([hwnd, x, y]() -> std::vector<InputEvent> {
    Window* window = find_window(hwnd);
    if (!window) return {};
    InputEvent moved;
    moved.kind = InputKind::Moved;
    moved.surface = window->surface;
    moved.x = x;
    moved.y = y;
    return {moved};
  });
}

void resize_window(HWND hwnd, int16_t client_width, int16_t client_height) {
  queue_resolved([hwnd, client_width, client_height]() -> std::vector<InputEvent> {
    Window* window = find_window(hwnd);
    if (!window) return {};
    InputEvent resized;
    resized.kind = InputKind::Resized;
    resized.surface = window->surface;
    resized.x = client_width;
    // The event carries the surface size, which includes the menu bar: client height 200 with a
    // bar of 20 gives 220.
    resized.y = client_height + menu_bar_height(*window);
    return {resized};
  });
}

// Runs arbitrary test code in script order, for example to check state between two inputs.
void call(std::function<void()> step) {
  InputEvent event;
  event.kind = InputKind::Step;
  event.step = std::move(step);
  queue(std::move(event));
}

bool script_exhausted() { return layer().script_exhausted; }

// Reads the framebuffer directly, so the drawing needn't have been presented. An unknown window
// reads as BLACK.
uint32_t client_pixel(HWND hwnd, int16_t x, int16_t y) {
  Framebuffer* pixels = surface_pixels_of(hwnd);
  if (!pixels) return BLACK;
  Box client = client_box_on_surface(hwnd);
  return pixels->pixel(client.left + x, client.top + y);
}

// Returns a copy, so later drawing or clearing doesn't change the list a test holds.
std::vector<RectangleCall> rectangle_calls() { return layer().rectangle_calls; }
void clear_rectangle_calls() { layer().rectangle_calls.clear(); }
void refuse_device_contexts(int count) { layer().refused_device_contexts = count; }

std::vector<MessageBoxShown> message_boxes() { return layer().message_boxes; }
// Ordered from bottom to top; the last entry is the topmost window.
std::vector<HWND> top_level_windows() { return layer().z_order; }
HWND active_window() { return topmost_enabled_window(); }
HCURSOR current_cursor() { return layer().cursor; }

std::vector<MenuPopupShown> menu_bar(HWND hwnd) {
  std::vector<MenuPopupShown> shown;
  Window* window = find_window(hwnd);
  // The count test comes first because operator[] would add an empty menu for an unknown handle.
  if (!window || !layer().menus.count(window->menu)) return shown;
  for (const Popup& popup : layer().menus[window->menu].popups) {
    MenuPopupShown& entry = shown.emplace_back(MenuPopupShown{popup.title, {}});
    for (const MenuItem& item : popup.items)
      entry.items.push_back({item.text, item.command, item.checked});
  }
  return shown;
}

std::vector<ControlShown> controls(HWND dialog) {
  std::vector<ControlShown> shown;
  Window* window = find_window(dialog);
  if (!window) return shown;
  for (HWND child : window->children) {
    // Dereferenced without a test, so a window's child list must hold only live windows.
    const Window& control = *find_window(child);
    shown.push_back({script_word_of(control), control.id, control.text});
  }
  return shown;
}

}  // namespace tessary::headless
