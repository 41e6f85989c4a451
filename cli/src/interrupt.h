// Ctrl+C and termination requests. The handlers record the first signal; the
// program stops at the next point where it can do so cleanly: the progress
// callback of a build (about once per percent), the output sink, a read of
// the input, or an interrupted wait for input or output. A second signal
// ends the program at once. A signal that lands on another thread (a build's
// worker) is passed on to the main thread, so that a wait there ends too.
#ifndef TESSARY_CLI_INTERRUPT_H_
#define TESSARY_CLI_INTERRUPT_H_

#include <string>

#include "errors.h"

namespace tessary {

// Installs handlers for SIGINT, SIGTERM and SIGHUP; the calling thread is
// the main thread. System calls that they interrupt fail with EINTR instead
// of restarting, so that a wait for input or output ends too.
void InstallInterruptHandlers();

// The file that a second signal, which ends the program at once, removes
// first; empty for none. Paths of 4096 bytes or more are not removed.
void SetFileToRemoveOnForcedExit(const std::string& path);

// The first signal received, 0 while there was none.
int InterruptSignal();

// Throws Interrupted when a signal has been received.
void ThrowIfInterrupted();

// open(2) of `path` with `flags`, which waits as long as it must (for the
// other end of a pipe) until a signal ends the wait: then it throws
// Interrupted. Any other failure gives -1 with errno set.
int OpenUnlessInterrupted(const std::string& path, int flags);

// The exit status of a run ended by `signal_number`.
int InterruptedExitStatus(int signal_number);

}  // namespace tessary

#endif  // TESSARY_CLI_INTERRUPT_H_
