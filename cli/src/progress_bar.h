// A one-line progress bar on standard error for long builds: the fraction
// done, the codes per second and the time left. It appears only once the
// build has run for kProgressDelay, is redrawn at most once every
// kRedrawInterval, and is cleared at the end.
#ifndef TESSARY_CLI_PROGRESS_BAR_H_
#define TESSARY_CLI_PROGRESS_BAR_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tessary {

using ProgressClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kProgressDelay{500};
inline constexpr std::chrono::milliseconds kRedrawInterval{100};

// The text of the bar for `fraction` done, `codes` written in `elapsed`.
std::string ProgressLine(double fraction, uint64_t codes, std::chrono::duration<double> elapsed);

class ProgressBar {
 public:
  // Draws on `fd`; on a terminal it redraws one line in place, elsewhere it
  // writes one line per redraw. `codes` reports the codes written so far;
  // `clock` tells the time.
  ProgressBar(int fd, bool terminal, std::function<uint64_t()> codes,
              std::function<ProgressClock::time_point()> clock = ProgressClock::now);

  // Called with the fraction done, from any one thread at a time.
  void Update(double fraction);

  // Removes the bar from a terminal. Idempotent.
  void Finish();

 private:
  void Write(const std::string& text);

  int fd_;
  bool terminal_;
  std::function<uint64_t()> codes_;
  std::function<ProgressClock::time_point()> clock_;
  ProgressClock::time_point start_;
  ProgressClock::time_point last_drawn_;
  bool shown_ = false;
};

}  // namespace tessary

#endif  // TESSARY_CLI_PROGRESS_BAR_H_
