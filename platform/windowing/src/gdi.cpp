// Device contexts, painting, mapping modes and the drawing calls. A context
// is a window and its mapping; drawing goes straight into the pixels of the
// window's top-level surface, clipped to the window, so that what a program
// draws outside WM_PAINT (a progress bar) shows without a repaint.
#include <cstdlib>

#include "core.h"

using namespace tessary::windowing;

namespace {

// Contexts not given back are reclaimed, oldest first, beyond this many, so
// that a program that forgets ReleaseDC does not grow the layer without end.
constexpr size_t kMaxLiveContexts = 32;

// The position in the table is the stock brush number, so the order has to follow the WHITE_BRUSH
// to BLACK_BRUSH constants. NULL_BRUSH has no entry; brush_colour reports it as hollow before it
// indexes.
constexpr uint32_t kStockBrushColours[] = {kWhite, kLightGray, kGray, kDarkGray, kBlack};
constexpr int16_t kStockBrushCount = NULL_BRUSH + 1;

// The order in which the live contexts were lent, for reclaiming the oldest.
std::map<HDC, uint64_t>& ContextAges() {
  static std::map<HDC, uint64_t> ages;
  return ages;
}

void ReclaimOldestContext() {
  auto& contexts = TheLayer().contexts;
  auto& ages = ContextAges();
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

HDC NewContext(HWND hwnd) {
  static uint64_t serial = 0;
  if (!WindowOf(hwnd)) return 0;
  if (TheLayer().contexts.size() >= kMaxLiveContexts) ReclaimOldestContext();
  HDC hdc = NewHandle();
  DeviceContext context;
  context.hwnd = hwnd;
  context.brush = kFirstStockBrush + WHITE_BRUSH;
  TheLayer().contexts[hdc] = context;
  ContextAges()[hdc] = ++serial;
  return hdc;
}

// A context whose window is gone draws nowhere, as if it had no handle.
DeviceContext* FindContext(HDC hdc) {
  auto found = TheLayer().contexts.find(hdc);
  if (found == TheLayer().contexts.end() || !WindowOf(found->second.hwnd)) return nullptr;
  return &found->second;
}

// A child draws only where it shows: within every window it lies in.
Box ClipOf(HWND hwnd) {
  Box clip = ClientBoxOnSurface(hwnd);
  for (Window* window = WindowOf(hwnd); window && window->parent; window = WindowOf(window->parent))
    clip = clip.Intersect(ClientBoxOnSurface(window->parent));
  return clip;
}

// a * b / c rounded to the nearest integer, halves away from zero.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c) {
  int64_t product = a * b;
  int64_t quotient = product / c;
  int64_t remainder = product % c;
  if (2 * std::llabs(remainder) >= std::llabs(c)) quotient += ((product < 0) != (c < 0)) ? -1 : 1;
  return quotient;
}

int SignOf(int value) { return value < 0 ? -1 : 1; }

// Ratio of device to logical units on each axis: viewport extent over window extent. LPtoDP
// divides by the window values and DPtoLP by the viewport values, so none of them may be 0.
struct Extents {
  int64_t window_x, window_y, viewport_x, viewport_y;
};

// In MM_ISOTROPIC the viewport extent of the axis with more device units
// per logical unit is reduced, so that a logical unit is as long on both.
Extents EffectiveExtents(const DeviceContext& dc) {
  if (dc.map_mode == MM_TEXT) return {1, 1, 1, 1};
  Extents ext{dc.window_ext_x, dc.window_ext_y, dc.viewport_ext_x, dc.viewport_ext_y};
  if (dc.map_mode != MM_ISOTROPIC) return ext;
  int64_t x_scale = std::llabs(ext.viewport_x) * std::llabs(ext.window_y);
  int64_t y_scale = std::llabs(ext.viewport_y) * std::llabs(ext.window_x);
  if (x_scale > y_scale)
    ext.viewport_x =
        SignOf(dc.viewport_ext_x) *
        MulDivRound(std::llabs(ext.window_x), std::llabs(ext.viewport_y), std::llabs(ext.window_y));
  else if (y_scale > x_scale)
    ext.viewport_y =
        SignOf(dc.viewport_ext_y) *
        MulDivRound(std::llabs(ext.window_y), std::llabs(ext.viewport_x), std::llabs(ext.window_x));
  return ext;
}

int ToDeviceX(const DeviceContext& dc, const Extents& ext, int x) {
  return static_cast<int>(MulDivRound(x - dc.window_org_x, ext.viewport_x, ext.window_x) +
                          dc.viewport_org_x);
}
int ToDeviceY(const DeviceContext& dc, const Extents& ext, int y) {
  return static_cast<int>(MulDivRound(y - dc.window_org_y, ext.viewport_y, ext.window_y) +
                          dc.viewport_org_y);
}

// The previous pair that SetViewportExt and the like return, x in the low word.
DWORD Pack(int x, int y) {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

bool IsStockBrush(HGDIOBJ object) {
  return object >= kFirstStockBrush && object < kFirstStockBrush + kStockBrushCount;
}

}  // namespace

namespace tessary::windowing {

// Each invalidation makes the window's paint fresh again, so that it comes
// before the next script step (see TakeMessage in messages.cpp).
void InvalidateTree(HWND hwnd, bool erase) {
  Window* window = WindowOf(hwnd);
  if (!window) return;
  window->invalid = true;
  window->paint_offered = false;
  window->erase_pending = window->erase_pending || erase;
  for (HWND child : window->children) InvalidateTree(child, erase);
}

// NULL_BRUSH, and anything that is no stock brush, fills nothing.
uint32_t BrushColour(HGDIOBJ brush, bool& hollow) {
  hollow = !IsStockBrush(brush) || brush == kFirstStockBrush + NULL_BRUSH;
  return hollow ? kWhite : kStockBrushColours[brush - kFirstStockBrush];
}

}  // namespace tessary::windowing

void InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  // The whole client area is invalidated: paints always redraw all of it.
  InvalidateTree(hwnd, erase);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* window = WindowOf(hwnd);
  if (!window) return 0;
  HDC hdc = NewContext(hwnd);
  bool erase = window->erase_pending;
  window->invalid = false;
  window->erase_pending = false;
  // A procedure that leaves WM_ERASEBKGND unhandled is told through fErase.
  bool erased = erase && SendMessage(hwnd, WM_ERASEBKGND, hdc, 0) != 0;
  if (paint) {
    paint->hdc = hdc;
    paint->fErase = erase && !erased ? TRUE : FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    paint->rcPaint = client;
  }
  MarkForPresent(hwnd);
  return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint) ReleaseDC(hwnd, paint->hdc);
  MarkForPresent(hwnd);
}

