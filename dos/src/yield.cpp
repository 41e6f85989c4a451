#include <cstdio>

#include "tessary/console.h"
#include "tessaryd.h"

int16_t shrink = 1;

int16_t dos_yieldfunc(int16_t pct_complete) {
  std::printf("%c%3d%% Complete", CR, pct_complete);
  // The line must show while the build goes on.
  std::fflush(stdout);
  if (kbhit()) return getch() == ESC ? 1 : 0;
  return 0;
}
