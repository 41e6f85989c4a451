/*
 * Tests the BGI-style calls from start to restore, mostly on the memory driver, whose pixels can
 * be read back without a display. The driver choice, key script, wait callback and graphics state
 * are shared by the whole process, so each test has to leave them fit for the next. MemoryGraphics
 * does this in SetUp and TearDown; the GraphicsStart tests call restorecrtmode themselves after a
 * successful start. Errors are read with graphresult, which also resets them, so a code needed
 * twice is kept in a variable.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessary/console.h"
#include "tessary/console_control.h"
#include "tessary/graphics.h"
#include "tessary/graphics_control.h"
#include "tessary/scan_codes.h"

namespace tessary::graphics {
namespace {

using namespace tessary::scan_code;
constexpr int kExt = tessary::key_code::kExtendedPrefix;
constexpr int kEsc = tessary::key_code::kEscape;
// 536,870,912 bytes, against 1,073,676,289 for one byte a pixel.
constexpr rlim_t kSmallAddressSpace = rlim_t{512} << 20;  // far less than 32767 x 32767 bytes

class MemoryGraphics : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without input, getch answers Escape once the script is used up, so a test that reads too
    // many keys does not hang.
    tessary::console::UseInput(-1);
    UseMemoryDriver(64, 48, 15);
    // Neither value is a valid result, so the checks below prove that initgraph wrote both.
    int driver = DETECT, mode = -1;
    initgraph(&driver, &mode, "");
    ASSERT_EQ(graphresult(), grOk);
    EXPECT_EQ(driver, MEMORY_DRIVER);
    EXPECT_EQ(mode, 0);
  }
  // restorecrtmode prints a new line when graphics is still on; capturing keeps it out of the test
  // report. The callback must be dropped because the tests' lambdas refer to local variables that
  // are gone by now.
  void TearDown() override {
    testing::internal::CaptureStdout();
    restorecrtmode();
    testing::internal::GetCapturedStdout();
    ScriptKeys({});
    OnKeyWait(nullptr);
  }
};

TEST_F(MemoryGraphics, ModeAsChosen) {
  EXPECT_EQ(getmaxx(), 63);
  EXPECT_EQ(getmaxy(), 47);
  EXPECT_EQ(getmaxcolor(), 15);
}

TEST_F(MemoryGraphics, StartsClearedDrawingInTheLargestColour) {
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(Pixel(x, y), 0);
  line(0, 0, 3, 0);
  bar(0, 2, 1, 3);
  EXPECT_EQ(Pixel(3, 0), 15);
  EXPECT_EQ(Pixel(1, 3), 15);
}

TEST_F(MemoryGraphics, ColourAndFillStyles) {
  setcolor(4);
  rectangle(10, 10, 20, 20);
  EXPECT_EQ(Pixel(10, 15), 4);
  EXPECT_EQ(Pixel(15, 15), 0) << "an outline only";
  setfillstyle(SOLID_FILL, 2);
  bar(10, 10, 20, 20);
  EXPECT_EQ(Pixel(15, 15), 2);
  EXPECT_EQ(Pixel(10, 10), 2) << "a bar has no outline of its own";
  setfillstyle(EMPTY_FILL, 2);
  bar(12, 12, 18, 18);
  EXPECT_EQ(Pixel(15, 15), 0) << "the empty fill paints the background";
  EXPECT_EQ(Pixel(11, 11), 2);
}

TEST_F(MemoryGraphics, WriteModeAppliesToLinesAndOutlinesNotBars) {
  setcolor(15);
  setfillstyle(SOLID_FILL, 15);
  bar(0, 0, 9, 9);
  setwritemode(XOR_PUT);
  line(0, 5, 9, 5);
  rectangle(2, 2, 7, 7);
  EXPECT_EQ(Pixel(3, 5), 0);
  EXPECT_EQ(Pixel(2, 3), 0);
  // Pixel (2, 5) is on the rectangle's left side and on the line: 15 ^ 15 ^ 15 = 15.
  EXPECT_EQ(Pixel(2, 5), 15) << "line and outline cross: inverted twice";
  bar(0, 0, 1, 1);
  EXPECT_EQ(Pixel(0, 0), 15) << "bar copies even in exclusive-or mode";
  setwritemode(COPY_PUT);
  line(0, 5, 9, 5);
  EXPECT_EQ(Pixel(3, 5), 15);
}

// A batch arrives only when getch finds no key left, so kbhit reports none before the first wait
// and between batches. An extended key takes two reads, the prefix 0 and then the scan code.
TEST_F(MemoryGraphics, ScriptedKeysArriveOneBatchPerWait) {
  ScriptKeys({{'a', 'b'}, {kExt, kUp}});
  int waits = 0;
  OnKeyWait([&waits] { ++waits; });
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), 'a');
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 'b');
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  // Checked before the last getch, which runs with the script already empty.
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(getch(), kEsc) << "script and input both used up";
}

TEST_F(MemoryGraphics, ScreenReadableAtEachWait) {
  ScriptKeys({{'x'}});
  int seen = -1;
  // Runs inside getch, before the key is handed over, so it sees what the user would see while the
  // program waits.
  OnKeyWait([&seen] { seen = Pixel(5, 5); });
  setcolor(9);
  line(5, 5, 5, 5);
  getch();
  EXPECT_EQ(seen, 9);
}

TEST_F(MemoryGraphics, RestoreStartsANewLineAndKeepsTheLastScreen) {
  setcolor(3);
  line(1, 1, 1, 1);
  testing::internal::CaptureStdout();
  restorecrtmode();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
  EXPECT_EQ(Pixel(1, 1), 3);
  testing::internal::CaptureStdout();
  restorecrtmode();
  // The second call finds graphics already off. TearDown relies on this when it calls
  // restorecrtmode once more.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "only once";
}

TEST(GraphicsStart, DriverDirectoryMustExist) {
  UseMemoryDriver(64, 48, 15);
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "/no/such/tessary/dir");
  int error = graphresult();
  EXPECT_EQ(error, grNoDriverDir);
  // The message still names the directory although graphresult has already reset the code.
  EXPECT_NE(std::string(grapherrormsg(error)).find("\"/no/such/tessary/dir\" does not exist"),
            std::string::npos);
  EXPECT_EQ(graphresult(), grOk) << "reading the result resets it";
  // A path that exists but is a regular file: the same code as a missing directory, told apart by
  // the message only.
  initgraph(&driver, &mode, "/etc/passwd");
  error = graphresult();
  EXPECT_EQ(error, grNoDriverDir);
  EXPECT_NE(std::string(grapherrormsg(error)).find("is not a directory"), std::string::npos);
  initgraph(&driver, &mode, "/tmp");
  EXPECT_EQ(graphresult(), grOk);
  restorecrtmode();
}

#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer needs far more address space
// A screen the memory cannot hold is an error, not a crash. In a child
// process whose address space is kept small.
// Exits with status 0 when the start fails for want of memory, after
// writing the message on standard error.
[[noreturn]] void StartHugeScreenInLittleMemory() {
  // Sets the soft and the hard limit. An ordinary process cannot raise the hard one again, so this
  // must run in a child.
  const rlimit small{kSmallAddressSpace, kSmallAddressSpace};
  setrlimit(RLIMIT_AS, &small);
  UseMemoryDriver(32767, 32767, 15);
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "");
  const int error = graphresult();
  std::fputs(grapherrormsg(error), stderr);
  std::exit(error == grNoMemory ? 0 : 1);
}

TEST(GraphicsStartDeathTest, ScreenTooLargeForTheMemoryIsAnError) {
  // Matches the child's exit status and its standard error, so both the code and the text of the
  // message are checked.
  EXPECT_EXIT(StartHugeScreenInLittleMemory(), ::testing::ExitedWithCode(0),
              "not enough memory for a screen of 32767 x 32767 pixels");
}
#endif

TEST(GraphicsStart, DrawingWithoutGraphicsIsAnError) {
  // Needs graphics to be off, which holds because tests that start it also end it.
  bar(0, 0, 1, 1);
  EXPECT_EQ(graphresult(), grNoInitGraph);
}

// Starts graphics by the environment alone, as the program does.
int StartFromEnvironment(const char* driver_name) {
  // Earlier tests may have picked the memory driver in code; this hands the choice back to the
  // environment.
  UseConfiguredDriver();
  setenv("TESSARY_GRAPHICS", driver_name, 1);
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, nullptr);
  // Removed as soon as initgraph has run, so the name does not reach later tests.
  unsetenv("TESSARY_GRAPHICS");
  return graphresult();
}

TEST(GraphicsStart, EnvironmentPicksTheDriver) {
  // Width, height and largest colour; the largest coordinates are one less, 199 and 149. The bare
  // name below falls back to a 640-pixel-wide screen with largest colour 15.
  EXPECT_EQ(StartFromEnvironment("memory:200x150x3"), grOk);
  EXPECT_EQ(getmaxx(), 199);
  EXPECT_EQ(getmaxy(), 149);
  EXPECT_EQ(getmaxcolor(), 3);
  restorecrtmode();
  EXPECT_EQ(StartFromEnvironment("memory"), grOk);
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxcolor(), 15);
  restorecrtmode();
}

TEST(GraphicsStart, UnknownDriverNameIsExplained) {
  int error = StartFromEnvironment("plotter");
  EXPECT_EQ(error, grUnknownDriver);
  std::string text = grapherrormsg(error);
  EXPECT_NE(text.find("TESSARY_GRAPHICS=plotter"), std::string::npos) << text;
}

TEST(GraphicsStart, WithoutDisplayOrTerminalDetectionFails) {
  // On a terminal, detection could succeed with the terminal driver, and the failure expected here
  // would not come.
  if (isatty(STDOUT_FILENO)) GTEST_SKIP() << "standard output is a terminal here";
  const char* display = std::getenv("DISPLAY");
  // A copy, because the pointer from getenv may not outlive the change to the environment.
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  int error = StartFromEnvironment("auto");
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(error, grNotDetected);
  std::string text = grapherrormsg(error);
  EXPECT_NE(text.find("not a terminal"), std::string::npos) << text;
  EXPECT_NE(text.find("TESSARY_GRAPHICS"), std::string::npos) << text;
  // A driver asked for by name reports its own failure, not that none was detected.
  EXPECT_EQ(StartFromEnvironment("terminal"), grDriverFailed);
}

}  // namespace
}  // namespace tessary::graphics
