#include "interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tessary {
namespace {

// Exit statuses of runs ended by a signal follow the shell's convention.
constexpr int kSignalExitBase = 128;

std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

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

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: blocked reads and writes return EINTR
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    sigaction(signal_number, &action, nullptr);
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

int InterruptedExitStatus(int signal_number) { return kSignalExitBase + signal_number; }

}  // namespace tessary
