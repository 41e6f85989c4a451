#include "tessary/graphics.h"
#include "tessaryd.h"

Cursor::Cursor() {
  xpos = xres / 2;
  ypos = yres / 2;
  xlen = xres / mark_xdiv;
  ylen = yres / mark_ydiv;
  setwritemode(XOR_PUT);
  setcolor(qccolor);
  Draw();
}

void Cursor::Draw() {
  line(xpos - xlen, ypos, xpos + xlen, ypos);
  line(xpos, ypos - ylen, xpos, ypos + ylen);
}

void Cursor::Move(int16_t xdist, int16_t ydist) {
  setwritemode(XOR_PUT);
  Draw();  // erases the cross where it is
  // In 32 bits so a long step cannot wrap before the clamp.
  int32_t x = int32_t{xpos} + xdist, y = int32_t{ypos} + ydist;
  if (x < 0) x = 0;
  if (x > xres - 1) x = xres - 1;
  if (y < 0) y = 0;
  if (y > yres - 1) y = yres - 1;
  xpos = static_cast<int16_t>(x);
  ypos = static_cast<int16_t>(y);
  Draw();
}
