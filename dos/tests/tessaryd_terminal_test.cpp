// The real tessaryd on a pseudo-terminal: the terminal driver, keys from the
// terminal, and the terminal left as it was on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "terminal_screen.h"

namespace tessary::test_support {
namespace {

const std::string kEnterAlternate = "\x1b[?1049h";
const std::string kLeaveAlternate = "\x1b[?1049l";

// No window system and no driver forced on SDL: detection must pick the
// terminal.
EnvChanges TerminalEnv(EnvChanges more = {}) {
  EnvChanges env = {{"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"SDL_VIDEODRIVER", std::nullopt},
                    {"BGIDIR", std::nullopt},
                    {"TESSARY_GRAPHICS", std::nullopt},
                    {"TESSARY_GRAPHICS_DUMP", std::nullopt},
                    {"TERM", "xterm"}};
  for (auto& [name, value] : more) env[name] = value;
  return env;
}

void ExpectSameSettings(const termios& before, const termios& after) {
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_TRUE(std::equal(std::begin(before.c_cc), std::end(before.c_cc), std::begin(after.c_cc)));
}

// Output after the last switch back to the normal screen.
std::string AfterGraphics(const std::string& out) {
  std::size_t at = out.rfind(kLeaveAlternate);
  return at == std::string::npos ? std::string() : out.substr(at + kLeaveAlternate.size());
}

// Whether the output, having switched to the alternate screen, switched
// back after the last time.
bool LeftTheAlternateScreen(const std::string& out) {
  const std::size_t entered = out.rfind(kEnterAlternate), left = out.rfind(kLeaveAlternate);
  return entered != std::string::npos && left != std::string::npos && left > entered;
}

bool HasBraille(const std::string& out) {
  return out.find("\xe2\xa0") != std::string::npos || out.find("\xe2\xa3") != std::string::npos;
}

TEST(TessarydTerminal, FullRunWithArrowKeys) {
  TerminalRun run(120, 40, TerminalEnv(), {}, TerminalRun::Pictures::kThroughFifo);
  ASSERT_TRUE(run.WaitFor("Building quadcode region (press Escape to Abort)\r\n"));
  ASSERT_TRUE(run.WaitFor("100% Complete"));
  ASSERT_TRUE(run.WaitFor(kEnterAlternate));
  std::string picture = run.WaitForPicture();
  ASSERT_FALSE(picture.empty()) << "no first picture";
  EXPECT_TRUE(HasBraille(run.Output()));
  EXPECT_EQ(run.Settings().c_lflag & (ICANON | ECHO), 0u) << "keys without echo while running";

  // Each arrow moves the cross: the picture changes and cells are rewritten.
  // "s" switches to single-pixel steps and shows nothing new. After every
  // key the program shows its picture again before it waits for the next.
  struct Step {
    const char* name;
    const char* keys;
    bool moves;
  };
  for (const Step& step :
       {Step{"up", "\x1b[A", true}, Step{"s", "s", false}, Step{"right", "\x1b[C", true}}) {
    SCOPED_TRACE(step.name);
    const std::size_t shown = run.Output().size();
    run.Type(step.keys);
    const std::string next = run.WaitForPicture();
    ASSERT_FALSE(next.empty()) << "no picture after the key";
    EXPECT_EQ(next != picture, step.moves);
    if (step.moves) {
      EXPECT_GT(run.Output().size(), shown);
    }
    picture = next;
  }
  run.Type("\x1b");  // a lone Escape ends the loop

  Outcome end;
  ASSERT_TRUE(run.WaitForEnd(end));
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0);
  std::string report = AfterGraphics(end.out);
  EXPECT_NE(report.find("There are 482 quadcodes in the region.\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Region was built in "), std::string::npos) << report;
  EXPECT_EQ(report.find("\x1b[?1049h"), std::string::npos);
  ExpectSameSettings(run.InitialSettings(), run.Settings());
}

// A display that is named but not there: the window driver gives up and the
// terminal takes over.
TEST(TessarydTerminal, DisplayWithoutServerFallsBackToTheTerminal) {
  TerminalRun run(120, 40, TerminalEnv({{"DISPLAY", NoServerDisplay()}}), {},
                  TerminalRun::Pictures::kThroughFifo);
  ASSERT_TRUE(run.WaitFor(kEnterAlternate)) << run.Output();
  ASSERT_FALSE(run.WaitForPicture().empty()) << run.Output();
  EXPECT_TRUE(HasBraille(run.Output()));
  run.Type("\x1b");
  Outcome end;
  ASSERT_TRUE(run.WaitForEnd(end));
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0) << end.out;
  EXPECT_NE(AfterGraphics(end.out).find("There are 482 quadcodes in the region.\r\n"),
            std::string::npos)
      << end.out;
}

// The dots of the region as the terminal shows them: the smallest box
// around every set dot, leaving out the membership box in the top-left
// corner.
struct DotBox {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

DotBox RegionDots(const TerminalScreen& screen) {
  constexpr int kCornerDots = 12;  // more than the membership box on any terminal here
  DotBox box;
  for (int y = 0; y < screen.DotsDown(); ++y) {
    for (int x = 0; x < screen.DotsAcross(); ++x) {
      if (!screen.Dot(x, y) || (x < kCornerDots && y < kCornerDots)) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
    }
  }
  return box;
}

// One dot per pixel both ways, and as many pixels per grid unit across as
// down: the region comes out as square as in the window, whatever the
// terminal's shape (about twice as many columns as lines).
TEST(TessarydTerminal, RegionKeepsItsProportions) {
  struct Size {
    int columns, rows;
  };
  for (const Size size : {Size{120, 40}, Size{200, 50}, Size{130, 70}, Size{300, 60}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    TerminalRun run(size.columns, size.rows, TerminalEnv(), {"-n"},
                    TerminalRun::Pictures::kThroughFifo);
    ASSERT_TRUE(run.WaitFor(kEnterAlternate));
    ASSERT_FALSE(run.WaitForPicture().empty());
    TerminalScreen screen(size.columns, size.rows);
    const std::string& out = run.Output();
    screen.Feed(out.substr(out.rfind(kEnterAlternate)));
    const DotBox box = RegionDots(screen);
    // The demo region spans as many grid units across as down.
    EXPECT_GE(box.Width(), 100) << "the region is drawn";
    EXPECT_EQ(box.Width(), box.Height());
    run.Type("\x1b");
    Outcome end;
    ASSERT_TRUE(run.WaitForEnd(end));
    EXPECT_EQ(end.exit_status, 0);
  }
}

// Ctrl+Z while the picture is up hands the terminal back as it was found
// for as long as the program is stopped; `fg` gives it the terminal again,
// and the picture comes back whole.
TEST(TessarydTerminal, StoppedProgramHandsTheTerminalBack) {
  TerminalRun job(120, 40, TerminalEnv(), {}, TerminalRun::Pictures::kThroughFifo,
                  TerminalRun::Shell::kJobControl);
  ASSERT_FALSE(job.WaitForPicture().empty()) << job.Output();
  const std::string first_picture = job.Output().substr(job.Output().rfind(kEnterAlternate));
  job.Type("\x1a");  // Ctrl+Z
  ASSERT_TRUE(job.WaitForStop()) << "Ctrl+Z did not stop the program";
  EXPECT_TRUE(LeftTheAlternateScreen(job.Output())) << "the picture's screen was not left";
  ExpectSameSettings(job.InitialSettings(), job.Settings());

  job.Foreground();
  ASSERT_FALSE(job.WaitForPicture().empty()) << "the picture did not come back";
  const std::size_t entered = job.Output().rfind(kEnterAlternate);
  ASSERT_NE(entered, std::string::npos);
  EXPECT_GT(entered, job.Output().rfind(kLeaveAlternate)) << "the picture's screen again";
  const termios during = job.Settings();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys without echo again";
  TerminalScreen first(120, 40), again(120, 40);
  first.Feed(first_picture);
  again.Feed(job.Output().substr(entered));
  int differing = 0;
  for (int y = 0; y < first.DotsDown(); ++y)
    for (int x = 0; x < first.DotsAcross(); ++x) differing += first.Dot(x, y) != again.Dot(x, y);
  EXPECT_EQ(differing, 0) << "the whole picture is drawn again";

  job.Type("\x1b");
  Outcome end;
  ASSERT_TRUE(job.WaitForEnd(end));
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_NE(AfterGraphics(end.out).find("There are 482 quadcodes in the region.\r\n"),
            std::string::npos)
      << end.out;
  ExpectSameSettings(job.InitialSettings(), job.Settings());
}

enum class WayOut { kCtrlC, kTerminate };

struct InterruptCase {
  const char* name;
  WayOut way;
  int signal_number;
};

TEST(TessarydTerminal, SignalsInGraphicsRestoreTheTerminal) {
  const InterruptCase cases[] = {{"ctrl-c", WayOut::kCtrlC, SIGINT},
                                 {"sigterm", WayOut::kTerminate, SIGTERM}};
  for (const InterruptCase& c : cases) {
    TerminalRun run(120, 40, TerminalEnv(), {}, TerminalRun::Pictures::kThroughFifo);
    // The first picture is up and the program waits for a key.
    ASSERT_FALSE(run.WaitForPicture().empty()) << c.name;
    if (c.way == WayOut::kCtrlC)
      run.Type("\x03");
    else
      run.Signal(SIGTERM);
    Outcome end;
    ASSERT_TRUE(run.WaitForEnd(end)) << c.name;
    EXPECT_FALSE(end.exited) << c.name;
    EXPECT_EQ(end.signal_number, c.signal_number) << c.name;
    EXPECT_TRUE(LeftTheAlternateScreen(end.out)) << c.name;
    ExpectSameSettings(run.InitialSettings(), run.Settings());
  }
}

// The signals whose default ends a program, sent from outside while the
// picture is up: each ends it as it would have, with the terminal given back.
TEST(TessarydTerminal, EveryEndingSignalRestoresTheTerminal) {
  // SIGQUIT and others end with a core file; none is wanted here.
  const rlimit no_core{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  std::vector<int> signals = {SIGHUP,  SIGQUIT, SIGTRAP,   SIGABRT,  SIGUSR1, SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,  SIGXFSZ, SIGVTALRM, SIGPROF,
                              SIGIO,   SIGPWR,  SIGSYS,    SIGRTMIN, SIGRTMAX};
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer takes these over to report faults.
  signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE, SIGILL});
#endif
  for (int signal_number : signals) {
    const char* abbreviation = sigabbrev_np(signal_number);  // none for real-time ones
    SCOPED_TRACE(abbreviation ? std::string("SIG") + abbreviation
                              : "signal " + std::to_string(signal_number));
    TerminalRun run(120, 40, TerminalEnv(), {}, TerminalRun::Pictures::kThroughFifo);
    // The first picture is up and the program waits for a key.
    ASSERT_FALSE(run.WaitForPicture().empty());
    run.Signal(signal_number);
    Outcome end;
    ASSERT_TRUE(run.WaitForEnd(end));
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.signal_number, signal_number);
    EXPECT_TRUE(LeftTheAlternateScreen(end.out));
    ExpectSameSettings(run.InitialSettings(), run.Settings());
  }
}

// Ctrl+C as soon as the build shows progress: it lands in the build or in
// the start of the graphics, whichever the machine has reached; either way
// the program ends by SIGINT. (TessarydSignals holds the build up to hit it
// there every time.)
TEST(TessarydTerminal, CtrlCRightAfterTheStartRestoresTheTerminal) {
  TerminalRun run(120, 40, TerminalEnv());
  ASSERT_TRUE(run.WaitFor("% Complete"));
  run.Type("\x03");
  Outcome end;
  ASSERT_TRUE(run.WaitForEnd(end));
  EXPECT_FALSE(end.exited);
  EXPECT_EQ(end.signal_number, SIGINT);
  if (end.out.find(kEnterAlternate) != std::string::npos) {
    EXPECT_TRUE(LeftTheAlternateScreen(end.out));
  }
  ExpectSameSettings(run.InitialSettings(), run.Settings());
}

struct FailureCase {
  const char* name;
  int columns, rows;
  EnvChanges env;
  const char* message;
};

TEST(TessarydTerminal, FailuresEndWithStatus1AndRestoreTheTerminal) {
  const FailureCase cases[] = {
      {"terminal too small", 80, 24, TerminalEnv(), "144 x 96 pixels is too small"},
      {"missing BGIDIR", 120, 40, TerminalEnv({{"BGIDIR", "/no/such/bgi"}}),
       "Graph Error: the driver directory \"/no/such/bgi\" does not exist"},
  };
  for (const FailureCase& c : cases) {
    TerminalRun run(c.columns, c.rows, c.env);
    Outcome end;
    ASSERT_TRUE(run.WaitForEnd(end)) << c.name;
    EXPECT_TRUE(end.exited) << c.name;
    EXPECT_EQ(end.exit_status, 1) << c.name;
    EXPECT_NE(end.out.find(c.message), std::string::npos) << c.name << ": " << end.out;
    EXPECT_EQ(end.out.find("There are"), std::string::npos) << c.name;
    if (end.out.find(kEnterAlternate) != std::string::npos) {
      EXPECT_TRUE(LeftTheAlternateScreen(end.out)) << c.name;
    }
    ExpectSameSettings(run.InitialSettings(), run.Settings());
  }
}

}  // namespace
}  // namespace tessary::test_support
