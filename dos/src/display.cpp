#include <cstdio>
#include <cstdlib>

#include "tessary/console.h"
#include "tessary/graphics.h"
#include "tessary/graphics_control.h"
#include "tessary/scan_codes.h"
#include "tessaryd.h"

int16_t qccolor = 1;
int16_t xres = 0, yres = 0;
int16_t xsize = 0, ysize = 0, xoffs = 0;

namespace {

constexpr int kBell = 7;

// Two thirds of the screen width hold the drawing.
int32_t usable_width() { return static_cast<int32_t>(xres / 1.5); }

// The screen must give every grid unit at least one pixel each way, or the
// cursor's cell could not be computed. Ends the program when it does not.
void require_room_for_grid(int32_t ndiv) {
  if (usable_width() / ndiv >= 1 && yres / ndiv >= 1) return;
  restorecrtmode();
  std::fprintf(stderr,
               "Graph Error: the graphics screen of %d x %d pixels is too small "
               "for the grid of %d divisions; it needs at least %d x %d pixels "
               "(enlarge the terminal window or use another driver)\n",
               xres, yres, static_cast<int>(ndiv), static_cast<int>((3 * ndiv + 1) / 2),
               static_cast<int>(ndiv));
  std::exit(1);
}

void draw_empty_box(int16_t xbox, int16_t ybox) {
  setfillstyle(EMPTY_FILL, qccolor);
  bar(0, 0, xbox, ybox);
  setfillstyle(SOLID_FILL, qccolor);
  rectangle(0, 0, xbox, ybox);
}

// The last keystroke waiting; those typed ahead of it are dropped. An
// extended key gives its second code.
int read_last_key() {
  int ch;
  do {
    ch = getch();
    if (ch == tessary::key_code::kExtendedPrefix) ch = getch();
  } while (kbhit());
  return ch;
}

// Ends the program with status 1 when the graphics call before failed.
void exit_on_graph_error() {
  int errc = graphresult();
  if (errc != grOk) {
    std::fprintf(stderr, "Graph Error: %s", grapherrormsg(errc));
    std::exit(1);
  }
}

}  // namespace

void check_graphics_setting() {
  if (!tessary::graphics::DriverSettingIsKnown()) exit_on_graph_error();
}

void init_graphics() {
  int driver = DETECT, mode = 0;
  const char* bgidir = std::getenv("BGIDIR");
  initgraph(&driver, &mode, bgidir ? bgidir : "");
  exit_on_graph_error();
  xres = static_cast<int16_t>(getmaxx() + 1);
  yres = static_cast<int16_t>(getmaxy() + 1);
  int maxcol = getmaxcolor();
  if (maxcol >= WHITE)
    qccolor = WHITE;
  else if (maxcol >= GREEN)
    qccolor = GREEN;
}

void RegionDisplay::Display() {
  require_room_for_grid(ndiv);
  setcolor(qccolor);
  setfillstyle(SOLID_FILL, qccolor);
  const int32_t ux = usable_width();
  xsize = static_cast<int16_t>(ux / ndiv);
  ysize = static_cast<int16_t>(yres / ndiv);
  xoffs = static_cast<int16_t>((xres - ux) * 0.5);
  for (QCNode* qcn = first_qcnode; qcn != nullptr; qcn = qcn->next) {
    int32_t i, j;
    int16_t nq;
    qcn->ToIJ(i, j, nq);
    int32_t nqc_div = int32_t{1} << nq;
    float qcfact = static_cast<float>(ndiv / nqc_div);
    int32_t xlen = static_cast<int32_t>(xsize * qcfact);
    int32_t ylen = static_cast<int32_t>(ysize * qcfact);
    int32_t x = static_cast<int32_t>(xoffs + (j * xsize) * qcfact);
    int32_t y = static_cast<int32_t>((i * ysize) * qcfact);
    if (shrink) {
      x += 1;
      y += 1;
      // A cell one pixel across cannot lose two; it keeps one pixel.
      xlen = xlen >= 2 ? xlen - 2 : 0;
      ylen = ylen >= 2 ? ylen - 2 : 0;
    }
    bar(x, y, x + xlen, y + ylen);
  }
}

void RegionDisplay::Interact() {
  Cursor csr;
  setcolor(qccolor);
  setfillstyle(SOLID_FILL, qccolor);
  int16_t nquits = MaxQuits();
  int16_t xbox = xres / mark_xdiv, ybox = yres / mark_ydiv;
  int16_t hispeed = yres / mark_ydiv;
  int16_t speed = hispeed;
  for (;;) {
    int32_t i = csr.ypos / ysize;
    int32_t j = (csr.xpos - xoffs) / xsize;
    if (i < 0 || i >= ndiv || j < 0 || j >= ndiv) {
      draw_empty_box(xbox, ybox);
    } else {
      QuadCode qc(i, j, nquits);
      setwritemode(COPY_PUT);
      if (InRegion(qc))
        bar(0, 0, xbox, ybox);
      else
        draw_empty_box(xbox, ybox);
    }
    using namespace tessary::scan_code;
    switch (read_last_key()) {
      case ESC:
        return;
      case kUp:
        csr.Move(0, -speed);
        break;
      case kDown:
        csr.Move(0, speed);
        break;
      case kLeft:
        csr.Move(-speed, 0);
        break;
      case kRight:
        csr.Move(speed, 0);
        break;
      // 'S' has the Delete key's code, so Delete toggles too.
      case 'S':
      case 's':
        speed = speed == hispeed ? 1 : hispeed;
        break;
      default:
        std::putchar(kBell);
        std::fflush(stdout);
        break;
    }
  }
}
