// Device contexts, painting, mapping modes and the drawing calls.
#include <cstdlib>

#include "core.h"

using namespace tessary::windowing;

namespace {

// Contexts not given back are reclaimed, oldest first, beyond this many.
constexpr size_t kMaxLiveContexts = 32;

// The position in the table is the stock brush number, so the order has to follow the WHITE_BRUSH
// to BLACK_BRUSH constants. NULL_BRUSH has no entry; brush_colour reports it as hollow before it
// indexes.
constexpr uint32_t kStockBrushColours[] = {kWhite, kLightGray, kGray, kDarkGray, kBlack};
constexpr int16_t kStockBrushCount = NULL_BRUSH + 1;

// Creation serials, kept beside the layer's contexts under the same handles. Code that adds or
// erases a context has to do the same here.
std::map<HDC, uint64_t>& context_ages() {
  static std::map<HDC, uint64_t> ages;
  return ages;
}

// Serials only grow, so the smallest one marks the context created first. Its handle then stops
// resolving in find_context, and calls that still use it fail instead of drawing.
void reclaim_oldest_context() {
  auto& contexts = layer().contexts;
  auto& ages = context_ages();
  HDC oldest = 0;
  uint64_t oldest_age = UINT64_MAX;
  for (const auto& [hdc, context] : contexts)
    if (ages[hdc] < oldest_age) {
      oldest_age = ages[hdc];
      oldest = hdc;
    }
  contexts.erase(oldest);
  ages.erase(oldest);
}

HDC new_context(HWND hwnd) {
  static uint64_t serial = 0;
  if (!find_window(hwnd)) return 0;
  // Reclaiming comes before the insertion, which keeps the map at 32 entries: with 32 live, the
  // 33rd request drops the oldest first.
  if (layer().contexts.size() >= kMaxLiveContexts) reclaim_oldest_context();
  HDC hdc = new_handle();
  DeviceContext context;
  context.hwnd = hwnd;
  context.brush = kFirstStockBrush + WHITE_BRUSH;
  layer().contexts[hdc] = context;
  context_ages()[hdc] = ++serial;
  return hdc;
}

// A context can stay in the map after its window is gone; it then counts as missing. The pointer
// stays valid until that entry is erased.
DeviceContext* find_context(HDC hdc) {
  auto found = layer().contexts.find(hdc);
  if (found == layer().contexts.end() || !find_window(found->second.hwnd)) return nullptr;
  return &found->second;
}

// Narrows the window's client box by that of each ancestor, so a child that sticks out of its
// parent is cut off there. The top-level client box starts below the menu bar, which keeps drawing
// off the bar.
Box clip_of(HWND hwnd) {
  Box clip = client_box_on_surface(hwnd);
  for (Window* window = find_window(hwnd); window && window->parent;
       window = find_window(window->parent))
    clip = clip.intersect(client_box_on_surface(window->parent));
  return clip;
}

// a * b / c rounded to the nearest integer, halves away from zero.
int64_t mul_div_round(int64_t a, int64_t b, int64_t c) {
  int64_t product = a * b;
  int64_t quotient = product / c;
  int64_t remainder = product % c;
  // Integer division truncates toward zero, so the correction steps away from zero. Its sign comes
  // from the operands because the quotient may be 0: 7 / 2 gives 3 with remainder 1 and becomes 4,
  // while -1 / 2 gives 0 and becomes -1.
  if (2 * std::llabs(remainder) >= std::llabs(c)) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  return quotient;
}

int sign_of(int value) { return value < 0 ? -1 : 1; }

// Ratio of device to logical units on each axis: viewport extent over window extent. LPtoDP
// divides by the window values and DPtoLP by the viewport values, so none of them may be 0.
struct Extents {
  int64_t window_x, window_y, viewport_x, viewport_y;
};

// In MM_ISOTROPIC the viewport extent of the axis with more device units
// per logical unit is reduced, so that a logical unit is as long on both.
Extents effective_extents(const DeviceContext& dc) {
  // MM_TEXT maps one to one and ignores the stored extents, which stay in the context for a later
  // mode change. Origins still apply.
  if (dc.map_mode == MM_TEXT) return {1, 1, 1, 1};
  Extents ext{dc.window_ext_x, dc.window_ext_y, dc.viewport_ext_x, dc.viewport_ext_y};
  if (dc.map_mode != MM_ISOTROPIC) return ext;
  // Cross-multiplying compares viewport/window of both axes without a division. Window 100 x 100
  // with viewport 200 x 100 gives 20000 against 10000, so the x extent shrinks to 100 * 100 / 100
  // = 100. The sign is put back afterwards, so a mirrored axis stays mirrored.
  int64_t x_scale = std::llabs(ext.viewport_x) * std::llabs(ext.window_y);
  int64_t y_scale = std::llabs(ext.viewport_y) * std::llabs(ext.window_x);
  if (x_scale > y_scale)
    ext.viewport_x = sign_of(dc.viewport_ext_x) * mul_div_round(std::llabs(ext.window_x),
                                                                std::llabs(ext.viewport_y),
                                                                std::llabs(ext.window_y));
  else if (y_scale > x_scale)
    ext.viewport_y = sign_of(dc.viewport_ext_y) * mul_div_round(std::llabs(ext.window_y),
                                                                std::llabs(ext.viewport_x),
                                                                std::llabs(ext.window_x));
  return ext;
}

// The result is relative to the client area, not the surface. With window origin 10, extents 2 to
// 1 and viewport origin 5, x = 20 becomes (20 - 10) * 2 / 1 + 5 = 25.
int to_device_x(const DeviceContext& dc, const Extents& ext, int x) {
  return static_cast<int>(mul_div_round(x - dc.window_org_x, ext.viewport_x, ext.window_x) +
                          dc.viewport_org_x);
}
int to_device_y(const DeviceContext& dc, const Extents& ext, int y) {
  return static_cast<int>(mul_div_round(y - dc.window_org_y, ext.viewport_y, ext.window_y) +
                          dc.viewport_org_y);
}

// x goes in the low word and y in the high word. The WORD casts keep the sign bits of a negative x
// out of y: (-1, 2) packs to 0x0002FFFF.
DWORD pack(int x, int y) {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

bool is_stock_brush(HGDIOBJ object) {
  return object >= kFirstStockBrush && object < kFirstStockBrush + kStockBrushCount;
}

}  // namespace

namespace tessary::windowing {

void invalidate_tree(HWND hwnd, bool erase) {
  Window* window = find_window(hwnd);
  if (!window) return;
  window->invalid = true;
  window->paint_offered = false;
  // An erase request sticks until the next BeginPaint; a later invalidation without erase doesn't
  // cancel it.
  window->erase_pending = window->erase_pending || erase;
  for (HWND child : window->children) invalidate_tree(child, erase);
}

// A handle outside the stock range counts as hollow, like NULL_BRUSH. The white returned in that
// case is only a filler, so callers have to test hollow first.
uint32_t brush_colour(HGDIOBJ brush, bool& hollow) {
  hollow = !is_stock_brush(brush) || brush == kFirstStockBrush + NULL_BRUSH;
  return hollow ? kWhite : kStockBrushColours[brush - kFirstStockBrush];
}

}  // namespace tessary::windowing

void InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  // The whole client area is invalidated: paints always redraw all of it.
  invalidate_tree(hwnd, erase);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* window = find_window(hwnd);
  if (!window) return 0;
  HDC hdc = new_context(hwnd);
  bool erase = window->erase_pending;
  // Both flags are cleared before WM_ERASEBKGND is sent, so an invalidation made by its handler
  // survives and leads to another paint.
  window->invalid = false;
  window->erase_pending = false;
  bool erased = erase && SendMessage(hwnd, WM_ERASEBKGND, hdc, 0) != 0;
  if (paint) {
    paint->hdc = hdc;
    // fErase tells the caller to erase the background itself: an erase was pending and the handler
    // returned 0.
    paint->fErase = erase && !erased ? TRUE : FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    paint->rcPaint = client;
  }
  mark_for_present(hwnd);
  return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint) ReleaseDC(hwnd, paint->hdc);
  mark_for_present(hwnd);
}

