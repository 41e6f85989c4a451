/*
 * Holds both ends of a pseudo-terminal, -1 marking an end that is closed or given away. After a
 * fork the child takes the terminal's end with BecomeChildsTerminal; Type, ReadSome and
 * ReadAvailable all go through the controlling end.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <utmp.h>

#include <cstdlib>

namespace tessary::test_support {

namespace {
constexpr std::size_t kReadChunk = 8192;
}  // namespace

PseudoTerminal::PseudoTerminal(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0) std::abort();
}

PseudoTerminal::~PseudoTerminal() {
  CloseTerminal();
  close(controller_);
}

bool PseudoTerminal::BecomeChildsTerminal() {
  // A copy left open in the child would keep the terminal from hanging up when the test closes its
  // own.
  close(controller_);
  controller_ = -1;
  const bool done = login_tty(terminal_) == 0;
  terminal_ = -1;  // login_tty has moved it onto the standard streams
  return done;
}

void PseudoTerminal::CloseTerminal() {
  if (terminal_ >= 0) close(terminal_);
  terminal_ = -1;
}

termios PseudoTerminal::Settings() const {
  termios settings{};
  // On Linux both ends give the same settings, so the controlling one serves once the other is
  // closed.
  if (tcgetattr(terminal_ >= 0 ? terminal_ : controller_, &settings) != 0) std::abort();
  return settings;
}

void PseudoTerminal::Type(std::string_view bytes) {
  if (write(controller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
}

bool PseudoTerminal::ReadSome(std::string& into, int timeout_ms) {
  pollfd ready = {controller_, POLLIN, 0};
  if (poll(&ready, 1, timeout_ms) <= 0) return false;
  char buffer[kReadChunk];
  const ssize_t n = read(controller_, buffer, sizeof buffer);
  // On Linux the read fails with EIO once no copy of the terminal's end is open.
  if (n <= 0) return false;
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void PseudoTerminal::ReadAvailable(std::string& into) {
  // A read that finds nothing first moves along what the other side has
  // written, so an empty non-blocking read means all of it is here.
  const int flags = fcntl(controller_, F_GETFL);
  fcntl(controller_, F_SETFL, flags | O_NONBLOCK);
  char buffer[kReadChunk];
  ssize_t n;
  while ((n = read(controller_, buffer, sizeof buffer)) > 0)
    into.append(buffer, static_cast<std::size_t>(n));
  // The flags belong to the open file, not to this call: left non-blocking, later reads and writes
  // would be too.
  fcntl(controller_, F_SETFL, flags);
}

}  // namespace tessary::test_support
