// The real tessaryd binary with pipes for its streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace tessary::test_support {
namespace {

// UsageErrors compares this with the whole of standard error, so each blank and newline counts.
const char* const kUsage = "usage: Tessary [-n]\n  where -n specifies no shrinkage\n";
// Full and aborted runs alike must begin with this line, and both checks match it byte for byte,
// its newline included.
const char* const kBuildLine = "Building quadcode region (press Escape to Abort)\n";

// No window, no BGIDIR, no driver forced on SDL; the memory driver unless a
// test says otherwise. No session's runtime folder either, as on a bare
// console, whatever the test's own session has.
EnvChanges Headless(EnvChanges more = {}) {
  // A variable set to nullopt is taken out of the child's environment, so whatever the test's own
  // session exports cannot steer the choice of driver.
  EnvChanges env = {{"DISPLAY", std::nullopt},
                    {"WAYLAND_DISPLAY", std::nullopt},
                    {"XDG_RUNTIME_DIR", std::nullopt},
                    {"SDL_VIDEODRIVER", std::nullopt},
                    {"BGIDIR", std::nullopt},
                    {"TESSARY_GRAPHICS", "memory"},
                    {"TESSARY_GRAPHICS_DUMP", std::nullopt}};
  // Assignment lets the caller's entry replace a default. Passing {"TESSARY_GRAPHICS",
  // std::nullopt} therefore turns "memory" into a removal, where insert would have kept "memory".
  for (auto& [name, value] : more) env[name] = value;
  return env;
}

TEST(TessarydCommandLine, UsageErrors) {
  // Near misses of the one accepted option: wrong case, a doubled dash, an empty argument, a
  // trailing blank, and -n followed by a second argument, even another -n.
  const std::vector<std::vector<std::string>> bad = {
      {"-N"}, {"--n"}, {"-x"}, {""}, {"n"}, {"-n "}, {"-n", "-n"}, {"-n", "x"}, {"a", "b", "c"}};
  for (const auto& args : bad) {
    Outcome run = RunWithPipes(args, Headless(), "");
    // Only the first argument labels a failure, so the two cases that begin with -n look the same
    // in the messages.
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
  // Position of the first character not yet matched. It moves only past text that was found, so it
  // never passes the end of out.
  std::size_t at = 0;
  auto take = [&](const std::string& text) {
    // A remainder shorter than the text compares unequal, so truncated output is a plain mismatch.
    if (out.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    return true;
  };
  if (!take(kBuildLine)) return false;
  std::string last;
  for (int row = 0; row < 119; ++row) {
    // The length is checked before the three characters are skipped, because compare and substr
    // throw when their start lies beyond the end of the string.
    if (!take("\r") || at + 3 > out.size()) return false;
    last = out.substr(at, 3);
    // The percentage fills three columns padded with blanks, as in "  0" or "100". Only the
    // character set is checked here, not that the numbers rise from line to line.
    if (last.find_first_not_of(" 0123456789") != std::string::npos) return false;
    at += 3;
    if (!take("% Complete")) return false;
  }
  // After the loop, last holds the figure of the 119th line, the only one whose value is fixed.
  if (last != "100" || !take("\nThere are 482 quadcodes in the region.\nRegion was built in "))
    return false;
  // The build time differs from run to run, so any row of digits will do. A result equal to at
  // means there was no digit, and npos means the output stopped right after them.
  std::size_t digits = out.find_first_not_of("0123456789", at);
  if (digits == at || digits == std::string::npos) return false;
  at = digits;
  // Requiring the end of the string here rejects anything printed after the report.
  return take(" secs.\n") && at == out.size();
}

// The whole run, with the keys ending at once so the crosshair loop sees
// Escape: the build line, 119 progress lines, then the report.
TEST(TessarydRun, FullRunReportsTheCount) {
  // Both accepted command lines, no argument and a single -n, must pass the same check, the count
  // of 482 included.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-n"}}) {
    Outcome run = RunWithPipes(args, Headless(), "");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(IsFullRunOutput(run.out)) << run.out;
  }
}

// Any failure of stat counts as absence, also one caused by a folder that may not be searched.
bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

TEST(TessarydRun, EscapeTypedAheadAbortsWithoutGraphics) {
  std::string dump = testing::TempDir() + "tessaryd_abort.ppm";
  // A picture left by an earlier run would make the last check fail. The result is ignored because
  // usually there is nothing to remove.
  unlink(dump.c_str());
  Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS_DUMP", dump}}), "\x1b");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_status, 0);
  // The whole output is compared, so the build must stop at its first progress line, 0%, and print
  // no count.
  EXPECT_EQ(run.out, std::string(kBuildLine) + "\r  0% Complete\nREGION BUILD ABORTED!\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(FileExists(dump)) << "graphics never started";
}

TEST(TessarydRun, OtherKeysDuringTheBuildAreSwallowed) {
  // The explicit length of 4 keeps the NUL byte; without it the string would end after "ab". NUL
  // followed by H is the two-byte form in which DOS reports the up arrow.
  Outcome run = RunWithPipes({}, Headless(), std::string("ab\0H", 4));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("There are 482 quadcodes in the region.\n"), std::string::npos) << run.out;
}

// Each env has already been through Headless, so it is the complete set of changes for its run.
struct GraphicsFailure {
  const char* name;
  EnvChanges env;
  std::string reason;  // part of the message after "Graph Error: "
};

TEST(TessarydRun, GraphicsThatCannotStartEndWithStatus1) {
  const GraphicsFailure cases[] = {
      {"missing BGIDIR", Headless({{"BGIDIR", "/no/such/bgi/dir"}}),
       "\"/no/such/bgi/dir\" does not exist"},
      {"no display and no terminal", Headless({{"TESSARY_GRAPHICS", std::nullopt}}),
       "no graphics display found"},
      {"display names no server",
       Headless({{"TESSARY_GRAPHICS", std::nullopt}, {"DISPLAY", NoServerDisplay()}}),
       "no display can be reached (DISPLAY=" + NoServerDisplay() + ")"},
      {"BGIDIR names a file", Headless({{"BGIDIR", TESSARYD_PATH}}),
       std::string("\"") + TESSARYD_PATH + "\" is not a directory"},
      {"terminal asked for, none there", Headless({{"TESSARY_GRAPHICS", "terminal"}}),
       "the graphics driver cannot start: standard output is not a terminal"},
      // SDL, left to itself, would complain of the missing runtime folder on
      // its way to window systems nobody named.
      {"window asked for, no display named", Headless({{"TESSARY_GRAPHICS", "window"}}),
       "the graphics driver cannot start: no display can be reached (none is named)"},
      {"window asked for, display names no server",
       Headless({{"TESSARY_GRAPHICS", "window"}, {"DISPLAY", NoServerDisplay()}}),
       "the graphics driver cannot start: no display can be reached (DISPLAY=" + NoServerDisplay() +
           ")"},
      {"screen too small", Headless({{"TESSARY_GRAPHICS", "memory:191x200x1"}}),
       "191 x 200 pixels is too small"},
  };
  for (const GraphicsFailure& c : cases) {
    Outcome run = RunWithPipes({}, c.env, "");
    EXPECT_TRUE(run.exited) << c.name;
    EXPECT_EQ(run.exit_status, 1) << c.name;
    // With a start position of 0, rfind tries only the beginning of the string, which makes this a
    // prefix test that does not search the rest.
    EXPECT_EQ(run.err.rfind("Graph Error: ", 0), 0u) << c.name << ": " << run.err;
    // A message without a newline passes, and so does one whose first newline is its last
    // character; text after a newline fails.
    const std::size_t line_end = run.err.find('\n');
    EXPECT_TRUE(line_end == std::string::npos || line_end + 1 == run.err.size())
        << c.name << ": one line only: " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.find("There are"), std::string::npos) << c.name << ": no report";
    // These failures show up only when graphics start, after the build, so the progress must have
    // reached 100% while the report is missing. A malformed setting is different: it is refused
    // with no output at all.
    EXPECT_NE(run.out.find("100% Complete"), std::string::npos) << c.name << ": built first";
  }
}

// What a memory screen may be, as the message says it.
const char* const kSettingsAllowed =
    "use window, terminal, memory, auto, or memory:WxHxC for a memory screen W pixels wide and H "
    "high (1 to 32767 each) whose largest colour is C (1 to 255)";

// A setting that names no driver is refused at once, before the build.
TEST(TessarydRun, BadGraphicsSettingsAreRefusedWithWhatIsAllowed) {
  // The values cover numbers just past a limit (32768 and 256), zeros, signs, blanks, too few or
  // too many numbers, trailing text, a number too large for 32 bits, and names close to or far
  // from a real driver's.
  const char* const settings[] = {"memory:100000x100000x16",
                                  "memory:640x480x16garbage",
                                  "memory:0x480x15",
                                  "memory:640x0x15",
                                  "memory:-640x480x15",
                                  "memory:640x-480x15",
                                  "memory:640x480x0",
                                  "memory:32768x480x15",
                                  "memory:640x32768x15",
                                  "memory:640x480x256",
                                  "memory:640x480",
                                  "memory:",
                                  "memory:640x480x15 ",
                                  "memory: 640x480x15",
                                  "memory:+640x480x15",
                                  "memory:640x480x15x1",
                                  "memory:99999999999x1x1",
                                  "windows",
                                  "plotter"};
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS", setting}}), "");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    // An exact comparison: the setting is echoed as given, trailing blank included, and the
    // message ends without a newline.
    EXPECT_EQ(run.err, std::string("Graph Error: TESSARY_GRAPHICS=") + setting +
                           " is not a graphics setting; " + kSettingsAllowed +
                           ", such as memory:640x480x15");
    EXPECT_EQ(run.out, "") << "refused before the build";
  }
}

