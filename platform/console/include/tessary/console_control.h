#ifndef TESSARY_CONSOLE_CONSOLE_CONTROL_H_
#define TESSARY_CONSOLE_CONSOLE_CONTROL_H_
// The parts of the console that other platform layers and tests use.
#include <vector>

namespace tessary::console {

// Something besides standard input that delivers keys, such as a graphics
// window. Codes use the getch form (extended keys as 0 and a scan code).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Called before the program waits for a key: bring the screen up to date.
  virtual void BeforeWait() = 0;
  // The program was stopped and has continued: what the source shows may
  // be gone, so the next BeforeWait shows all of it afresh.
  virtual void Redraw() = 0;
  // Appends keys that have arrived, without waiting.
  virtual void Poll(std::vector<int>& keys) = 0;
  // Waits up to timeout_ms for keys and appends them. Returns false once the
  // source can deliver no key any more.
  virtual bool Wait(std::vector<int>& keys, int timeout_ms) = 0;
};

void AttachKeySource(KeySource* source);
void DetachKeySource(KeySource* source);

// Reads keys from fd instead of standard input; -1 reads no stream at all.
// Drops queued keys. For tests.
void UseInput(int fd);

// Bytes written to standard output to leave a full-screen picture, such as
// an alternate screen, and to enter it again. They leave it when the
// program ends in any way (normal end, exit, any signal that ends it) and
// while it is stopped (Ctrl+Z), and enter it when it continues. nullptr
// clears them. At most 63 bytes each.
void SetScreenBytes(const char* leave, const char* enter);

// Leaves the picture and puts the terminal back as it was found, for good.
// Safe to call more than once, and from a signal handler.
void RestoreTerminal();

}  // namespace tessary::console

#endif  // TESSARY_CONSOLE_CONSOLE_CONTROL_H_