HDC GetDC(HWND hwnd) {
  // A fault a test asks for (headless::RefuseDeviceContexts).
  if (TheLayer().refused_device_contexts > 0) {
    --TheLayer().refused_device_contexts;
    return 0;
  }
  return NewContext(hwnd);
}

int16_t ReleaseDC(HWND, HDC hdc) {
  ContextAges().erase(hdc);
  return TheLayer().contexts.erase(hdc) ? 1 : 0;
}

HGDIOBJ GetStockObject(int16_t object) {
  if (object < 0 || object >= kStockBrushCount) return 0;
  return static_cast<HGDIOBJ>(kFirstStockBrush + object);
}

// Stock brushes are the only objects there are; the pen is always the
// one-pixel black one.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc || !IsStockBrush(object)) return 0;
  HGDIOBJ previous = dc->brush;
  dc->brush = object;
  return previous;
}

int16_t SetMapMode(HDC hdc, int16_t mode) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
  int16_t previous = dc->map_mode;
  dc->map_mode = mode;
  return previous;
}

DWORD SetViewportExt(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc || x == 0 || y == 0 || dc->map_mode == MM_TEXT) return 0;
  DWORD previous = Pack(dc->viewport_ext_x, dc->viewport_ext_y);
  dc->viewport_ext_x = x;
  dc->viewport_ext_y = y;
  return previous;
}

DWORD SetWindowExt(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc || x == 0 || y == 0 || dc->map_mode == MM_TEXT) return 0;
  DWORD previous = Pack(dc->window_ext_x, dc->window_ext_y);
  dc->window_ext_x = x;
  dc->window_ext_y = y;
  return previous;
}

DWORD SetWindowOrg(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc) return 0;
  DWORD previous = Pack(dc->window_org_x, dc->window_org_y);
  dc->window_org_x = x;
  dc->window_org_y = y;
  return previous;
}

DWORD SetViewportOrg(HDC hdc, int16_t x, int16_t y) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc) return 0;
  DWORD previous = Pack(dc->viewport_org_x, dc->viewport_org_y);
  dc->viewport_org_x = x;
  dc->viewport_org_y = y;
  return previous;
}

BOOL DPtoLP(HDC hdc, POINT* points, int16_t count) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc || !points) return FALSE;
  Extents ext = EffectiveExtents(*dc);
  for (int16_t i = 0; i < count; ++i) {
    points[i].x = static_cast<int16_t>(
        MulDivRound(points[i].x - dc->viewport_org_x, ext.window_x, ext.viewport_x) +
        dc->window_org_x);
    points[i].y = static_cast<int16_t>(
        MulDivRound(points[i].y - dc->viewport_org_y, ext.window_y, ext.viewport_y) +
        dc->window_org_y);
  }
  return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* points, int16_t count) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc || !points) return FALSE;
  Extents ext = EffectiveExtents(*dc);
  for (int16_t i = 0; i < count; ++i) {
    points[i].x = static_cast<int16_t>(ToDeviceX(*dc, ext, points[i].x));
    points[i].y = static_cast<int16_t>(ToDeviceY(*dc, ext, points[i].y));
  }
  return TRUE;
}

BOOL Rectangle(HDC hdc, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  DeviceContext* dc = FindContext(hdc);
  if (!dc) return FALSE;
  // Recorded as called, for tests that check what was drawn rather than pixels.
  TheLayer().rectangle_calls.push_back(
      {dc->hwnd, left, top, right, bottom, dc->brush, TheLayer().cursor});
  Extents ext = EffectiveExtents(*dc);
  int x1 = ToDeviceX(*dc, ext, left), x2 = ToDeviceX(*dc, ext, right);
  int y1 = ToDeviceY(*dc, ext, top), y2 = ToDeviceY(*dc, ext, bottom);
  // A negative extent flips an axis; the figure is the same either way round.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  Box client = ClientBoxOnSurface(dc->hwnd);
  Box figure = Box{x1, y1, x2, y2}.Offset(client.left, client.top);
  Framebuffer* pixels = SurfacePixelsOf(dc->hwnd);
  if (!pixels || figure.Empty()) return TRUE;
  Box clip = ClipOf(dc->hwnd);
  bool hollow = false;
  uint32_t fill = BrushColour(dc->brush, hollow);
  if (!hollow) pixels->Fill(figure, fill, clip);
  pixels->Outline(figure, kBlack, clip);
  MarkForPresent(dc->hwnd);
  return TRUE;
}
