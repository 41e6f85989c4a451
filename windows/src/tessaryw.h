// The windowed demo: builds the demo outline's region during the first
// paint of its main window behind a dialog with a progress bar and Cancel,
// draws the quadcodes scaled to the client area, and shows in a square near
// the top-left corner whether the unit cell under the mouse belongs to the
// region.
//
// Program-wide state lives in plain globals for the whole run; the program
// runs once per process.
#ifndef TESSARY_WINDOWS_TESSARYW_H_
#define TESSARY_WINDOWS_TESSARYW_H_

#include <cstdint>

#include "tessary/qcreg.h"
#include "tessary/windowing.h"
// Command numbers and control ids, named in the resource script.
#include "tessaryw_constants.h"

// Divisor applied to the outline before the build.
constexpr int16_t Reduce = 1;
// Grid divisions of the demo outline.
constexpr int16_t Ndiv = 128;
// Vertices of the demo outline.
constexpr int16_t Npts = 37;
// Logical units along each side of the drawing.
constexpr int16_t SCRRES = 1024;
// Corners of the status square, in logical units.
constexpr int16_t StatUL = 10;
constexpr int16_t StatLR = 85;

class RegionDisplay : public Region {
 public:
  explicit RegionDisplay(PointListHeader& vertex_list) : Region(vertex_list) {}
  // Draws every quadcode as one black rectangle on Hdc; sets QCsize and
  // Nquits.
  void Display();
};

// 1: cells are drawn with insets so that neighbours stay apart.
extern int16_t Shrink;
// Inset of each cell side in logical units (0 when Shrink is 0).
extern int16_t XShrinkage, YShrinkage;
// Client area of the main window in pixels, read on the first paint and on
// the first paint after a resize.
extern int16_t Xmax, Ymax;
// Quadcodes of the built region; 0 while none exists and after a cancelled
// build.
extern int16_t RegionNumQC;
// 1 once the build was cancelled; never reset.
extern int16_t BuildCancelled;
// Build time in whole seconds.
extern int32_t RegionBuildTime;
// The one region of the run; never destroyed.
extern RegionDisplay* TheRegion;
// The outline's vertices and the outline handed to the region.
extern Point Plist[Npts];
extern PointListHeader Phdr;
extern HCURSOR ArrowCursor, WaitCursor;
// The context that set_draw_area, Display and update_status draw on.
extern HDC Hdc;
extern HWND BuildHdlg;
extern HWND MainHwnd;
// The accelerator table; 0 when it could not be loaded.
extern HACCEL Haccel;
// Logical units per grid unit; 0 until the first Display.
extern int16_t QCsize;
// Quits of a unit cell of the grid; 0 until the first Display.
extern int16_t Nquits;
// 1 once a build has ended without quadcodes and the program is closing.
extern int16_t ProgramEnding;

// The entry, the main window procedure and the two dialog procedures.
int16_t WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int16_t nCmdShow);
LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL ABOUTDLGPROC(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam);
BOOL BUILDDLGPROC(HWND hdlg, UINT message, WPARAM wParam, LPARAM lParam);

// With first_time nonzero builds the region (ending the program when it
// holds no quadcodes), then draws it on Hdc.
void redraw_win(int16_t first_time);
// Maps the drawing's SCRRES x SCRRES logical units into the client area of
// Xmax x Ymax pixels on Hdc, units equally long on both axes.
void set_draw_area();
// Draws the status square for a point in logical units: black when the unit
// cell there belongs to the region, white when not; nothing outside the
// grid.
void update_status(int16_t xcursor, int16_t ycursor);
// The build hook: draws the progress bar, passes on at most one waiting
// message, and answers 1 once the build is to stop.
int16_t win_yieldfunc(int16_t pct_complete);

#endif  // TESSARY_WINDOWS_TESSARYW_H_
