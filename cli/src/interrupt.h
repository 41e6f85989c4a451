// Ctrl+C and termination requests. The handlers only record the signal; the
// program stops at the next point where it can do so cleanly: the progress
// callback of a build, the output sink, or an interrupted wait for input or
// output.
#ifndef TESSARY_CLI_INTERRUPT_H_
#define TESSARY_CLI_INTERRUPT_H_

namespace tessary {

// Thrown where a recorded signal ends the work; main turns it into the exit
// status 128 + signal.
struct Interrupted {};

// Installs handlers for SIGINT, SIGTERM and SIGHUP. System calls that they
// interrupt fail with EINTR instead of restarting, so that a wait for input
// or output ends too.
void InstallInterruptHandlers();

// The first signal received, 0 while there was none.
int InterruptSignal();

// Throws Interrupted when a signal has been received.
void ThrowIfInterrupted();

// The exit status of a run ended by `signal_number`.
int InterruptedExitStatus(int signal_number);

}  // namespace tessary

#endif  // TESSARY_CLI_INTERRUPT_H_
