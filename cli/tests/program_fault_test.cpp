// The real tessary program where its output or input fails or waits: output
// through links, full disks, broken pipes, file size limits and signals
// while it reads, writes or waits to open. Each case runs in a private
// folder and checks the exit status, the one line on standard error, what
// the reader of the output received, and the folder afterwards, entry by
// entry, so that whatever else changed shows too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

namespace tessary {
namespace {

constexpr int kFailureStatus = 1;
constexpr int kInterruptedStatus = 130;

// A small cover, quickly made.
constexpr const char* kTriangle = "0 0\n4 2\n0 4\n";
// Some 20 MB of codes, built on one thread: a write to a pipe nobody reads
// waits long before the end.
constexpr const char* kWideTriangle = "0 0\n262143 131072\n0 262143\n";
constexpr const char* kWideGrid = "262144";
// Edges across two million rows: the build runs on worker threads.
constexpr const char* kTallSliver = "0 0\n2000000 1\n2000000 3\n0 2\n";
constexpr const char* kTallGrid = "4194304";
// A build of seconds on worker threads, with codes enough that they wait for
// the main thread to pass theirs on: a triangle across a grid of 2^25.
constexpr const char* kLongBuild = "0 0\n33554431 16777216\n0 33554431\n";
constexpr const char* kLongGrid = "33554432";

// Stands for the triangle's cover in a case's expectations.
constexpr const char* kCover = "<the triangle's cover>";
constexpr std::size_t kFileSizeLimit = 65536;
constexpr std::size_t kReadBeforeInterrupt = std::size_t{16} << 20;
// What the name of an unfinished output file adds to the file's own.
constexpr std::string_view kTemporaryMark = ".tessary-";
constexpr std::size_t kTemporaryUniqueLength = 6;

// A name of the most bytes a file's name can have, in two-byte characters
// but for the last.
std::string LongestName() {
  std::string name;
  while (name.size() + 2 < NAME_MAX) name += "\xC3\xA9";  // e acute
  return name + std::string(NAME_MAX - name.size(), 'n');
}
const std::string kLongestName = LongestName();

// Reading without end must stop at Ctrl+C; should it not, the limit ends
// the run long before it fills the machine's memory. AddressSanitizer
// reserves far more address space than it uses, so it runs without one.
#if defined(__SANITIZE_ADDRESS__)
const std::vector<std::pair<int, rlim_t>> kReadingLimits = {};
#else
const std::vector<std::pair<int, rlim_t>> kReadingLimits = {{RLIMIT_AS, rlim_t{2} << 30}};
#endif

// One entry of the test's folder, as the test makes it or finds it.
struct Entry {
  enum class Kind { kFile, kLink, kFifo, kFolder };
  Kind kind = Kind::kFile;
  std::string text;  // a file's contents or a link's target
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* os) {
  constexpr const char* kKinds[] = {"file", "link to", "fifo", "folder"};
  *os << kKinds[static_cast<int>(entry.kind)] << " '" << entry.text.substr(0, 60) << "'";
}

Entry File(std::string text) { return {Entry::Kind::kFile, std::move(text)}; }
Entry Link(std::string target) { return {Entry::Kind::kLink, std::move(target)}; }
Entry Fifo() { return {Entry::Kind::kFifo, ""}; }
Entry Folder() { return {Entry::Kind::kFolder, ""}; }

// Entries by their path inside the folder.
using Entries = std::map<std::string, Entry>;

Entries EntriesOf(const std::filesystem::path& folder) {
  Entries entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = item.path().lexically_relative(folder).string();
    if (item.is_symlink()) {
      entries[name] = Link(std::filesystem::read_symlink(item.path()).string());
    } else if (item.is_directory()) {
      entries[name] = Folder();
    } else if (item.is_fifo()) {
      entries[name] = Fifo();
    } else {
      std::ifstream in(item.path());
      entries[name] = File(std::string(std::istreambuf_iterator<char>(in), {}));
    }
  }
  return entries;
}

void Make(const std::filesystem::path& folder, const Entries& entries) {
  for (const auto& [name, entry] : entries) {
    const std::filesystem::path path = folder / name;
    switch (entry.kind) {
      case Entry::Kind::kFile:
        std::ofstream(path) << entry.text;
        break;
      case Entry::Kind::kLink:
        std::filesystem::create_symlink(entry.text, path);
        break;
      case Entry::Kind::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), S_IRUSR | S_IWUSR), 0);
        break;
      case Entry::Kind::kFolder:
        std::filesystem::create_directory(path);
        break;
    }
  }
}

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe the test reads
  kFolderFile,  // "stdout.txt" in the folder, appended to, as by >>
  kFull,        // /dev/full
  kClosedPipe,  // a pipe whose reader has gone
  kUnreadPipe,  // a pipe the test holds but never reads: writes wait once it is full
};

