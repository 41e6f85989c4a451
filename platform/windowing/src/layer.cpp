/*
 * Keeps the single process-wide state and the helpers that the rest of the layer uses to reach it.
 * ensure_started chooses a backend on first need, and new_handle numbers windows, menus,
 * accelerator tables and contexts from one shared range. Geometry follows the parent links up to
 * the top-level window, whose framebuffer also holds the pixels of its children. Drawing code
 * flags that window through mark_for_present, and present_all later hands the flagged framebuffers
 * to the backend. The z-order list runs from bottom to top.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "font.h"

namespace tessary::windowing {
namespace {

// An unset or empty variable selects SDL. An unknown value or a failed SDL start ends the process
// with a message, so callers never receive a null backend.
std::unique_ptr<Backend> backend_from_environment(bool& headless) {
  const char* chosen = std::getenv("TESSARY_WINDOWING");
  headless = chosen && std::strcmp(chosen, "headless") == 0;
  if (headless) return make_headless_backend();
  if (chosen && *chosen && std::strcmp(chosen, "sdl") != 0) {
    std::fprintf(stderr,
                 "windowing: TESSARY_WINDOWING must be \"sdl\" or "
                 "\"headless\", not \"%s\"\n",
                 chosen);
    std::exit(1);
  }
  std::string error;
  auto sdl = make_sdl_backend(error);
  if (!sdl) {
    std::fprintf(stderr,
                 "windowing: no display available (%s); TESSARY_WINDOWING=headless runs "
                 "without one\n",
                 error.c_str());
    std::exit(1);
  }
  return sdl;
}

// Taken during static initialisation; a steady clock keeps the count from jumping when the system
// time is changed.
const auto start_time = std::chrono::steady_clock::now();

}  // namespace

Layer& layer() {
  static Layer state;
  return state;
}

void ensure_started() {
  Layer& state = layer();
  if (!state.backend) state.backend = backend_from_environment(state.headless);
}

void start_headless() {
  layer().backend = make_headless_backend();
  layer().headless = true;
}

DWORD milliseconds_since_start() {
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start_time)
                                .count());
}

bool handle_in_use(HANDLE handle) {
  const Layer& state = layer();
  return handle < kFirstFreeHandle || state.windows.count(handle) || state.menus.count(handle) ||
         state.accelerator_tables.count(handle) || state.contexts.count(handle);
}

HANDLE new_handle() {
  Layer& state = layer();
  // Numbers still in use are skipped, and after wrapping to 0 the counter restarts at
  // kFirstFreeHandle, so 0 stays free to mean "none". The process aborts after 65,536 taken
  // candidates.
  for (int tries = 0; tries < 0x10000; ++tries) {
    HANDLE candidate = state.next_handle++;
    if (state.next_handle == 0) state.next_handle = kFirstFreeHandle;
    if (!handle_in_use(candidate)) return candidate;
  }
  std::fprintf(stderr, "windowing: out of handles\n");
  std::abort();
}

Window* find_window(HWND hwnd) {
  auto found = layer().windows.find(hwnd);
  return found == layer().windows.end() ? nullptr : &found->second;
}

HWND top_level_of(HWND hwnd) {
  while (Window* window = find_window(hwnd)) {
    if (!window->parent) return hwnd;
    hwnd = window->parent;
  }
  return 0;
}

// A window counts as its own descendant; an unknown one yields false.
bool is_same_or_descendant(HWND hwnd, HWND ancestor) {
  for (Window* window = find_window(hwnd); window; window = find_window(window->parent))
    if (window->handle == ancestor) return true;
  return false;
}

int menu_bar_height(const Window& top_level) {
  return top_level.menu ? Font::instance().line_height() + 6 : 0;
}

Box client_box_on_surface(HWND hwnd) {
  Window* window = find_window(hwnd);
  if (!window) return {};
  if (!window->parent) {
    int top = menu_bar_height(*window);
    return {0, top, window->client_width, top + window->client_height};
  }
  // Child positions are relative to the parent's client area. A child at (10, 5) under a menu bar
  // of 20 starts at (10, 25) on the surface.
  Box parent = client_box_on_surface(window->parent);
  Box own{parent.left + window->x, parent.top + window->y,
          parent.left + window->x + window->client_width,
          parent.top + window->y + window->client_height};
  return own;
}

POINT client_origin_on_screen(HWND hwnd) {
  Window* top = find_window(top_level_of(hwnd));
  if (!top) return {0, 0};
  Box client = client_box_on_surface(hwnd);
  return {static_cast<int16_t>(top->x + client.left), static_cast<int16_t>(top->y + client.top)};
}

Framebuffer* surface_pixels_of(HWND hwnd) {
  Window* top = find_window(top_level_of(hwnd));
  return top ? &top->pixels : nullptr;
}

// Uses the framebuffer size, so the menu bar is included.
Box screen_box_of(const Window& top_level) {
  return {top_level.x, top_level.y, top_level.x + top_level.pixels.width(),
          top_level.y + top_level.pixels.height()};
}

void invalidate_uncovered(HWND top_level) {
  Layer& state = layer();
  Window* covering = find_window(top_level);
  if (!covering || covering->parent || !covering->visible) return;
  const Box covered = screen_box_of(*covering);
  for (HWND hwnd : state.z_order) {
    if (hwnd == top_level) return;  // the rest lies above it
    Window* below = find_window(hwnd);
    if (below && below->visible && !screen_box_of(*below).intersect(covered).empty())
      invalidate_tree(hwnd, true);
  }
}

void repaint_exposed(HWND top_level) {
  invalidate_tree(top_level, true);
  mark_for_present(top_level);
}

void mark_for_present(HWND hwnd) {
  if (Window* top = find_window(top_level_of(hwnd))) top->needs_present = true;
}

void present_all() {
  Layer& state = layer();
  for (HWND hwnd : state.z_order) {
    Window* window = find_window(hwnd);
    // A hidden window keeps its flag and is presented once it is visible.
    if (!window || !window->needs_present || !window->visible) continue;
    state.backend->present(window->surface, window->pixels);
    window->needs_present = false;
  }
}

HWND topmost_enabled_window() {
  const auto& order = layer().z_order;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Window* window = find_window(*it);
    if (window && window->visible && window->enabled) return *it;
  }
  return 0;
}

HWND child_at(HWND hwnd, int x, int y) {
  Window* window = find_window(hwnd);
  if (!window) return 0;
  // The last child is tried first, so it wins where buttons overlap. Only visible buttons are hit;
  // a point over any other control belongs to the parent. Coordinates are shifted into the child
  // before the recursion.
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    Window* child = find_window(*it);
    bool hit_testable = child && child->visible && child->kind == WindowKind::Button;
    if (hit_testable &&
        Box{child->x, child->y, child->x + child->client_width, child->y + child->client_height}
            .contains(x, y))
      return child_at(*it, x - child->x, y - child->y);
  }
  return hwnd;
}

}  // namespace tessary::windowing
