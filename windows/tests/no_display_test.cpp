// The real TessaryW where nothing can show its windows: no display, a
// display that no server answers, or a video driver that shows nothing.
// It must end at once with one line on standard error and status 1, and run
// without a display only when the headless backend is asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "program_process.h"
#include "tessary/windowing_headless.h"

namespace tessary {
namespace {

using tessary::test_support::EnvironmentChange;
using tessary::test_support::ProgramProcess;

// Far longer than a refusal takes; a program that stays invisible would
// run on forever.
constexpr std::chrono::seconds kEndLimit{30};
constexpr int kFirstUnusedDisplayCandidate = 990;

bool Exists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0;
}

// A display name that no X server on this machine answers: neither its
// socket nor its lock file exists.
std::string DisplayWithoutServer() {
  for (int number = kFirstUnusedDisplayCandidate;; ++number) {
    const std::string n = std::to_string(number);
    if (!Exists("/tmp/.X11-unix/X" + n) && !Exists("/tmp/.X" + n + "-lock")) return ":" + n;
  }
}

struct DisplayCase {
  const char* name;
  std::vector<EnvironmentChange> environment;  // beyond no display and no backend chosen
  int status;
  const char* error_line;  // the whole of standard error, or null for no refusal
};

class NoDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplay, EndsWithOneClearLineOrRunsHeadlessWhenAsked) {
  std::vector<EnvironmentChange> environment = {{"DISPLAY", std::nullopt},
                                                {"WAYLAND_DISPLAY", std::nullopt},
                                                {"TESSARY_WINDOWING", std::nullopt},
                                                {"SDL_VIDEODRIVER", std::nullopt}};
  for (const EnvironmentChange& change : GetParam().environment) environment.push_back(change);
  ProgramProcess program(TESSARYW_PATH, environment);

  const auto status = program.WaitForEnd(kEndLimit);
  ASSERT_TRUE(status.has_value()) << "still running after " << kEndLimit.count()
                                  << " s: the program runs where nobody sees it";
  EXPECT_EQ(*status, GetParam().status);
  const std::string& errors = program.ErrorOutput();
  if (GetParam().error_line) {
    EXPECT_EQ(errors, GetParam().error_line);
  } else {
    EXPECT_EQ(errors.find("no display"), std::string::npos) << errors;
  }
}

const std::string kAdvice = "; TESSARY_WINDOWING=headless runs without one\n";
const std::string kNoServer = DisplayWithoutServer();
const std::string kNotSetLine = "windowing: no display available (DISPLAY is not set)" + kAdvice;
const std::string kNoServerLine =
    "windowing: no display available (cannot open DISPLAY \"" + kNoServer + "\")" + kAdvice;
const std::string kDummyLine =
    "windowing: no display available (SDL_VIDEODRIVER=dummy shows no windows)" + kAdvice;
const std::string kOffscreenLine =
    "windowing: no display available (SDL_VIDEODRIVER=offscreen shows no windows)" + kAdvice;

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(
        DisplayCase{"DisplayNotSet", {}, 1, kNotSetLine.c_str()},
        DisplayCase{"DisplayNamesNoServer", {{"DISPLAY", kNoServer}}, 1, kNoServerLine.c_str()},
        DisplayCase{"DummyDriverAsked", {{"SDL_VIDEODRIVER", "dummy"}}, 1, kDummyLine.c_str()},
        DisplayCase{"OffscreenDriverAskedWithADisplayNamed",
                    {{"SDL_VIDEODRIVER", "offscreen"}, {"DISPLAY", kNoServer}},
                    1,
                    kOffscreenLine.c_str()},
        // Headless without a script: the build runs and the first wait for
        // input ends the run.
        DisplayCase{"HeadlessAsked",
                    {{"TESSARY_WINDOWING", "headless"}},
                    headless::kScriptExhaustedExitCode,
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
