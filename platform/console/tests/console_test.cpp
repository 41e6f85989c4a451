/*
 * Checks what getch and kbhit answer when their input is a pipe, a scripted key source, a
 * pseudo-terminal or nothing at all. UseInput sets the input for the whole process, so both
 * fixtures point it at their own descriptor in SetUp and set it back to -1 in TearDown. Tests type
 * first and read afterwards on the same thread, so the bytes a getch needs must already be
 * written.
 */
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pseudo_terminal.h"
#include "tessary/console.h"
#include "tessary/console_control.h"
#include "tessary/scan_codes.h"

namespace tessary::console {
namespace {

using namespace tessary::scan_code;
constexpr int kExt = tessary::key_code::kExtendedPrefix;
constexpr int kEsc = tessary::key_code::kEscape;
constexpr int kEnter = tessary::key_code::kEnter;
constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 24;

// Standard input replaced by a pipe whose bytes the test writes.
class PipeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    UseInput(fds_[0]);
  }
  void TearDown() override {
    // Detaches before closing, so the input does not go on naming a descriptor number that the
    // next pipe may get.
    UseInput(-1);
    CloseWriter();
    close(fds_[0]);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Can run twice, in a test and again in TearDown; the -1 keeps the second call from closing a
  // descriptor that has since taken the same number.
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(PipeInput, BytesAreTheKeysWithoutDecoding) {
  // The length is explicit because a plain literal would end at the 0 byte.
  Type(std::string("a\x1b[A\0H", 6));
  std::vector<int> keys;
  for (int k = 0; k < 6; ++k) keys.push_back(getch());
  EXPECT_EQ(keys, (std::vector<int>{'a', kEsc, '[', 'A', 0, 'H'}));
}

TEST_F(PipeInput, KbhitTellsWithoutReading) {
  EXPECT_EQ(kbhit(), 0);
  Type("x");
  EXPECT_NE(kbhit(), 0);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 'x');
  EXPECT_EQ(kbhit(), 0);
}

TEST_F(PipeInput, EndOfInputAnswersEscape) {
  Type("q");
  CloseWriter();
  EXPECT_EQ(getch(), 'q');
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), kEsc);
  // Asked again because the end of input must be a lasting answer, not a single Escape.
  EXPECT_EQ(getch(), kEsc);
}

// A source that hands out one batch of keys per wait, like a window whose
// user types while the program is busy.
class ScriptedSource : public KeySource {
 public:
  explicit ScriptedSource(std::vector<std::vector<int>> batches) : batches_(std::move(batches)) {}
  void BeforeWait() override { ++waits_; }
  void Redraw() override {}
  void Poll(std::vector<int>&) override {}
  // Returns at once with one batch, or false when none is left.
  bool Wait(std::vector<int>& keys, int) override {
    if (next_ == batches_.size()) return false;
    keys.insert(keys.end(), batches_[next_].begin(), batches_[next_].end());
    ++next_;
    return true;
  }
  int waits_ = 0;

 private:
  std::vector<std::vector<int>> batches_;
  std::size_t next_ = 0;
};

// The first getch waits and receives 0 and 72 together, so the second is served from the queue and
// waits_ stays 1. The typed 'k' is then expected before the source's next batch, 's'.
TEST_F(PipeInput, SourceAndStreamShareOneQueue) {
  ScriptedSource window({{kExt, kUp}, {'s'}});
  AttachKeySource(&window);
  EXPECT_EQ(kbhit(), 0) << "a source's keys arrive only while waiting";
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(window.waits_, 1) << "the screen is brought up to date first";
  Type("k");
  EXPECT_EQ(getch(), 'k');
  EXPECT_EQ(getch(), 's');
  CloseWriter();
  EXPECT_EQ(getch(), kEsc) << "window and stream both exhausted";
  DetachKeySource(&window);
}

TEST(NoInput, GetchAnswersEscapeAtOnce) {
  UseInput(-1);
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), kEsc);
}

bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// A pseudo-terminal stands in for the user's terminal.
class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before UseInput changes the mode, since RestoreGivesBackTheSettingsExactly
    // compares against it.
    before_ = terminal_.Settings();
    UseInput(terminal_.Terminal());
  }
  void TearDown() override { UseInput(-1); }
  void Type(const std::string& bytes) { terminal_.Type(bytes); }
  test_support::PseudoTerminal terminal_{kTerminalColumns, kTerminalRows};
  termios before_{};
};

TEST_F(TerminalInput, KeysModeWithoutEchoWhileRunning) {
  const termios now = terminal_.Settings();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(now.c_lflag & ISIG, 0u) << "Ctrl+C must still end the program";
}

TEST_F(TerminalInput, SequencesDecodedAndLoneEscapeRecognised) {
  // The last Escape has nothing after it, so getch must stop waiting for a sequence and report the
  // key itself.
  Type("\x1b[Bs\r\x1b");
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 80);
  EXPECT_EQ(getch(), 's');
  EXPECT_EQ(getch(), kEnter);
  EXPECT_EQ(getch(), kEsc);
}

TEST_F(TerminalInput, RestoreGivesBackTheSettingsExactly) {
  RestoreTerminal();
  EXPECT_TRUE(SameTermios(before_, terminal_.Settings()));
}

}  // namespace
}  // namespace tessary::console
