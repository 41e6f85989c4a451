#include "terminal_state.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tessary/console_control.h"

namespace tessary::console {
namespace {

// Everything here is read by signal handlers: plain data only, and only
// async-signal-safe calls on it.
struct ScreenBytes {
  char bytes[64];
  volatile sig_atomic_t length = 0;
};

struct termios own_settings;  // the terminal as it was found
struct termios key_settings;  // key mode
int terminal_fd = -1;
volatile sig_atomic_t in_key_mode = 0;
ScreenBytes leave_screen, enter_screen;
volatile sig_atomic_t picture_shown = 0;  // leave_screen is due
volatile sig_atomic_t handed_back = 0;    // stopped with the terminal given back
volatile sig_atomic_t continued = 0;

// Signals whose default action ends the program (the job-control ones and
// SIGCHLD, SIGURG, SIGWINCH do not), real-time ones included.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr int kLargestSignal = 64;
struct sigaction previous_action[kLargestSignal + 1];

void WriteScreenBytes(const ScreenBytes& screen) {
  if (screen.length == 0) return;
  ssize_t ignored = write(STDOUT_FILENO, screen.bytes, static_cast<std::size_t>(screen.length));
  (void)ignored;
}

void Store(ScreenBytes& screen, const char* bytes) {
  screen.length = 0;
  if (bytes == nullptr) return;
  std::size_t length = std::min(std::strlen(bytes), sizeof screen.bytes - 1);
  std::memcpy(screen.bytes, bytes, length);
  screen.length = static_cast<sig_atomic_t>(length);
}

// Leaves the picture and gives the terminal its own settings, keeping what
// is needed to take it again.
void HandBack() {
  if (picture_shown) WriteScreenBytes(leave_screen);
  if (in_key_mode) tcsetattr(terminal_fd, TCSANOW, &own_settings);
}

void TakeAgain() {
  if (in_key_mode) tcsetattr(terminal_fd, TCSANOW, &key_settings);
  if (picture_shown && handed_back) WriteScreenBytes(enter_screen);
  handed_back = 0;
  continued = 1;
}

void EndFromSignal(int signal_number) {
  RestoreTerminal();
  // The action the signal had before (usually the default), then the
  // signal again, delivered as this handler returns: the program ends as
  // the signal asks (a fault is reported by whoever handled it before).
  sigaction(signal_number, &previous_action[signal_number], nullptr);
  raise(signal_number);
}

void StopFromSignal(int) {
  const int saved_errno = errno;
  HandBack();
  handed_back = 1;
  // The default action stops the program here, unless its process group
  // is orphaned, when the system drops the stop; either way it goes on.
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  sigprocmask(SIG_BLOCK, &tstp, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  TakeAgain();
  errno = saved_errno;
}

void ContinueFromSignal(int) {
  const int saved_errno = errno;
  TakeAgain();
  errno = saved_errno;
}

// Installs handler for the signal unless the program was started with it
// ignored (as nohup does), which it keeps.
void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = handler;
  // A write under way goes on after a stop; a wait for keys (poll) still
  // wakes up, to draw the picture afresh.
  action.sa_flags = SA_RESTART;
  struct sigaction& previous = previous_action[signal_number];
  if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
  sigaction(signal_number, &action, nullptr);
}

void RestoreAtExit() { RestoreTerminal(); }

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(RestoreAtExit);
  for (int signal_number : kEndingSignals) Handle(signal_number, EndFromSignal);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX && signal_number <= kLargestSignal;
       ++signal_number)
    Handle(signal_number, EndFromSignal);
  Handle(SIGTSTP, StopFromSignal);
  Handle(SIGCONT, ContinueFromSignal);
}

}  // namespace

void EnterKeyMode(int fd) {
  if (tcgetattr(fd, &own_settings) != 0) return;
  key_settings = own_settings;
  // Keys one at a time without echo; ISIG stays so Ctrl+C and Ctrl+Z still
  // work, and Enter arrives as a carriage return.
  key_settings.c_lflag &= ~(ICANON | ECHO);
  key_settings.c_iflag &= ~ICRNL;
  key_settings.c_cc[VMIN] = 1;
  key_settings.c_cc[VTIME] = 0;
  terminal_fd = fd;
  InstallHandlers();
  in_key_mode = 1;
  tcsetattr(fd, TCSANOW, &key_settings);
}

void LeaveKeyMode() {
  if (!in_key_mode) return;
  in_key_mode = 0;
  tcsetattr(terminal_fd, TCSANOW, &own_settings);
}

void SetScreenBytes(const char* leave, const char* enter) {
  picture_shown = 0;
  Store(leave_screen, leave);
  Store(enter_screen, enter);
  if (leave == nullptr) return;
  InstallHandlers();
  picture_shown = 1;
}

bool TakeContinued() {
  if (!continued) return false;
  continued = 0;
  return true;
}

// Runs from signal handlers too.
void RestoreTerminal() {
  if (picture_shown) {
    picture_shown = 0;
    WriteScreenBytes(leave_screen);
  }
  if (in_key_mode) {
    in_key_mode = 0;
    tcsetattr(terminal_fd, TCSANOW, &own_settings);
  }
}

}  // namespace tessary::console
