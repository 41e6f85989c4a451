// The real tessaryd binary with pipes for its streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace tessaryd_test {
namespace {

const char* const kUsage = "usage: Tessary [-n]\n  where -n specifies no shrinkage\n";
const char* const kBuildLine = "Building quadcode region (press Escape to Abort)\n";

// No window, no BGIDIR; the memory driver unless a test says otherwise.
EnvChanges Headless(EnvChanges more = {}) {
  EnvChanges env = {{"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"BGIDIR", std::nullopt},
                    {"TESSARY_GRAPHICS", "memory"},
                    {"TESSARY_GRAPHICS_DUMP", std::nullopt}};
  for (auto& [name, value] : more) env[name] = value;
  return env;
}

TEST(TessarydCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"-N"}, {"--n"}, {"-x"}, {""}, {"n"}, {"-n "}, {"-n", "-n"}, {"-n", "x"}, {"a", "b", "c"}};
  for (const auto& args : bad) {
    Outcome run = RunWithPipes(args, Headless(), "");
    std::string shown = args.empty() ? "" : args[0];
    EXPECT_TRUE(run.exited) << shown;
    EXPECT_EQ(run.exit_status, 1) << shown;
    EXPECT_EQ(run.err, kUsage) << shown;
    EXPECT_EQ(run.out, "") << "nothing is built for " << shown;
  }
}

// The build line, 119 progress lines ending at 100, the new line that ends
// the graphics phase, and the report.
bool IsFullRunOutput(const std::string& out) {
  std::size_t at = 0;
  auto take = [&](const std::string& text) {
    if (out.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
  };
  if (!take(kBuildLine)) return false;
  std::string last;
  for (int row = 0; row < 119; ++row) {
    if (!take("\r") || at + 3 > out.size()) return false;
    last = out.substr(at, 3);
    if (last.find_first_not_of(" 0123456789") != std::string::npos) return false;
    at += 3;
    if (!take("% Complete")) return false;
  }
  if (last != "100" || !take("\nThere are 482 quadcodes in the region.\nRegion was built in "))
    return false;
  std::size_t digits = out.find_first_not_of("0123456789", at);
  if (digits == at || digits == std::string::npos) return false;
  at = digits;
  return take(" secs.\n") && at == out.size();
}

// The whole run, with the keys ending at once so the crosshair loop sees
// Escape: the build line, 119 progress lines, then the report.
TEST(TessarydRun, FullRunReportsTheCount) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-n"}}) {
    Outcome run = RunWithPipes(args, Headless(), "");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(IsFullRunOutput(run.out)) << run.out;
  }
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(TessarydRun, EscapeTypedAheadAbortsWithoutGraphics) {
  std::string dump = testing::TempDir() + "tessaryd_abort.ppm";
  unlink(dump.c_str());
  Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS_DUMP", dump}}), "\x1b");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, std::string(kBuildLine) + "\r  0% Complete\nREGION BUILD ABORTED!\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(FileExists(dump)) << "graphics never started";
}

TEST(TessarydRun, OtherKeysDuringTheBuildAreSwallowed) {
  Outcome run = RunWithPipes({}, Headless(), std::string("ab\0H", 4));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("There are 482 quadcodes in the region.\n"), std::string::npos) << run.out;
}

struct GraphicsFailure {
  const char* name;
  EnvChanges env;
  const char* reason;  // part of the message after "Graph Error: "
};

TEST(TessarydRun, GraphicsThatCannotStartEndWithStatus1) {
  const GraphicsFailure cases[] = {
      {"missing BGIDIR", Headless({{"BGIDIR", "/no/such/bgi/dir"}}),
       "\"/no/such/bgi/dir\" does not exist"},
      {"no display and no terminal", Headless({{"TESSARY_GRAPHICS", std::nullopt}}),
       "no graphics display found"},
      {"unknown driver", Headless({{"TESSARY_GRAPHICS", "plotter"}}), "TESSARY_GRAPHICS=plotter"},
      {"screen too small", Headless({{"TESSARY_GRAPHICS", "memory:191x200x1"}}),
       "191 x 200 pixels is too small"},
  };
  for (const GraphicsFailure& c : cases) {
    Outcome run = RunWithPipes({}, c.env, "");
    EXPECT_TRUE(run.exited) << c.name;
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.err.rfind("Graph Error: ", 0), 0u) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.find("There are"), std::string::npos) << c.name << ": no report";
    EXPECT_NE(run.out.find("100% Complete"), std::string::npos) << c.name << ": built first";
  }
}

TEST(TessarydRun, ExistingBgidirIsAccepted) {
  Outcome run = RunWithPipes({}, Headless({{"BGIDIR", "/"}}), "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tessaryd_test
