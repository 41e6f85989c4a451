#include "interrupt.h"

#include <signal.h>

#include <atomic>

namespace tessary {
namespace {

// Exit statuses of runs ended by a signal follow the shell's convention.
constexpr int kSignalExitBase = 128;

std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

void RecordSignal(int signal_number) {
  int none = 0;
  received_signal.compare_exchange_strong(none, signal_number);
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

int InterruptSignal() { return received_signal.load(); }

void ThrowIfInterrupted() {
  if (InterruptSignal() != 0) throw Interrupted{};
}

int InterruptedExitStatus(int signal_number) { return kSignalExitBase + signal_number; }

}  // namespace tessary
