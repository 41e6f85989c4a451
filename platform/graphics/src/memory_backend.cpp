// The memory driver: no display; keys come from a script the tests set.
#include <deque>

#include "backend.h"
#include "tessary/graphics_control.h"

namespace tessary::graphics {
namespace {

struct KeyScript {
  std::deque<std::vector<int>> batches;
  std::function<void()> on_wait;
};

// One script shared by the test calls and all memory drivers, so keys can be set before initgraph
// creates a driver, and unused batches carry over to the next one.
KeyScript& Script() {
  static KeyScript script;
  return script;
}

class MemoryBackend : public Backend {
 public:
  explicit MemoryBackend(const MemoryMode& mode) : mode_(mode) {}
  bool Open(std::string&) override { return true; }
  int Width() const override { return mode_.width; }
  int Height() const override { return mode_.height; }
  int MaxColor() const override { return mode_.max_color; }
  void Present(const FrameBuffer&) override {}
  void Invalidate() override {}
  // Polling leaves the script alone; batches are used up only by WaitKeys.
  void PollKeys(std::vector<int>&) override {}
  bool WaitKeys(std::vector<int>& keys, int) override {
    KeyScript& script = Script();
    // The hook runs before the queue is looked at, so it may call ScriptKeys to supply the batch
    // for this same wait.
    if (script.on_wait) script.on_wait();
    if (script.batches.empty()) return false;
    keys.insert(keys.end(), script.batches.front().begin(), script.batches.front().end());
    script.batches.pop_front();
    return true;
  }
  void Close() override {}

 private:
  MemoryMode mode_;
};

}  // namespace

std::unique_ptr<Backend> MakeMemoryBackend(const MemoryMode& mode) {
  return std::make_unique<MemoryBackend>(mode);
}

// Replaces any batches still queued instead of adding to them.
void ScriptKeys(std::vector<std::vector<int>> batches) {
  Script().batches.assign(batches.begin(), batches.end());
}

void OnKeyWait(std::function<void()> hook) { Script().on_wait = std::move(hook); }

}  // namespace tessary::graphics
