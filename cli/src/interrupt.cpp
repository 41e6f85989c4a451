#include "interrupt.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tessary {
namespace {

// Exit statuses of runs ended by a signal follow the shell's convention.
constexpr int kSignalExitBase = 128;
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

// The thread whose blocking calls a signal must end, and the signals passed
// on to it that it has not yet taken.
pthread_t main_thread;
std::atomic<int> passed_on{0};

// The file that a forced exit removes, kept where the handler can read it
// without allocating; set only while no signal can use it half written.
constexpr std::size_t kPathRoom = 4096;
char file_to_remove[kPathRoom];
std::atomic<bool> has_file_to_remove{false};

// The first signal is recorded for the program to stop at its next chance;
// a second one ends the program at once, as a user who presses Ctrl+C again
// asks, removing the unfinished output file first.
void RecordSignal(int signal_number) {
  int none = 0;
  if (received_signal.compare_exchange_strong(none, signal_number)) return;
  if (has_file_to_remove.load()) unlink(file_to_remove);
  _exit(kSignalExitBase + received_signal.load());
}

// A signal on another thread is recorded there and sent on to the main
// thread, whose handler then only lets its blocked call end. The handlers
// block each other's signals, so the main thread's never runs twice at once.
void OnSignal(int signal_number) {
  const int saved_errno = errno;  // for the code the signal interrupted
  if (!pthread_equal(pthread_self(), main_thread)) {
    RecordSignal(signal_number);
    passed_on.fetch_add(1);
    pthread_kill(main_thread, signal_number);
  } else if (passed_on.load() > 0) {
    passed_on.fetch_sub(1);
  } else {
    RecordSignal(signal_number);
  }
  errno = saved_errno;
}

}  // namespace

void InstallInterruptHandlers() {
  main_thread = pthread_self();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kHandledSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_flags = 0;  // no SA_RESTART: blocked reads and writes return EINTR
  for (const int signal_number : kHandledSignals) sigaction(signal_number, &action, nullptr);
}

void SetFileToRemoveOnForcedExit(const std::string& path) {
  has_file_to_remove.store(false);
  if (path.empty() || path.size() >= kPathRoom) return;
  std::memcpy(file_to_remove, path.c_str(), path.size() + 1);
  has_file_to_remove.store(true);
}

int InterruptSignal() { return received_signal.load(); }

void ThrowIfInterrupted() {
  if (InterruptSignal() != 0) throw Interrupted{};
}

int OpenUnlessInterrupted(const std::string& path, int flags) {
  for (;;) {
    const int fd = open(path.c_str(), flags);
    if (fd >= 0 || errno != EINTR) return fd;
    ThrowIfInterrupted();
  }
}

int InterruptedExitStatus(int signal_number) { return kSignalExitBase + signal_number; }

}  // namespace tessary
