// The build hook of tessaryd: progress line and Escape.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tessary/console_control.h"
#include "tessary/demo_outline.h"
#include "tessaryd.h"

namespace {

// Puts a pipe in place of the keyboard, so bytes a test writes to one end come back as keys when
// dos_yieldfunc looks for them, while the progress text is captured from standard output. A pipe
// is not a terminal, so each byte is a key code as it stands and an Escape is not held back to see
// whether a sequence follows. Each test gets a new pipe and an empty key queue.
class BuildHook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    tessary::console::UseInput(fds_[0]);
  }
  void TearDown() override {
    // Before the closes, so the console never polls a closed descriptor; this also drops keys a
    // test left unread.
    tessary::console::UseInput(-1);
    close(fds_[0]);
    close(fds_[1]);
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int fds_[2];
};

struct ProgressCase {
  int16_t pct;
  const char* text;
};

TEST_F(BuildHook, ProgressLineRightAligned) {
  const ProgressCase cases[] = {{0, "\r  0% Complete"},
                                {7, "\r  7% Complete"},
                                {42, "\r 42% Complete"},
                                {100, "\r100% Complete"}};
  for (const ProgressCase& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(dos_yieldfunc(c.pct), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
}

struct KeyCase {
  const char* name;
  std::string typed;
  // 1 asks for an abort, 0 lets the build go on. The closing 0 shows that no key is left over for
  // the next case, which shares the pipe.
  std::vector<int16_t> answers;  // of successive calls
};

TEST_F(BuildHook, EscapeAbortsOtherKeysAreSwallowed) {
  // Each call takes one code at most: "a\x1b" answers 0 for the letter, 1 for the Escape, then 0.
  // The explicit length 2 keeps the leading NUL in the string.
  const KeyCase cases[] = {
      {"escape", "\x1b", {1, 0}},
      {"letter", "a", {0, 0}},
      {"extended key takes two calls", std::string("\0H", 2), {0, 0, 0}},
      {"escape after a letter", "a\x1b", {0, 1, 0}},
  };
  for (const KeyCase& c : cases) {
    Type(c.typed);
    testing::internal::CaptureStdout();
    std::vector<int16_t> answers;
    for (std::size_t k = 0; k < c.answers.size(); ++k) answers.push_back(dos_yieldfunc(50));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(answers, c.answers) << c.name;
  }
}

TEST_F(BuildHook, DemoBuildShowsEveryRowAndEndsAt100) {
  Point plist[demo_outline_length];
  std::copy(demo_outline, demo_outline + demo_outline_length, plist);
  PointListHeader phdr{demo_outline_length, demo_outline_ndiv, plist};
  // Set before the region is constructed, because the constructor runs the whole build.
  SetRegionYieldFunc(dos_yieldfunc);
  testing::internal::CaptureStdout();
  RegionDisplay reg(phdr);
  std::string out = testing::internal::GetCapturedStdout();
  // Each call of the hook writes one carriage return, so this counts the calls.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 119);
  EXPECT_TRUE(out.ends_with("\r100% Complete"));
  EXPECT_EQ(reg.NumQC(), 482);
}

TEST_F(BuildHook, EscapeDuringTheBuildAbortsIt) {
  Point plist[demo_outline_length];
  std::copy(demo_outline, demo_outline + demo_outline_length, plist);
  PointListHeader phdr{demo_outline_length, demo_outline_ndiv, plist};
  SetRegionYieldFunc(dos_yieldfunc);
  // Typed ahead, since the test gets no turn while the constructor runs.
  Type("\x1b");
  testing::internal::CaptureStdout();
  RegionDisplay reg(phdr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\r  0% Complete") << "the first call reads the Escape";
  EXPECT_EQ(reg.NumQC(), 0);
}

}  // namespace
