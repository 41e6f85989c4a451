#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "key_decoder.h"
#include "terminal_state.h"
#include "tessary/console.h"
#include "tessary/console_control.h"
#include "tessary/scan_codes.h"

namespace tessary::console {
namespace {

// How long an Escape waits for the rest of a sequence before it counts as
// the Escape key itself. Terminals send a whole sequence at once.
constexpr int kEscapeWaitMs = 50;
// While a window is open, standard input is looked at this often.
constexpr int kSourceSliceMs = 10;
// How long a window is waited for at a time once standard input has ended.
constexpr int kWindowOnlySliceMs = 100;

// --- The key stream on standard input (or what UseInput chose). ---
struct InputStream {
  bool chosen = false;
  int fd = -1;
  bool is_terminal = false;
  bool ended = true;
  KeyDecoder decoder;
};

InputStream input;
std::deque<int> queue;

struct AttachedSource {
  KeySource* source;
  bool live;
};
std::vector<AttachedSource> sources;

void OpenStream(int fd) {
  LeaveKeyMode();
  input = InputStream{};
  input.chosen = true;
  input.fd = fd;
  input.ended = fd < 0;
  if (fd >= 0 && isatty(fd)) {
    input.is_terminal = true;
    EnterKeyMode(fd);
  }
}

void Start() {
  if (!input.chosen) OpenStream(STDIN_FILENO);
}

void Enqueue(const std::vector<int>& keys) { queue.insert(queue.end(), keys.begin(), keys.end()); }

// Reads what the stream has within timeout_ms (-1: wait as long as it
// takes). Returns true when bytes came.
bool ReadStream(int timeout_ms) {
  if (input.ended) return false;
  struct pollfd pfd = {input.fd, POLLIN, 0};
  int ready = poll(&pfd, 1, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return false;
  unsigned char bytes[256];
  ssize_t count = ready < 0 ? -1 : read(input.fd, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (count <= 0) {
    input.ended = true;
    std::vector<int> keys;
    input.decoder.Expire(keys);
    Enqueue(keys);
    return false;
  }
  std::vector<int> keys;
  for (ssize_t k = 0; k < count; ++k) {
    if (input.is_terminal)
      input.decoder.Feed(bytes[k], keys);
    else
      keys.push_back(bytes[k]);
  }
  Enqueue(keys);
  return true;
}

// Gathers every key that has arrived anywhere, without waiting longer than
// it takes to tell a lone Escape from the start of a sequence.
void Collect() {
  while (ReadStream(0)) {
  }
  while (input.decoder.Pending() && !input.ended) {
    if (!ReadStream(kEscapeWaitMs)) {
      std::vector<int> keys;
      input.decoder.Expire(keys);
      Enqueue(keys);
    }
  }
  for (AttachedSource& attached : sources) {
    if (!attached.live) continue;
    std::vector<int> keys;
    attached.source->Poll(keys);
    Enqueue(keys);
  }
}

bool AnySourceLive() {
  return std::any_of(sources.begin(), sources.end(),
                     [](const AttachedSource& a) { return a.live; });
}

// Waits a while for keys. Returns false when nothing could ever deliver one.
bool WaitForKeys() {
  if (!AnySourceLive()) {
    if (input.ended) return false;
    ReadStream(-1);
    return true;
  }
  for (AttachedSource& attached : sources) {
    if (!attached.live) continue;
    std::vector<int> keys;
    int slice = input.ended ? kWindowOnlySliceMs : kSourceSliceMs;
    attached.live = attached.source->Wait(keys, slice);
    Enqueue(keys);
  }
  return true;
}

}  // namespace

void AttachKeySource(KeySource* source) { sources.push_back({source, true}); }

void DetachKeySource(KeySource* source) {
  std::erase_if(sources, [source](const AttachedSource& a) { return a.source == source; });
}

void UseInput(int fd) {
  queue.clear();
  OpenStream(fd);
}

}  // namespace tessary::console

using namespace tessary::console;

int kbhit() {
  Start();
  Collect();
  return queue.empty() ? 0 : 1;
}

int getch() {
  Start();
  for (;;) {
    Collect();
    if (!queue.empty()) {
      int key = queue.front();
      queue.pop_front();
      return key;
    }
    std::fflush(stdout);  // what was written shows before the wait
    const bool redraw = TakeContinued();
    for (AttachedSource& attached : sources) {
      if (redraw) attached.source->Redraw();
      attached.source->BeforeWait();
    }
    if (!WaitForKeys()) return tessary::key_code::kEscape;
  }
}