HDC GetDC(HWND hwnd) {
  // Each refusal uses up one count. BeginPaint calls new_context directly, so it neither fails
  // because of the count nor lowers it.
  if (layer().refused_device_contexts > 0) {
    --layer().refused_device_contexts;
    return 0;
  }
  return new_context(hwnd);
}

int16_t ReleaseDC(HWND, HDC hdc) {
  context_ages().erase(hdc);
  return layer().contexts.erase(hdc) ? 1 : 0;
}

HGDIOBJ GetStockObject(int16_t object) {
  if (object < 0 || object >= kStockBrushCount) return 0;
  return static_cast<HGDIOBJ>(kFirstStockBrush + object);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = find_context(hdc);
  if (!dc || !is_stock_brush(object)) return 0;
  HGDIOBJ previous = dc->brush;
  dc->brush = object;
  return previous;
}

// The mode has to be set before the extents, because both extent setters refuse to work in
// MM_TEXT.
int16_t SetMapMode(HDC hdc, int16_t mode) {
  DeviceContext* dc = find_context(hdc);
  if (!dc || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
  int16_t previous = dc->map_mode;
  dc->map_mode = mode;
  return previous;
}

// Zero is rejected because extents serve as divisors. The values are stored as given and
// MM_ISOTROPIC adjusts them only at use, so the window and viewport extents can be set in either
// order.
DWORD SetViewportExt(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = find_context(hdc);
  if (!dc || x == 0 || y == 0 || dc->map_mode == MM_TEXT) return 0;
  DWORD previous = pack(dc->viewport_ext_x, dc->viewport_ext_y);
  dc->viewport_ext_x = x;
  dc->viewport_ext_y = y;
  return previous;
}

DWORD SetWindowExt(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = find_context(hdc);
  if (!dc || x == 0 || y == 0 || dc->map_mode == MM_TEXT) return 0;
  DWORD previous = pack(dc->window_ext_x, dc->window_ext_y);
  dc->window_ext_x = x;
  dc->window_ext_y = y;
  return previous;
}

// Returns the previous origin packed. A previous origin of (0, 0) also packs to 0, so that result
// alone doesn't prove failure.
DWORD SetWindowOrg(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = find_context(hdc);
  if (!dc) return 0;
  DWORD previous = pack(dc->window_org_x, dc->window_org_y);
  dc->window_org_x = x;
  dc->window_org_y = y;
  return previous;
}

DWORD SetViewportOrg(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = find_context(hdc);
  if (!dc) return 0;
  DWORD previous = pack(dc->viewport_org_x, dc->viewport_org_y);
  dc->viewport_org_x = x;
  dc->viewport_org_y = y;
  return previous;
}

// The inverse of LPtoDP: the extents swap roles and the two origins change places. With window
// extent 100 and viewport extent 50, device 25 maps to logical 50. Points are converted in place,
// and rounding can make a round trip inexact.
BOOL DPtoLP(HDC hdc, POINT* points, int16_t count) {
  DeviceContext* dc = find_context(hdc);
  if (!dc || !points) return FALSE;
  Extents ext = effective_extents(*dc);
  for (int16_t i = 0; i < count; ++i) {
    points[i].x = static_cast<int16_t>(
        mul_div_round(points[i].x - dc->viewport_org_x, ext.window_x, ext.viewport_x) +
        dc->window_org_x);
    points[i].y = static_cast<int16_t>(
        mul_div_round(points[i].y - dc->viewport_org_y, ext.window_y, ext.viewport_y) +
        dc->window_org_y);
  }
  return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* points, int16_t count) {
  DeviceContext* dc = find_context(hdc);
  if (!dc || !points) return FALSE;
  Extents ext = effective_extents(*dc);
  for (int16_t i = 0; i < count; ++i) {
    points[i].x = static_cast<int16_t>(to_device_x(*dc, ext, points[i].x));
    points[i].y = static_cast<int16_t>(to_device_y(*dc, ext, points[i].y));
  }
  return TRUE;
}

BOOL Rectangle(HDC hdc, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  DeviceContext* dc = find_context(hdc);
  if (!dc) return FALSE;
  // Recorded in logical units, before mapping and clipping, so a rectangle that ends up empty or
  // outside the window is still listed.
  layer().rectangle_calls.push_back(
      {dc->hwnd, left, top, right, bottom, dc->brush, layer().cursor});
  Extents ext = effective_extents(*dc);
  int x1 = to_device_x(*dc, ext, left), x2 = to_device_x(*dc, ext, right);
  int y1 = to_device_y(*dc, ext, top), y2 = to_device_y(*dc, ext, bottom);
  // Extents of opposite sign mirror an axis, and callers may pass the corners reversed; Box needs
  // left <= right and top <= bottom.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  Box client = client_box_on_surface(dc->hwnd);
  Box figure = Box{x1, y1, x2, y2}.offset(client.left, client.top);
  Framebuffer* pixels = surface_pixels_of(dc->hwnd);
  if (!pixels || figure.empty()) return TRUE;
  Box clip = clip_of(dc->hwnd);
  bool hollow = false;
  uint32_t fill = brush_colour(dc->brush, hollow);
  // The fill goes first so that the black outline stays visible on top of it. A hollow brush
  // leaves the interior as it was.
  if (!hollow) pixels->fill(figure, fill, clip);
  pixels->outline(figure, kBlack, clip);
  mark_for_present(dc->hwnd);
  return TRUE;
}