// Where its standard input comes from.
enum class Input {
  kNone,     // /dev/null
  kEndless,  // a pipe that a writer fills without end, as `yes |` does
};

// The folder's "fifo", if a case uses it.
enum class FifoUse {
  kNone,
  kRead,  // the test reads it until the program closes it
  kHeld,  // the test holds it open for reading and never reads
};

// When the test sends SIGINT, once the program's main thread shows it.
enum class Stop {
  kNever,
  kWhenWriteWaits,        // blocked in write
  kWorkerWhenWriteWaits,  // the same, sent to one of its worker threads
  kWhenOpenWaits,         // blocked in open
  kWhenMuchRead,          // it has read kReadBeforeInterrupt bytes
};

struct FaultCase {
  const char* name;
  Entries before = {};                 // made in the folder before the run
  std::vector<std::string> args = {};  // "@NAME" stands for the path of NAME in the folder
  Input input = Input::kNone;
  Output output = Output::kPipe;
  FifoUse fifo = FifoUse::kNone;
  std::vector<std::pair<int, rlim_t>> limits = {};
  std::vector<int> ignored_signals = {};
  Stop stop = Stop::kNever;
  int status = 0;
  std::string message = "";   // the one line on standard error, "@" for the folder; "": none
  std::string received = "";  // by the reader of standard output or of the fifo
  Entries changes = {};       // entries new or different after the run
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string Substituted(const std::string& text, const std::string& folder) {
  std::string result = text;
  if (const std::size_t at = result.find('@'); at != std::string::npos) {
    result.replace(at, 1, folder + "/");
  }
  return result;
}

// The state letter of /proc/PID/stat, which follows the command's name (a
// name that may hold blanks and parentheses).
std::string StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string line(std::istreambuf_iterator<char>(in), {});
  const std::size_t name_end = line.rfind(") ");
  return name_end == std::string::npos ? "" : line.substr(name_end + 2, 1);
}

std::string CommandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Whether the program (not the test's child before its exec) sleeps in the
// system call `number`.
bool SleepsIn(pid_t pid, long number) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long current = -1;
  in >> current;
  return in && current == number && StateOf(pid) == "S" && CommandOf(pid) == "tessary";
}

std::vector<pid_t> WorkerThreadsOf(pid_t pid) {
  std::vector<pid_t> workers;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const pid_t tid = std::stoi(task.path().filename().string());
    if (tid != pid) workers.push_back(tid);
  }
  return workers;
}

uint64_t BytesReadBy(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string field; in >> field;) {
    uint64_t value = 0;
    in >> value;
    if (field == "rchar:") return value;
  }
  return 0;
}

