// Ctrl+C and termination requests. The handlers record the first signal; the
// program stops at the next point where it can do so cleanly: the progress
// callback of a build (about once per percent), the output sink, or an
// interrupted wait for input or output. A second signal ends the program at
// once.
#ifndef TESSARY_CLI_INTERRUPT_H_
#define TESSARY_CLI_INTERRUPT_H_

#include <string>

namespace tessary {

// Thrown where a recorded signal ends the work; main turns it into the exit
// status 128 + signal.
struct Interrupted {};

// Installs handlers for SIGINT, SIGTERM and SIGHUP. System calls that they
// interrupt fail with EINTR instead of restarting, so that a wait for input
// or output ends too.
void InstallInterruptHandlers();

// The file that a second signal, which ends the program at once, removes
// first; empty for none. Paths of 4096 bytes or more are not removed.
void SetFileToRemoveOnForcedExit(const std::string& path);

// The first signal received, 0 while there was none.
int InterruptSignal();

// Throws Interrupted when a signal has been received.
void ThrowIfInterrupted();

// The exit status of a run ended by `signal_number`.
int InterruptedExitStatus(int signal_number);

}  // namespace tessary

#endif  // TESSARY_CLI_INTERRUPT_H_
