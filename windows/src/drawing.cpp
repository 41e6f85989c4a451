// The region work of the windowed demo: the timed build behind the build
// dialog, the build hook with its progress bar, the mapping of the drawing
// onto the client area, the cells and the status square.
#include <algorithm>
#include <ctime>
#include <new>

#include "tessary/demo_outline.h"
#include "tessaryw.h"

static_assert(Npts == demo_outline_length, "the outline table has Npts vertices");
static_assert(Ndiv == demo_outline_ndiv, "the outline lies on a grid of Ndiv divisions");

int16_t Shrink = 1;
int16_t XShrinkage = 0, YShrinkage = 0;
int16_t Xmax = 0, Ymax = 0;
int16_t RegionNumQC = 0;
int16_t BuildCancelled = 0;
int32_t RegionBuildTime = 0;
RegionDisplay* TheRegion = nullptr;
Point Plist[Npts];
PointListHeader Phdr = {Npts, Ndiv, Plist};
HCURSOR ArrowCursor = 0, WaitCursor = 0;
HDC Hdc = 0;
HWND BuildHdlg = 0;
HWND MainHwnd = 0;
HACCEL Haccel = 0;
int16_t QCsize = 0;
int16_t Nquits = 0;
int16_t ProgramEnding = 0;

namespace {

// Plist starts as this program's own copy of the demo outline, which the
// reduction of the first build may change.
const bool plist_filled = [] {
  std::copy(demo_outline, demo_outline + Npts, Plist);
  return true;
}();

}  // namespace

void redraw_win(int16_t first_time) {
  if (first_time) {
    // Reduce the outline to a coarser grid (Reduce 1 keeps it as it is).
    Phdr.ndiv /= Reduce;
    for (int16_t k = 0; k < Npts; ++k) {
      Phdr.pointptr[k].i /= Reduce;
      Phdr.pointptr[k].j /= Reduce;
    }
    SetRegionYieldFunc(win_yieldfunc);
    std::time_t tstart = std::time(nullptr);
    // A region that cannot be allocated counts as a build without cells.
    TheRegion = new (std::nothrow) RegionDisplay(Phdr);
    std::time_t tend = std::time(nullptr);
    RegionBuildTime = static_cast<int32_t>(std::difftime(tend, tstart));
    RegionNumQC = TheRegion ? static_cast<int16_t>(TheRegion->NumQC()) : 0;
    // A window destroyed meanwhile is never drawn into.
    if (RegionNumQC == 0 || !IsWindow(MainHwnd)) {
      RegionNumQC = 0;
      ProgramEnding = 1;
      PostMessage(MainHwnd, WM_DESTROY, 0, 0);
      return;
    }
  }
  // Nothing to draw into while the client area has no width or height.
  if (TheRegion && Xmax > 0 && Ymax > 0) TheRegion->Display();
}

void set_draw_area() {
  SetMapMode(Hdc, MM_ISOTROPIC);
  SetViewportExt(Hdc, Xmax, Ymax);
  SetWindowExt(Hdc, SCRRES, SCRRES);
  SetWindowOrg(Hdc, 0, 0);
}

void RegionDisplay::Display() {
  if (NumQC() == 0) return;
  SelectObject(Hdc, GetStockObject(BLACK_BRUSH));
  QCsize = SCRRES / Ndiv;
  for (QCNode* qcn = first_qcnode; qcn != nullptr; qcn = qcn->next) {
    int32_t i = 0, j = 0;
    int16_t nq = 0;
    qcn->ToIJ(i, j, nq);
    // Cells of this level along one side of the grid, and the cell's side
    // in grid units and in logical units.
    int32_t nqc_div = static_cast<int32_t>(1) << nq;
    float qcfact = static_cast<float>(Ndiv / nqc_div);
    auto qcxlen = static_cast<int16_t>(QCsize * qcfact);
    int16_t qcylen = qcxlen;
    auto x = static_cast<int16_t>(j * qcxlen);
    auto y = static_cast<int16_t>(i * qcylen);
    x = static_cast<int16_t>(x + XShrinkage);
    y = static_cast<int16_t>(y + YShrinkage);
    qcxlen = static_cast<int16_t>(qcxlen - 2 * XShrinkage);
    qcylen = static_cast<int16_t>(qcylen - 2 * YShrinkage);
    qcxlen = std::max<int16_t>(qcxlen, 2);
    qcylen = std::max<int16_t>(qcylen, 2);
    Rectangle(Hdc, x, y, static_cast<int16_t>(x + qcxlen), static_cast<int16_t>(y + qcylen));
  }
  Nquits = MaxQuits();
}

void update_status(int16_t xcursor, int16_t ycursor) {
  // Before the first Display there is no cell size to divide by.
  if (QCsize <= 0 || TheRegion == nullptr) return;
  // Left of or above the drawing is outside the grid, although the
  // truncating division would give row or column 0 there.
  if (xcursor < 0 || ycursor < 0) return;
  auto i = static_cast<int16_t>(ycursor / QCsize);
  auto j = static_cast<int16_t>(xcursor / QCsize);
  if (i < 0 || i >= Ndiv || j < 0 || j >= Ndiv) return;
  QuadCode qc(i, j, Nquits);
  SelectObject(Hdc, GetStockObject(TheRegion->InRegion(qc) ? BLACK_BRUSH : WHITE_BRUSH));
  Rectangle(Hdc, StatUL, StatUL, StatLR, StatLR);
}

int16_t win_yieldfunc(int16_t pct_complete) {
  // The build dialog gone means it was closed: the build stops.
  if (!IsWindow(BuildHdlg)) return 1;
  HWND frame_hwnd = GetDlgItem(BuildHdlg, IDC_PROGRESS_FRAME);
  HDC frame_hdc = frame_hwnd ? GetDC(frame_hwnd) : 0;
  if (frame_hdc) {
    RECT rect;
    GetClientRect(frame_hwnd, &rect);
    SelectObject(frame_hdc, GetStockObject(BLACK_BRUSH));
    auto xmax = static_cast<int16_t>(pct_complete * (rect.right - 1) / 100.0f);
    // Below 2 pixels the bar has no inside yet: it stays empty.
    if (xmax >= 2) Rectangle(frame_hdc, 1, 1, xmax, static_cast<int16_t>(rect.bottom - 1));
    ReleaseDC(frame_hwnd, frame_hdc);
  }

  // Pass on at most one waiting message; never wait for one.
  MSG nextmsg;
  if (PeekMessage(&nextmsg, 0, 0, 0, PM_REMOVE)) {
    if (nextmsg.message == WM_QUIT) {
      // The program is ending: stop the build and leave the quit message
      // for the main loop.
      PostQuitMessage(static_cast<int16_t>(nextmsg.wParam));
      return 1;
    }
    if (!IsDialogMessage(BuildHdlg, &nextmsg) &&
        !TranslateAccelerator(MainHwnd, Haccel, &nextmsg)) {
      TranslateMessage(&nextmsg);
      DispatchMessage(&nextmsg);
    }
  }
  return BuildCancelled ? 1 : 0;
}
