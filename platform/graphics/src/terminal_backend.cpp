// The terminal driver: the alternate screen in braille characters.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "backend.h"
#include "braille_painter.h"
#include "palette.h"
#include "tessary/console_control.h"

namespace tessary::graphics {
namespace {

constexpr const char* kEnterScreen = "\x1b[?1049h\x1b[?25l\x1b[2J";
// Leaves the alternate screen and shows the cursor again; also used when the
// program ends while the screen is on.
constexpr const char* kLeaveScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

void WriteAll(const std::string& bytes) {
  std::fflush(stdout);  // keep the order of what the program printed
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

class TerminalBackend : public Backend {
 public:
  bool Open(std::string& why) override {
    if (!isatty(STDOUT_FILENO)) {
      why = "standard output is not a terminal";
      return false;
    }
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
      why = "the terminal does not tell its size";
      return false;
    }
    columns_ = size.ws_col;
    rows_ = size.ws_row;
    painter_.emplace(columns_, rows_);
    tessary::console::SetScreenRestore(kLeaveScreen);
    WriteAll(kEnterScreen);
    return true;
  }
  int Width() const override { return columns_ * BraillePainter::kCellWidth; }
  int Height() const override { return rows_ * BraillePainter::kCellHeight; }
  int MaxColor() const override { return kMonochromeMaxColor; }
  void Present(const FrameBuffer& screen) override { WriteAll(painter_->Update(screen)); }
  // Keys come from the terminal itself, which the console reads.
  void PollKeys(std::vector<int>&) override {}
  bool WaitKeys(std::vector<int>&, int) override { return false; }
  void Close() override {
    tessary::console::SetScreenRestore(nullptr);
    WriteAll(kLeaveScreen);
  }

 private:
  int columns_ = 0, rows_ = 0;
  std::optional<BraillePainter> painter_;
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace tessary::graphics
