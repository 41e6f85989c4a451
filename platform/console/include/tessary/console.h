#ifndef TESSARY_CONSOLE_CONSOLE_H_
#define TESSARY_CONSOLE_CONSOLE_H_
// Console keyboard: the keys of the terminal (or of whatever standard input
// delivers) and of an open graphics window, in one queue.
//
// getch gives plain characters as themselves and an extended key as two
// codes, 0 and then the PC scan code (tessary/scan_codes.h names them all).
// When standard input is a terminal it is switched to non-canonical input
// without echo on first use and restored on every way out of the program.
// When it is not a terminal its bytes are the keys; once it is exhausted and
// no window can deliver keys, getch answers Escape.

// Nonzero when a key is waiting; reads nothing.
int kbhit();
// The next key code, waiting for one if need be.
int getch();

#endif  // TESSARY_CONSOLE_CONSOLE_H_
