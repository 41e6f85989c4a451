/*
 * Formats a line with a bar, a percentage, a rate and a time left, and limits how often it is
 * written. Update compares the clock it was given with the start taken in the constructor and with
 * the last draw; only when both waits are over does it ask for the code count and write. Finish
 * erases the line on a terminal if one was drawn.
 */
#include "progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tessary {
namespace {

constexpr int kBarWidth = 30;
constexpr double kPercent = 100;
constexpr double kMega = 1e6;
constexpr std::string_view kClearLine = "\r\033[K";

std::string FormatRate(double codes_per_second) {
  char text[48];
  if (codes_per_second >= kMega) {
    std::snprintf(text, sizeof text, "%.1f M codes/s", codes_per_second / kMega);
  } else {
    std::snprintf(text, sizeof text, "%.0f codes/s", codes_per_second);
  }
  return text;
}

std::string FormatTimeLeft(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f s left", std::ceil(seconds));
  return text;
}

}  // namespace

std::string ProgressLine(double fraction, uint64_t codes, std::chrono::duration<double> elapsed) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // Truncates, so the bar is full only at 1: 0.99 * 30 = 29.7 gives 29 marks.
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line(1, '[');
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += ']';
  char percent[16];
  std::snprintf(percent, sizeof percent, " %3.0f%%", std::floor(fraction * kPercent));
  line += percent;
  const double seconds = elapsed.count();
  if (seconds > 0) line += "  " + FormatRate(static_cast<double>(codes) / seconds);
  // Takes the rest to run at the average pace so far: 0.25 done in 2 s leaves 2 * 0.75 / 0.25 = 6
  // s. At 0 there is no pace to divide by.
  if (fraction > 0) line += "  " + FormatTimeLeft(seconds * (1 - fraction) / fraction);
  return line;
}

ProgressBar::ProgressBar(int fd, bool terminal, std::function<uint64_t()> codes,
                         std::function<ProgressClock::time_point()> clock)
    : fd_(fd),
      terminal_(terminal),
      codes_(std::move(codes)),
      clock_(std::move(clock)),
      start_(clock_()) {}

void ProgressBar::Update(double fraction) {
  const ProgressClock::time_point now = clock_();
  if (now - start_ < kProgressDelay) return;
  // last_drawn_ means nothing until shown_ is set, so the first draw skips this test.
  if (shown_ && now - last_drawn_ < kRedrawInterval) return;
  last_drawn_ = now;
  shown_ = true;
  const std::string line = ProgressLine(fraction, codes_(), now - start_);
  Write(terminal_ ? std::string(kClearLine) + line : line + "\n");
}

void ProgressBar::Finish() {
  if (shown_ && terminal_) Write(std::string(kClearLine));
  shown_ = false;
}

void ProgressBar::Write(const std::string& text) {
  // A progress line that cannot be written is not worth failing the build.
  [[maybe_unused]] const ssize_t ignored = write(fd_, text.data(), text.size());
}

}  // namespace tessary
