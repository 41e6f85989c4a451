// The terminal as the program found it, the key mode it puts it in, and
// the bytes that leave and re-enter a full-screen picture. The terminal is
// given back on every way out of the program (normal end, exit, and every
// signal whose default is to end it), handed back while the program is
// stopped (Ctrl+Z) and taken again when it continues.
#ifndef TESSARY_CONSOLE_TERMINAL_STATE_H_
#define TESSARY_CONSOLE_TERMINAL_STATE_H_

// SetScreenBytes and RestoreTerminal are in tessary/console_control.h.

namespace tessary::console {

// Switches the terminal on fd to keys one at a time without echo.
void EnterKeyMode(int fd);
// Puts the terminal's own settings back, if key mode is on.
void LeaveKeyMode();

// True once after the program was continued from a stop: the terminal may
// show anything now, and the picture must be drawn afresh.
bool TakeContinued();

}  // namespace tessary::console

#endif  // TESSARY_CONSOLE_TERMINAL_STATE_H_