// What the program shows at the moment the case stops it.
std::function<bool()> MomentOf(Stop stop, pid_t pid) {
  switch (stop) {
    case Stop::kWhenWriteWaits:
      return [pid] { return SleepsIn(pid, SYS_write); };
    case Stop::kWorkerWhenWriteWaits:
      return [pid] { return SleepsIn(pid, SYS_write) && !WorkerThreadsOf(pid).empty(); };
    case Stop::kWhenOpenWaits:
      return [pid] { return SleepsIn(pid, SYS_openat); };
    case Stop::kWhenMuchRead:
      return [pid] { return BytesReadBy(pid) >= kReadBeforeInterrupt; };
    case Stop::kNever:
      break;
  }
  return [] { return true; };
}

// Waits for the case's moment and sends SIGINT, to the program as Ctrl+C
// does or to one of its worker threads; false when the moment never came.
bool StopAsTheCaseSays(RunningTessary& run, Stop stop) {
  const pid_t pid = run.Pid();
  if (stop == Stop::kNever) return true;
  if (!run.WaitUntil(MomentOf(stop, pid))) return false;
  if (stop != Stop::kWorkerWhenWriteWaits) return kill(pid, SIGINT) == 0;
  const std::vector<pid_t> workers = WorkerThreadsOf(pid);
  return !workers.empty() && syscall(SYS_tgkill, pid, workers.front(), SIGINT) == 0;
}

// A child that writes "y\n" into `fd` until the reader goes.
pid_t StartEndlessWriter(int fd) {
  const pid_t writer = fork();
  if (writer == 0) {
    test_support::DieWithParent();
    signal(SIGPIPE, SIG_DFL);
    std::string lines;
    for (int k = 0; k < 4096; ++k) lines += "y\n";
    while (write(fd, lines.data(), lines.size()) > 0) {
    }
    _exit(0);
  }
  return writer;
}

// Reads the fifo on a thread of its own until its writer closes it.
class FifoReader {
 public:
  explicit FifoReader(std::string path)
      : path_(std::move(path)), thread_([this] {
          const int fd = open(path_.c_str(), O_RDONLY);
          char chunk[65536];
          for (ssize_t got; fd >= 0 && (got = read(fd, chunk, sizeof chunk)) > 0;)
            text_.append(chunk, static_cast<std::size_t>(got));
          if (fd >= 0) close(fd);
        }) {}

  // What it read; once the program has ended, the reader is let go even
  // if the program never opened the fifo.
  const std::string& Text() {
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    thread_.join();
    return text_;
  }

 private:
  std::string path_;
  std::string text_;
  std::thread thread_;
};

// A private folder for each test.
class FaultFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = (std::filesystem::temp_directory_path() / "tessary-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
    // The test writes to the pipes of the runs, whose readers may be gone.
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  std::vector<std::string> ArgsOf(const std::vector<std::string>& args) const {
    std::vector<std::string> result;
    for (const std::string& arg : args)
      result.push_back(arg.starts_with("@") ? Path(arg.substr(1)) : arg);
    return result;
  }

  // Standard output as the case wants it: the descriptor for the run, and
  // the one the test keeps (-1 for none).
  std::pair<int, int> OutputFor(Output output) const {
    int ends[2] = {-1, -1};
    switch (output) {
      case Output::kPipe:
        return {-1, -1};
      case Output::kFolderFile:
        return {open(Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644),
                -1};
      case Output::kFull:
        return {open("/dev/full", O_WRONLY | O_CLOEXEC), -1};
      case Output::kClosedPipe:
        if (pipe2(ends, O_CLOEXEC) != 0) return {-1, -1};
        close(ends[0]);
        return {ends[1], -1};
      case Output::kUnreadPipe:
        if (pipe2(ends, O_CLOEXEC) != 0) return {-1, -1};
        return {ends[1], ends[0]};
    }
    return {-1, -1};
  }

  std::filesystem::path folder_;
};

class ProgramFaults : public FaultFolder, public testing::WithParamInterface<FaultCase> {};

