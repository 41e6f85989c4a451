// The console demo: builds the demo outline's region with a progress line,
// draws its quadcodes and lets the user probe cells with a crosshair.
#ifndef TESSARY_DOS_TESSARYD_H_
#define TESSARY_DOS_TESSARYD_H_

#include <cstdint>

#include "tessary/qcreg.h"
#include "tessary/scan_codes.h"

constexpr char ESC = tessary::key_code::kEscape;
constexpr char CR = tessary::key_code::kEnter;

// The cursor's half-lengths, the membership box and the fast step are these
// fractions of the screen's width and height.
constexpr int16_t mark_xdiv = 75, mark_ydiv = 50;

// 1: cells drawn shrunk by a pixel on each side; "-n" sets 0.
extern int16_t shrink;
// Colour of everything drawn.
extern int16_t qccolor;
// Screen size in pixels.
extern int16_t xres, yres;
// Pixels per grid unit, and the left margin of the drawing.
extern int16_t xsize, ysize, xoffs;

// The build hook: keeps the progress line up to date and aborts on Escape.
int16_t dos_yieldfunc(int16_t pct_complete);

// Ends the program with exit status 1, saying why as init_graphics would,
// when TESSARY_GRAPHICS names no driver; opens nothing.
void check_graphics_setting();

// Starts graphics and chooses the drawing colour; ends the program with exit
// status 1 when graphics cannot start.
void init_graphics();

class RegionDisplay : public Region {
 public:
  explicit RegionDisplay(PointListHeader& vertex_list) : Region(vertex_list) {}
  // Draws every quadcode as a filled rectangle. Ends the program with exit
  // status 1 when the screen is too small for the grid.
  void Display();
  // The crosshair loop with the membership box; returns on Escape.
  void Interact();
};

// The crosshair, drawn by exclusive-or so drawing it again erases it.
class Cursor {
 public:
  int16_t xlen;  // half-length of the horizontal stroke
  int16_t ylen;  // half-length of the vertical stroke
  int16_t xpos;
  int16_t ypos;

  // In the middle of the screen, drawn.
  Cursor();
  // Moves by the given distances, kept on the screen.
  void Move(int16_t xdist, int16_t ydist);

 private:
  void Draw();
};

#endif  // TESSARY_DOS_TESSARYD_H_