TEST(TessarydRun, MemoryScreensAtTheLimitsRun) {
  // The first two pair the largest size one way with the smallest the grid accepts the other way,
  // 128 rows or 192 columns, and use the lowest and highest colour. The third shows that leading
  // zeros are allowed.
  for (const char* setting :
       {"memory:32767x128x1", "memory:192x32767x255", "memory:00640x480x15"}) {
    SCOPED_TRACE(setting);
    Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS", setting}}), "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("There are 482 quadcodes in the region.\n"), std::string::npos);
  }
}

// A fresh folder under the test's temporary directory, of this process
// alone: CTest runs the tests of this file side by side.
std::string MakeFolder(const std::string& name) {
  // The process id separates processes, not calls: a second call with the same name in one process
  // deletes the first folder, so each use needs a name of its own.
  std::string path = testing::TempDir() + name + "_" + std::to_string(getpid());
  // Process ids are reused, and mkdir fails on a folder that exists, so leftovers go first. The
  // quotes keep a path with blanks in one piece.
  std::string remove = "rm -rf '" + path + "'";
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
  // functions returning void.
  EXPECT_EQ(std::system(remove.c_str()), 0);
  EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path;
  return path;
}

struct DumpFailure {
  std::string name;
  std::string path;
  std::string reason;
};

