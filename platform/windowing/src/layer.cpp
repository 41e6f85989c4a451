// The layer's one state and the questions every part asks of it: which
// backend runs, which handle is free, which window a handle names, where a
// window lies on its surface and on the screen, and which windows must be
// repainted or presented. Kept apart from the calls so that windows,
// messages, menus, dialogs and drawing share one account of the geometry.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "font.h"

namespace tessary::windowing {
namespace {

// An unknown backend name or a missing display ends the program at once
// with one line that says what to do: without a display a windowing program
// has no way to report the failure itself.
std::unique_ptr<Backend> BackendFromEnvironment(bool& headless) {
  const char* chosen = std::getenv("TESSARY_WINDOWING");
  headless = chosen && std::strcmp(chosen, "headless") == 0;
  if (headless) return MakeHeadlessBackend();
  if (chosen && *chosen && std::strcmp(chosen, "sdl") != 0) {
    std::fprintf(stderr,
                 "windowing: TESSARY_WINDOWING must be \"sdl\" or "
                 "\"headless\", not \"%s\"\n",
                 chosen);
    std::exit(1);
  }
  std::string error;
  auto sdl = MakeSdlBackend(error);
  if (!sdl) {
    std::fprintf(stderr,
                 "windowing: no display available (%s); TESSARY_WINDOWING=headless runs "
                 "without one\n",
                 error.c_str());
    std::exit(1);
  }
  return sdl;
}

// MSG::time counts from here, near enough the program's start.
const auto kStartTime = std::chrono::steady_clock::now();

}  // namespace

// Built on first use, so that a call made while other statics are still
// being set up finds the layer ready.
Layer& TheLayer() {
  static Layer state;
  return state;
}

void EnsureStarted() {
  Layer& state = TheLayer();
  if (!state.backend) state.backend = BackendFromEnvironment(state.headless);
}

void StartHeadless() {
  TheLayer().backend = MakeHeadlessBackend();
  TheLayer().headless = true;
}

DWORD MillisecondsSinceStart() {
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - kStartTime)
                                .count());
}

bool HandleInUse(HANDLE handle) {
  const Layer& state = TheLayer();
  return handle < kFirstFreeHandle || state.windows.count(handle) || state.menus.count(handle) ||
         state.accelerator_tables.count(handle) || state.contexts.count(handle);
}

// Handles count up and wrap round, skipping those still in use, so that a
// handle of a destroyed object comes back as late as possible: a stale
// handle the program still holds most likely names nothing, not a stranger.
HANDLE NewHandle() {
  Layer& state = TheLayer();
  for (int tries = 0; tries < 0x10000; ++tries) {
    HANDLE candidate = state.next_handle++;
    if (state.next_handle == 0) state.next_handle = kFirstFreeHandle;
    if (!HandleInUse(candidate)) return candidate;
  }
  std::fprintf(stderr, "windowing: out of handles\n");
  std::abort();
}

Window* WindowOf(HWND hwnd) {
  auto found = TheLayer().windows.find(hwnd);
  return found == TheLayer().windows.end() ? nullptr : &found->second;
}

HWND TopLevelOf(HWND hwnd) {
  while (Window* window = WindowOf(hwnd)) {
    if (!window->parent) return hwnd;
    hwnd = window->parent;
  }
  return 0;
}

bool IsSameOrDescendant(HWND hwnd, HWND ancestor) {
  for (Window* window = WindowOf(hwnd); window; window = WindowOf(window->parent))
    if (window->handle == ancestor) return true;
  return false;
}

int MenuBarHeight(const Window& top_level) {
  return top_level.menu ? Font::Instance().LineHeight() + 6 : 0;
}

Box ClientBoxOnSurface(HWND hwnd) {
  Window* window = WindowOf(hwnd);
  if (!window) return {};
  if (!window->parent) {
    int top = MenuBarHeight(*window);
    return {0, top, window->client_width, top + window->client_height};
  }
  Box parent = ClientBoxOnSurface(window->parent);
  Box own{parent.left + window->x, parent.top + window->y,
          parent.left + window->x + window->client_width,
          parent.top + window->y + window->client_height};
  return own;
}

POINT ClientOriginOnScreen(HWND hwnd) {
  Window* top = WindowOf(TopLevelOf(hwnd));
  if (!top) return {0, 0};
  Box client = ClientBoxOnSurface(hwnd);
  return {static_cast<int16_t>(top->x + client.left), static_cast<int16_t>(top->y + client.top)};
}

Framebuffer* SurfacePixelsOf(HWND hwnd) {
  Window* top = WindowOf(TopLevelOf(hwnd));
  return top ? &top->pixels : nullptr;
}

Box ScreenBoxOf(const Window& top_level) {
  return {top_level.x, top_level.y, top_level.x + top_level.pixels.Width(),
          top_level.y + top_level.pixels.Height()};
}

void InvalidateUncovered(HWND top_level) {
  Layer& state = TheLayer();
  Window* covering = WindowOf(top_level);
  if (!covering || covering->parent || !covering->visible) return;
  const Box covered = ScreenBoxOf(*covering);
  for (HWND hwnd : state.z_order) {
    if (hwnd == top_level) return;  // the rest lies above it
    Window* below = WindowOf(hwnd);
    if (below && below->visible && !ScreenBoxOf(*below).Intersect(covered).Empty())
      InvalidateTree(hwnd, true);
  }
}

void RepaintExposed(HWND top_level) {
  InvalidateTree(top_level, true);
  MarkForPresent(top_level);
}

void MarkForPresent(HWND hwnd) {
  if (Window* top = WindowOf(TopLevelOf(hwnd))) top->needs_present = true;
}

// Called where the program hands control back (waiting for or peeking at a
// message, after UpdateWindow and a paint), so that a burst of drawing calls
// reaches the display once rather than call by call.
void PresentAll() {
  Layer& state = TheLayer();
  for (HWND hwnd : state.z_order) {
    Window* window = WindowOf(hwnd);
    if (!window || !window->needs_present || !window->visible) continue;
    state.backend->Present(window->surface, window->pixels);
    window->needs_present = false;
  }
}

HWND TopmostEnabledWindow() {
  const auto& order = TheLayer().z_order;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Window* window = WindowOf(*it);
    if (window && window->visible && window->enabled) return *it;
  }
  return 0;
}

// Only push buttons are hit: a click on a static text or frame belongs to
// the dialog it lies in.
HWND ChildAt(HWND hwnd, int x, int y) {
  Window* window = WindowOf(hwnd);
  if (!window) return 0;
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    Window* child = WindowOf(*it);
    bool hit_testable = child && child->visible && child->kind == WindowKind::kButton;
    if (hit_testable &&
        Box{child->x, child->y, child->x + child->client_width, child->y + child->client_height}
            .Contains(x, y))
      return ChildAt(*it, x - child->x, y - child->y);
  }
  return hwnd;
}

}  // namespace tessary::windowing
