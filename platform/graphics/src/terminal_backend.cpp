// The terminal driver: the alternate screen in braille characters.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "backend.h"
#include "braille_painter.h"
#include "palette.h"
#include "tessary/console_control.h"

namespace tessary::graphics {
namespace {

constexpr const char* kClearScreen = "\x1b[2J";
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
    ChooseMode();
    painter_.emplace(columns_, rows_);
    tessary::console::SetScreenBytes(kLeaveScreen, kEnterScreen);
    WriteAll(kEnterScreen);
    return true;
  }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int MaxColor() const override { return kMonochromeMaxColor; }
  void Present(const FrameBuffer& screen) override { WriteAll(painter_->Update(screen)); }
  void Invalidate() override {
    painter_.emplace(columns_, rows_);  // every cell blank, as the cleared screen
    WriteAll(kClearScreen);
  }
  // Keys come from the terminal itself, which the console reads.
  void PollKeys(std::vector<int>&) override {}
  bool WaitKeys(std::vector<int>&, int) override { return false; }
  void Close() override {
    tessary::console::SetScreenBytes(nullptr, nullptr);
    WriteAll(kLeaveScreen);
  }

 private:
  // One braille dot per pixel, and a dot is about square (a character cell
  // is about twice as tall as wide, and holds 2 x 4 dots). The screen is
  // the largest part of the terminal, from its top-left corner, that is
  // three halves as wide as high: a program that draws in two thirds of the
  // width, as graphics programs for 4:3 screens do, then draws with as many
  // pixels per unit across as down.
  static constexpr int kAcross = 3, kDown = 2;  // the screen's proportion
  void ChooseMode() {
    const int dots_across = columns_ * BraillePainter::kCellWidth;
    const int dots_down = rows_ * BraillePainter::kCellHeight;
    width_ = std::min(dots_across, dots_down * kAcross / kDown);
    height_ = std::min(dots_down, width_ * kDown / kAcross);
  }

  int columns_ = 0, rows_ = 0;
  int width_ = 0, height_ = 0;
  std::optional<BraillePainter> painter_;
};

}  // namespace

std::unique_ptr<Backend> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace tessary::graphics