TEST(TessarydRun, DumpFileThatCannotBeWrittenIsReported) {
  const std::string folder = MakeFolder("tessaryd_dump_failures");
  const std::string closed = folder + "/closed";
  // Mode 0555 lets the folder be entered but not written. The "no permission" case relies on the
  // child being bound by file permissions even when the superuser runs the test, as ExecTessaryd
  // arranges.
  ASSERT_EQ(mkdir(closed.c_str(), 0555), 0);
  const std::string wrong_kind = "it is neither a regular file nor a FIFO";
  const DumpFailure cases[] = {
      {"no such folder", folder + "/no/such/folder/screen.ppm", "No such file or directory"},
      {"a folder", folder, wrong_kind},
      {"a device", "/dev/null", wrong_kind},
      {"no permission", closed + "/screen.ppm", "Permission denied"},
  };
  for (const DumpFailure& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS_DUMP", c.path}}), "");
    EXPECT_TRUE(run.exited) << "it must not wait on the file";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "Graph Error: TESSARY_GRAPHICS_DUMP=" + c.path +
                           " cannot take the screen's picture: " + c.reason);
    // Only the report must be missing; whether the build ran first is left open.
    EXPECT_EQ(run.out.find("There are"), std::string::npos);
  }
}

// The header takes 3 + 8 + 4 = 15 bytes and each pixel three, which gives 15 + 921600 = 921615.
constexpr std::size_t kPictureBytes = 15 + 640 * 480 * 3;  // "P6\n640 480\n255\n" and pixels

