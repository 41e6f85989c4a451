#ifndef TESSARY_GRAPHICS_GRAPHICS_H_
#define TESSARY_GRAPHICS_GRAPHICS_H_
// Graphics for the console demo: one pixel screen drawn by a built-in driver.
//
// Drivers (initgraph with driver DETECT tries window, then terminal):
//   window   - an SDL2 window, 640 x 480 with 16 colours (largest colour 15),
//              scaled up by a whole factor where the screen allows; its keys
//              reach getch, and closing it counts as Escape.
//   terminal - the terminal's alternate screen in braille characters, each
//              character cell 2 x 4 pixels, monochrome (largest colour 1).
//   memory   - no display at all (tests); "memory:WxHxC" picks the size
//              (1 to 32767 pixels each way) and the largest colour (1 to 255).
// The environment variable TESSARY_GRAPHICS names the driver to use
// (window, terminal, memory, or auto for detection).
// TESSARY_GRAPHICS_DUMP names a file that receives the screen as a binary
// PPM picture whenever the program waits for a key.
//
// Coordinates are pixels, origin top left, y downward; everything clips to
// the screen.

enum GraphicsDriver { DETECT = 0, WINDOW_DRIVER = 1, TERMINAL_DRIVER = 2, MEMORY_DRIVER = 3 };

enum GraphicsResult {
  grOk = 0,
  grNoInitGraph = -1,    // drawing before initgraph
  grNotDetected = -2,    // neither a window nor a terminal is available
  grNoDriverDir = -3,    // the driver directory does not exist
  grUnknownDriver = -4,  // TESSARY_GRAPHICS or the driver number is unknown
  grDriverFailed = -5,   // the chosen driver could not start
  grNoMemory = -6,       // not enough memory for the screen
  grDumpFailed = -7,     // TESSARY_GRAPHICS_DUMP names a file that cannot be written
};

// Colour numbers of the 16-colour palette.
enum COLORS {
  BLACK,
  BLUE,
  GREEN,
  CYAN,
  RED,
  MAGENTA,
  BROWN,
  LIGHTGRAY,
  DARKGRAY,
  LIGHTBLUE,
  LIGHTGREEN,
  LIGHTCYAN,
  LIGHTRED,
  LIGHTMAGENTA,
  YELLOW,
  WHITE
};

enum FillPattern { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum WriteModes { COPY_PUT = 0, XOR_PUT = 1 };

// Starts graphics: screen cleared to colour 0, drawing colour and solid fill
// in the largest colour, copy mode. driver: DETECT or one of the drivers; on
// success it holds the driver chosen and mode holds 0. driver_path: the
// driver directory; the drivers are built in, but a directory named here
// must exist. nullptr or "" is the current directory.
void initgraph(int* driver, int* mode, const char* driver_path);
// grOk when the last graphics operation succeeded, else an error code; reading
// it resets it to grOk.
int graphresult();
// Text describing an error code, in words a user can act on.
const char* grapherrormsg(int error_code);
int getmaxx();
int getmaxy();
int getmaxcolor();
void setcolor(int color);
// pattern EMPTY_FILL paints with the background colour 0; any other pattern
// fills solid with color.
void setfillstyle(int pattern, int color);
// COPY_PUT or XOR_PUT, for lines and rectangle outlines (not for bar).
void setwritemode(int mode);
void line(int x1, int y1, int x2, int y2);
void bar(int left, int top, int right, int bottom);
void rectangle(int left, int top, int right, int bottom);
// Ends the graphics screen: closes the window or leaves the alternate screen,
// and starts a new line on standard output so text continues below what was
// written before graphics started.
void restorecrtmode();

#endif  // TESSARY_GRAPHICS_GRAPHICS_H_