TEST_P(ProgramFaults, EndAsTheCaseSays) {
  const FaultCase& c = GetParam();
  const ProgramResult reference = RunTessary({"cover", "-"}, kTriangle);
  ASSERT_EQ(reference.exit_status, 0);
  const auto with_cover = [&reference](std::string text) {
    if (const std::size_t at = text.find(kCover); at != std::string::npos) {
      text.replace(at, std::string_view(kCover).size(), reference.out);
    }
    return text;
  };
  Make(folder_, c.before);
  Entries expected = EntriesOf(folder_);
  for (const auto& [name, entry] : c.changes) expected[name] = {entry.kind, with_cover(entry.text)};

  RunSetup setup{.limits = c.limits, .ignored_signals = c.ignored_signals};
  const auto [output, kept_output] = OutputFor(c.output);
  if (c.output != Output::kPipe) {
    ASSERT_GE(output, 0);
  }
  setup.standard_output = output;
  int input_ends[2] = {-1, -1};
  pid_t writer = -1;
  if (c.input == Input::kEndless) {
    ASSERT_EQ(pipe2(input_ends, O_CLOEXEC), 0);
    writer = StartEndlessWriter(input_ends[1]);
    close(input_ends[1]);
    setup.standard_input = input_ends[0];
  }
  std::optional<FifoReader> fifo_reader;
  int held_fifo = -1;
  if (c.fifo == FifoUse::kRead) fifo_reader.emplace(Path("fifo"));
  if (c.fifo == FifoUse::kHeld) held_fifo = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);

  RunningTessary run(ArgsOf(c.args), setup);
  if (output >= 0) close(output);
  if (input_ends[0] >= 0) close(input_ends[0]);
  const bool stopped = StopAsTheCaseSays(run, c.stop);
  ProgramResult result;
  const bool ended = run.WaitForEnd(result);
  if (kept_output >= 0) close(kept_output);
  if (held_fifo >= 0) close(held_fifo);
  if (writer > 0) {
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }
  const std::string fifo_text = fifo_reader ? fifo_reader->Text() : "";

  EXPECT_TRUE(stopped) << "the program never came to the moment to stop it";
  ASSERT_TRUE(ended) << "the program did not end";
  EXPECT_TRUE(result.exited) << "ended by a signal";
  EXPECT_EQ(result.exit_status, c.status) << result.err;
  EXPECT_EQ(result.err, c.message.empty() ? "" : Substituted(c.message, folder_.string()) + "\n");
  if (c.output == Output::kPipe) {
    EXPECT_EQ(c.fifo == FifoUse::kRead ? fifo_text : result.out, with_cover(c.received));
  }
  if (c.fifo == FifoUse::kRead) {
    EXPECT_EQ(fifo_text, with_cover(c.received));
  }
  EXPECT_EQ(EntriesOf(folder_), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFaults,
    testing::Values(
        // Output through links: what the link names is written, and the link stays.
        FaultCase{.name = "LinkToAFile",
                  .before = {{"in.txt", File(kTriangle)},
                             {"target.txt", File("old")},
                             {"link.txt", Link("target.txt")}},
                  .args = {"cover", "-o", "@link.txt", "@in.txt"},
                  .changes = {{"target.txt", File(kCover)}}},
        FaultCase{.name = "LinkToALink",
                  .before = {{"in.txt", File(kTriangle)},
                             {"target.txt", File("old")},
                             {"first.txt", Link("second.txt")},
                             {"second.txt", Link("target.txt")}},
                  .args = {"cover", "-o", "@first.txt", "@in.txt"},
                  .changes = {{"target.txt", File(kCover)}}},
        // The temporary file goes beside the target, in its folder.
        FaultCase{.name = "LinkIntoAnotherFolder",
                  .before = {{"in.txt", File(kTriangle)},
                             {"sub", Folder()},
                             {"sub/target.txt", File("old")},
                             {"link.txt", Link("sub/target.txt")}},
                  .args = {"cover", "-o", "@link.txt", "@in.txt"},
                  .changes = {{"sub/target.txt", File(kCover)}}},
        // As the shell's > does: the file the link names is made.
        FaultCase{.name = "DanglingLink",
                  .before = {{"in.txt", File(kTriangle)},
                             {"sub", Folder()},
                             {"link.txt", Link("sub/new.txt")}},
                  .args = {"cover", "-o", "@link.txt", "@in.txt"},
                  .changes = {{"sub/new.txt", File(kCover)}}},
        FaultCase{.name = "DanglingLinkIntoNoFolder",
                  .before = {{"in.txt", File(kTriangle)}, {"link.txt", Link("none/new.txt")}},
                  .args = {"cover", "-o", "@link.txt", "@in.txt"},
                  .status = kFailureStatus,
                  .message = "tessary: cannot create a file beside '@none/new.txt': No such file "
                             "or directory"},
        FaultCase{.name = "LinkLoop",
                  .before = {{"in.txt", File(kTriangle)},
                             {"a.txt", Link("b.txt")},
                             {"b.txt", Link("a.txt")}},
                  .args = {"cover", "-o", "@a.txt", "@in.txt"},
                  .status = kFailureStatus,
                  .message = "tessary: cannot open '@a.txt': Too many levels of symbolic links"},
        FaultCase{.name = "LinkToAFifo",
                  .before = {{"in.txt", File(kTriangle)}, {"fifo", Fifo()}, {"link", Link("fifo")}},
                  .args = {"cover", "-o", "@link", "@in.txt"},
                  .fifo = FifoUse::kRead,
                  .received = kCover},
        FaultCase{.name = "LinkToDevFull",
                  .before = {{"in.txt", File(kTriangle)}, {"full", Link("/dev/full")}},
                  .args = {"cover", "-o", "@full", "@in.txt"},
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '@full': No space left on device"},
        // A link to the program's own standard output, as /dev/stdout is:
        // written as standard output is, appended to a file opened by >>.
        FaultCase{.name = "StandardOutputLinkToAFile",
                  .before = {{"in.txt", File(kTriangle)},
                             {"stdout.txt", File("earlier\n")},
                             {"stdout", Link("/proc/self/fd/1")}},
                  .args = {"cover", "-o", "@stdout", "@in.txt"},
                  .output = Output::kFolderFile,
                  .changes = {{"stdout.txt", File(std::string("earlier\n") + kCover)}}},
        FaultCase{.name = "StandardOutputLinkToAPipe",
                  .before = {{"in.txt", File(kTriangle)}, {"stdout", Link("/proc/self/fd/1")}},
                  .args = {"cover", "-o", "@stdout", "@in.txt"},
                  .received = kCover},
        // A file name of NAME_MAX bytes: its temporary name is cut to fit.
        FaultCase{.name = "LongestOutputName",
                  .before = {{"in.txt", File(kTriangle)}},
                  .args = {"cover", "-o", "@" + kLongestName, "@in.txt"},
                  .changes = {{kLongestName, File(kCover)}}},

        // Failed writes: one line, status 1, and no file left behind.
        FaultCase{.name = "FullDiskWithWorkerThreads",
                  .before = {{"tall.txt", File(kTallSliver)}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kTallGrid, "--format", "codes",
                           "@tall.txt"},
                  .output = Output::kFull,
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '<stdout>': No space left on device"},
        FaultCase{.name = "BrokenPipe",
                  .before = {{"wide.txt", File(kWideTriangle)}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kWideGrid, "--format", "codes",
                           "@wide.txt"},
                  .output = Output::kClosedPipe,
                  .ignored_signals = {SIGPIPE},
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '<stdout>': Broken pipe"},
        FaultCase{.name = "FileSizeLimit",
                  .before = {{"wide.txt", File(kWideTriangle)}, {"out.txt", File("old")}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kWideGrid, "--format", "codes",
                           "-o", "@out.txt", "@wide.txt"},
                  .limits = {{RLIMIT_FSIZE, kFileSizeLimit}},
                  .ignored_signals = {SIGXFSZ},
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '@out.txt': File too large"},
        FaultCase{.name = "FileSizeLimitWithWorkerThreads",
                  .before = {{"tall.txt", File(kTallSliver)}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kTallGrid, "--format", "codes",
                           "-o", "@out.txt", "@tall.txt"},
                  .limits = {{RLIMIT_FSIZE, kFileSizeLimit}},
                  .ignored_signals = {SIGXFSZ},
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '@out.txt': File too large"},

        // Ctrl+C wherever the program waits or reads without end: status 130.
        FaultCase{.name = "InterruptedWriteToAPipe",
                  .before = {{"wide.txt", File(kWideTriangle)}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kWideGrid, "--format", "codes",
                           "@wide.txt"},
                  .output = Output::kUnreadPipe,
                  .stop = Stop::kWhenWriteWaits,
                  .status = kInterruptedStatus},
        FaultCase{.name = "InterruptedWriteToAFifo",
                  .before = {{"wide.txt", File(kWideTriangle)}, {"fifo", Fifo()}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kWideGrid, "--format", "codes",
                           "-o", "@fifo", "@wide.txt"},
                  .fifo = FifoUse::kHeld,
                  .stop = Stop::kWhenWriteWaits,
                  .status = kInterruptedStatus},
        FaultCase{.name = "InterruptOnAWorkerThreadEndsTheWrite",
                  .before = {{"long.txt", File(kLongBuild)}},
                  .args = {"cover", "--mode", "scan", "--ndiv", kLongGrid, "--format", "codes",
                           "@long.txt"},
                  .output = Output::kUnreadPipe,
                  .stop = Stop::kWorkerWhenWriteWaits,
                  .status = kInterruptedStatus},
        FaultCase{.name = "InterruptedOpenOfAnInputFifo",
                  .before = {{"fifo", Fifo()}},
                  .args = {"cover", "@fifo"},
                  .stop = Stop::kWhenOpenWaits,
                  .status = kInterruptedStatus},
        FaultCase{.name = "InterruptedReadOfDevZero",
                  .args = {"cover", "/dev/zero"},
                  .limits = kReadingLimits,
                  .stop = Stop::kWhenMuchRead,
                  .status = kInterruptedStatus},
        FaultCase{.name = "InterruptedReadOfAnEndlessPipe",
                  .args = {"cover", "-"},
                  .input = Input::kEndless,
                  .limits = kReadingLimits,
                  .stop = Stop::kWhenMuchRead,
                  .status = kInterruptedStatus},

        // Answers on standard output through stdio, flushed before the end.
        FaultCase{.name = "CodeToAFullDisk",
                  .args = {"code", "5", "3", "--ndiv", "8"},
                  .output = Output::kFull,
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '<stdout>': No space left on device"},
        FaultCase{.name = "HelpToAFullDisk",
                  .args = {"--help"},
                  .output = Output::kFull,
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '<stdout>': No space left on device"},
        FaultCase{.name = "CoverHelpToAFullDisk",
                  .args = {"cover", "--help"},
                  .output = Output::kFull,
                  .status = kFailureStatus,
                  .message = "tessary: cannot write '<stdout>': No space left on device"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Too little address space for the build's worker threads: an error of one
// line, never an abort, and no file left behind. Where the machine has few
// cores the build may fit in the space, and then the file is complete.
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer needs far more address space
TEST_F(FaultFolder, AddressSpaceLimitEndsWithOneLineAndNoFile) {
  constexpr rlim_t kAddressSpace = rlim_t{300000} << 10;  // ulimit -v 300000
  Make(folder_, {{"tall.txt", File(kTallSliver)}});
  RunSetup setup{.limits = {{RLIMIT_AS, kAddressSpace}}};
  RunningTessary run({"cover", "--mode", "scan", "--ndiv", kTallGrid, "--format", "codes", "-o",
                      Path("out.txt"), Path("tall.txt")},
                     setup);
  ProgramResult result;
  ASSERT_TRUE(run.WaitForEnd(result));
  ASSERT_TRUE(result.exited) << "ended by a signal";
  const Entries entries = EntriesOf(folder_);
  if (result.exit_status == 0) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries.contains("out.txt"));
    return;
  }
  EXPECT_EQ(result.exit_status, kFailureStatus);
  EXPECT_TRUE(result.err.starts_with("tessary: ")) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(entries.size(), 1u) << "a file left behind";
}
#endif

// A run killed outright cannot remove its unfinished file: its name tells
// the file it was to become, its start at least, and cover --help says so.
TEST_F(FaultFolder, KilledRunLeavesATemporaryNamedAfterItsFile) {
  Make(folder_, {{"long.txt", File(kLongBuild)}});
  RunningTessary run({"cover", "--mode", "scan", "--ndiv", kLongGrid, "--format", "codes", "-o",
                      Path(kLongestName), Path("long.txt")},
                     RunSetup{});
  const auto names = [this] {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(folder_))
      found.push_back(item.path().filename().string());
    return found;
  };
  const auto has_temporary = [&names] {
    const std::vector<std::string> found = names();
    return std::any_of(found.begin(), found.end(), [](const auto& n) { return n[0] == '.'; });
  };
  ASSERT_TRUE(run.WaitUntil(has_temporary));
  kill(run.Pid(), SIGKILL);
  ProgramResult result;
  ASSERT_TRUE(run.WaitForEnd(result));
  EXPECT_FALSE(result.exited) << "it ended before the kill";
  std::vector<std::string> left = names();
  std::erase(left, "long.txt");
  ASSERT_EQ(left.size(), 1u);  // the temporary file alone besides the input
  const std::string& name = left.front();
  const std::size_t mark = name.rfind(kTemporaryMark);
  ASSERT_NE(mark, std::string::npos) << name;
  EXPECT_EQ(name.size(), mark + kTemporaryMark.size() + kTemporaryUniqueLength) << name;
  EXPECT_LE(name.size(), std::size_t{NAME_MAX});
  // As much of the name as fits, cut between characters (of at most 4 bytes).
  constexpr std::size_t kLongestCharacter = 4;
  const std::string start = name.substr(1, mark - 1);
  EXPECT_TRUE(kLongestName.starts_with(start)) << name;
  EXPECT_GE(name.size() + kLongestCharacter - 1, std::size_t{NAME_MAX}) << name;
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  EXPECT_NE(static_cast<unsigned char>(kLongestName[start.size()]) & kContinuationMask,
            kContinuation)
      << name;

  const ProgramResult help = RunTessary({"cover", "--help"});
  EXPECT_NE(help.out.find(".NAME" + std::string(kTemporaryMark) + "XXXXXX"), std::string::npos);
}

// A file system that fills up while the output is written: a tmpfs of
// 64 KiB on a folder of the test's own, mounted in a mount namespace of one
// thread's own, which no other process sees and which goes with the thread.
TEST_F(FaultFolder, FullFileSystemUnderOutputLeavesNoFile) {
  Make(folder_, {{"wide.txt", File(kWideTriangle)}, {"small", Folder()}});
  const std::string small = Path("small");
  bool mounted = false;
  ProgramResult result;
  Entries left;
  std::thread in_namespace([&] {
    mounted = unshare(CLONE_NEWNS) == 0 &&
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted) return;
    result = RunTessary({"cover", "--mode", "scan", "--ndiv", kWideGrid, "--format", "codes", "-o",
                         small + "/out.txt", Path("wide.txt")});
    left = EntriesOf(small);
    umount(small.c_str());
  });
  in_namespace.join();
  if (!mounted) GTEST_SKIP() << "no private mount namespace with a tmpfs here";
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, kFailureStatus);
  EXPECT_EQ(result.err, "tessary: cannot write '" + small + "/out.txt': No space left on device\n");
  EXPECT_EQ(left, Entries{});
}

}  // namespace
}  // namespace tessary