// A FIFO as the dump file, its read end held by the test from before the
// program starts; a thread reads up to `wanted` bytes, then lets go.
class DumpFifo {
 public:
  explicit DumpFifo(std::size_t wanted) : path_(MakeFolder("tessaryd_dump_fifo") + "/screen") {
    EXPECT_EQ(mkfifo(path_.c_str(), 0644), 0);
    // Without O_NONBLOCK this open would wait for a writer, and the program that writes is started
    // only after the constructor returns.
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    reader_ = std::thread([this, wanted] {
      while (bytes_.size() < wanted) {
        pollfd ready{fd_, POLLIN, 0};
        // A timeout or an error ends the reading, so the caller sees too few bytes and its size
        // check fails.
        if (poll(&ready, 1, kGenerousMs) <= 0) break;
        char buffer[65536];
        // Asking for no more than is still wanted makes the count exact: with 4096 wanted, the
        // thread stops at 4096 although the buffer holds 65536.
        const ssize_t count = read(fd_, buffer, std::min(sizeof buffer, wanted - bytes_.size()));
        if (count > 0) bytes_.append(buffer, static_cast<std::size_t>(count));
      }
      // This is the only read end, so from here on the program is writing to a FIFO without a
      // reader.
      close(fd_);
    });
  }
  // The bytes read, once the reader has finished.
  const std::string& Bytes() {
    // Joining makes all the thread's appends visible here without a lock. A thread can be joined
    // only once, so call this exactly once for each DumpFifo, after the program has run.
    reader_.join();
    return bytes_;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string bytes_;
  // The thread uses fd_ and bytes_ through this, so the object must stay where it was built while
  // the thread runs.
  std::thread reader_;
};

TEST(TessarydRun, DumpFifoWithAReaderGetsThePicture) {
  // The picture is far larger than a FIFO's usual buffer, so it has to be drained while
  // RunWithPipes is still waiting for the program.
  DumpFifo fifo(kPictureBytes);
  Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS_DUMP", fifo.Path()}}), "");
  const std::string& picture = fifo.Bytes();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The reader stops at kPictureBytes, so this shows that a full picture arrived, not that nothing
  // followed it.
  EXPECT_EQ(picture.size(), kPictureBytes);
  EXPECT_EQ(picture.rfind("P6\n640 480\n255\n", 0), 0u);
}

TEST(TessarydRun, DumpFifoNeverHoldsTheProgramUp) {
  struct Case {
    const char* name;
    bool reader;
    std::size_t read_before_leaving;
  };
  for (const Case& c : {Case{"no reader", false, 0}, Case{"reader leaves midway", true, 4096}}) {
    SCOPED_TRACE(c.name);
    std::optional<DumpFifo> fifo;
    std::string path;
    if (c.reader) {
      // Built in place, since the reader thread keeps a pointer to the object.
      fifo.emplace(c.read_before_leaving);
      path = fifo->Path();
    } else {
      path = MakeFolder("tessaryd_lone_fifo") + "/screen";
      // Nobody opens the read end in this case, so an ordinary blocking open for writing would
      // never return.
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    }
    Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS_DUMP", path}}), "");
    // Writing to a FIFO whose reader has gone raises SIGPIPE, which by default ends a process; the
    // message names the signal to make that visible.
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal_number;
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("There are 482 quadcodes in the region.\n"), std::string::npos);
    if (fifo) {
      EXPECT_EQ(fifo->Bytes().size(), c.read_before_leaving);
    }
  }
}

TEST(TessarydRun, DumpFileGetsTheScreen) {
  // The folder is new, so a picture found in it can only come from this run.
  const std::string dump = MakeFolder("tessaryd_dump") + "/screen.ppm";
  Outcome run = RunWithPipes({}, Headless({{"TESSARY_GRAPHICS_DUMP", dump}}), "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  FILE* file = std::fopen(dump.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Reading 15 bytes into 16 zeroed ones leaves a terminating NUL, which the conversion to
  // std::string below needs.
  char header[16] = {};
  ASSERT_EQ(std::fread(header, 1, 15, file), 15u);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  EXPECT_EQ(std::string(header), "P6\n640 480\n255\n");
  // Unlike the FIFO reader's capped count, the file's size also reveals surplus bytes.
  EXPECT_EQ(static_cast<std::size_t>(size), kPictureBytes);
}

TEST(TessarydRun, FifoInTheDriverFolderIsNoHindrance) {
  const std::string folder = MakeFolder("tessaryd_bgidir");
  const std::string fifo = folder + "/driver";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, so a program that opened
  // every entry of the folder would hang here.
  Outcome in_folder = RunWithPipes({}, Headless({{"BGIDIR", folder}}), "");
  EXPECT_TRUE(in_folder.exited);
  EXPECT_EQ(in_folder.exit_status, 0) << in_folder.err;
  // The same FIFO named as the folder itself must be refused for its kind, again without waiting
  // on it.
  Outcome as_folder = RunWithPipes({}, Headless({{"BGIDIR", fifo}}), "");
  EXPECT_TRUE(as_folder.exited);
  EXPECT_EQ(as_folder.exit_status, 1);
  EXPECT_EQ(as_folder.err.rfind("Graph Error: ", 0), 0u) << as_folder.err;
  EXPECT_NE(as_folder.err.find("is not a directory"), std::string::npos) << as_folder.err;
}

// Standard output on a full device: the lost report is a failure.
TEST(TessarydRun, ReportThatCannotBeWrittenFails) {
  struct Case {
    const char* name;
    const char* input;
  };
  for (const Case& c : {Case{"full run", ""}, Case{"aborted build", "\x1b"}}) {
    SCOPED_TRACE(c.name);
    // On Linux each write to /dev/full fails with "No space left on device". The timeout is the
    // default, spelled out only to reach the parameter after it.
    Outcome run = RunWithPipes({}, Headless(), c.input, kGenerousMs, "/dev/full");
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.exit_status, 1);
    // Both cases expect the same text, so the notice of an aborted build counts as a report too.
    EXPECT_EQ(run.err,
              "tessaryd: the report could not be written to standard output: No space left on "
              "device\n");
  }
}

TEST(TessarydRun, ExistingBgidirIsAccepted) {
  // The root folder always exists, and the memory driver must start without any driver file being
  // put there.
  Outcome run = RunWithPipes({}, Headless({{"BGIDIR", "/"}}), "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace tessary::test_support
