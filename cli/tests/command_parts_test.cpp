// The smaller parts of the commands: the default grid, the code command,
// the code lists of combine, the
// progress line, reading the input and writing the output file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "code_command.h"
#include "combine_command.h"
#include "input_source.h"
#include "outline_set.h"
#include "output_target.h"
#include "progress_bar.h"
#include "quoted_text.h"
#include "tessary/qc.h"

namespace tessary {
namespace {

// An input and what ParseCodeList should make of it. When codes holds nothing, the test stops
// before it looks at the finest code and its line.
struct CodeListCase {
  const char* name;
  std::string text;
  std::optional<std::vector<std::string>> codes;  // nothing: not a code list
  std::string finest;                             // the first code of the most digits
  std::size_t finest_line = 0;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CodeListCase& c, std::ostream* os) { *os << c.name; }

// This fixture hides the type of the same name in the enclosing namespace, which is why the test
// below writes tessary::CodeList.
class CodeList : public testing::TestWithParam<CodeListCase> {};

TEST_P(CodeList, ReadsTheCodesOrSaysItIsNone) {
  const std::optional<tessary::CodeList> list = ParseCodeList("in.codes", GetParam().text);
  // An assertion, not an expectation: past this point both sides hold a value or neither does, so
  // one check of list covers both dereferences.
  ASSERT_EQ(list.has_value(), GetParam().codes.has_value());
  if (!list) return;
  std::vector<std::string> texts;
  for (const CellCode code : list->codes) texts.push_back(code.ToString());
  EXPECT_EQ(texts, *GetParam().codes);
  EXPECT_EQ(list->finest.ToString(), GetParam().finest);
  EXPECT_EQ(list->finest_line, GetParam().finest_line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeList,
    testing::Values(
        CodeListCase{"OnePerLine", "003\n12\n", std::vector<std::string>{"003", "12"}, "003", 1},
        CodeListCase{"BlankLinesAndCarriageReturns", "\r\n003\r\n\n 12 \r\n0123\n2222\n",
                     std::vector<std::string>{"003", "12", "0123", "2222"}, "0123", 5},
        CodeListCase{"ByteOrderMark",
                     "\xEF\xBB\xBF"
                     "003\n",
                     std::vector<std::string>{"003"}, "003", 1},
        CodeListCase{"AnOutline", "0 0\n4 2\n0 4\n", std::nullopt, "", 0},
        CodeListCase{"AnOutlineWithACommentFirst", "# 0\n0 0\n", std::nullopt, "", 0},
        CodeListCase{"Empty", "\n\n", std::nullopt, "", 0}),
    [](const testing::TestParamInfo<CodeListCase>& info) { return std::string(info.param.name); });

struct CodeListErrorCase {
  const char* name;
  std::string text;
  std::string message;
};

void PrintTo(const CodeListErrorCase& c, std::ostream* os) { *os << c.name; }

class CodeListRefuses : public testing::TestWithParam<CodeListErrorCase> {};

TEST_P(CodeListRefuses, WithFileAndLine) {
  try {
    ParseCodeList("in.codes", GetParam().text);
    // Reached only when nothing was thrown. FAIL records the failure and returns from the test, so
    // it is not caught below.
    FAIL() << "no error";
  } catch (const InputError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeListRefuses,
    testing::Values(CodeListErrorCase{"LaterLineNotACode", "0\n\n01\n0 4\n",
                                      "in.codes:4: expected a code (digits 0 to 3), found '0 4'"},
                    CodeListErrorCase{"DigitBeyondThree", "0\n0124\n",
                                      "in.codes:2: expected a code (digits 0 to 3), found '0124'"},
                    CodeListErrorCase{
                        "ControlCharactersShownEscaped", "0\n\x1b[2J\n",
                        "in.codes:2: expected a code (digits 0 to 3), found '\\x1b[2J'"},
                    CodeListErrorCase{
                        "TooManyDigits", "0\n" + std::string(31, '1') + "\n",
                        "in.codes:2: code '" + std::string(31, '1') + "' has more than 30 digits"},
                    CodeListErrorCase{"TooManyDigitsCutShort", std::string(100, '1'),
                                      "in.codes:1: code '" + std::string(kQuotedTextLimit, '1') +
                                          "'... has more than 30 digits"}),
    [](const testing::TestParamInfo<CodeListErrorCase>& info) {
      return std::string(info.param.name);
    });

// A ring and the number of divisions expected for it; ndiv holds nothing where no grid is large
// enough.
struct GridCase {
  const char* name;
  std::vector<Vertex> ring;
  std::optional<int64_t> ndiv;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class SmallestGrid : public testing::TestWithParam<GridCase> {};

TEST_P(SmallestGrid, HoldsEveryVertex) {
  OutlineSet set;
  set.outlines.resize(1);
  // An empty ring is not added, so the case without vertices tests an outline that has no rings at
  // all.
  if (!GetParam().ring.empty()) set.AddRing(set.outlines[0], GetParam().ring);
  EXPECT_EQ(SmallestGridHolding(set), GetParam().ndiv);
}

// Coordinates run from 0 to the divisions less one, and the grid is a power of two: a largest
// coordinate of 127 fits 128 divisions, while 128 needs 256. Negative coordinates do not enlarge
// the grid, which is never smaller than 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmallestGrid,
    testing::Values(GridCase{"NoVertices", {}, 1}, GridCase{"Origin", {{0, 0}}, 1},
                    GridCase{"Negative", {{-5, -3}}, 1}, GridCase{"One", {{1, 0}}, 2},
                    GridCase{"DemoCorner", {{124, 0}, {5, 127}}, 128},
                    GridCase{"PowerItself", {{0, 128}}, 256},
                    GridCase{"LargestGrid", {{kMaxDivisions - 1, 0}}, kMaxDivisions},
                    GridCase{"BeyondLargestGrid", {{0, kMaxDivisions}}, std::nullopt}),
    [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// The three counts of repairs, in the order in which the summary names them, and the expected
// line.
struct SummaryCase {
  const char* name;
  InputRepairs repairs;
  std::string summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class RepairLine : public testing::TestWithParam<SummaryCase> {};

TEST_P(RepairLine, NamesTheRepairsThatHappened) {
  EXPECT_EQ(RepairSummary(GetParam().repairs, 64), GetParam().summary);
}

// A count of zero leaves its part out together with the comma, and three zeros give an empty text.
// A count of one takes the singular in both noun and participle phrase, as "1 ring" and "1 vertex"
// show. The 64 in the texts is the grid size the test passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairLine,
    testing::Values(
        SummaryCase{"None", {}, ""},
        SummaryCase{"All",
                    {3, 2, 5},
                    "3 rings of fewer than four positions left out, 2 unclosed rings closed, 5 "
                    "vertices outside the grid of 64 clipped"},
        SummaryCase{"OneOfEach",
                    {1, 1, 1},
                    "1 ring of fewer than four positions left out, 1 unclosed ring closed, 1 "
                    "vertex outside the grid of 64 clipped"},
        SummaryCase{"OnlyTheLast", {0, 0, 7}, "7 vertices outside the grid of 64 clipped"},
        SummaryCase{"FirstAndLast",
                    {2, 0, 1},
                    "2 rings of fewer than four positions left out, 1 vertex outside the grid of "
                    "64 clipped"}),
    [](const testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

// The QuadCode of the same unit cell, made by the Region's own code type.
std::string QuadCodeText(int64_t i, int64_t j, int nquits) {
  std::ostringstream text;
  // The casts lose nothing here, as the test's grids end at 2^20 divisions.
  text << QuadCode(static_cast<int32_t>(i), static_cast<int32_t>(j), static_cast<int16_t>(nquits));
  return text.str();
}

// Compares CodeOfUnitCell with an independent coder and then feeds the code back through
// DescribeCell, so the two functions are also checked as inverses of each other. The fixed seed
// gives the same cells in every run.
TEST(CodeCommand, AgreesWithQuadCodeBothWays) {
  std::mt19937_64 random(15);
  // 100 is the one size that is not a power of two; its cells are coded on the 128-wide grid above
  // it, with seven digits.
  for (const int64_t ndiv :
       {int64_t{1}, int64_t{2}, int64_t{100}, int64_t{128}, int64_t{16384}, int64_t{1} << 20}) {
    for (int n = 0; n < 200; ++n) {
      const int64_t i = static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv));
      const int64_t j = static_cast<int64_t>(random() % static_cast<uint64_t>(ndiv));
      const std::string code = CodeOfUnitCell(i, j, ndiv);
      // The level is taken from the code's own length, so both comparisons below depend on it: a
      // unit cell's level is its number of digits, and its side is 1.
      const int nquits = static_cast<int>(code.size());
      ASSERT_EQ(code, QuadCodeText(i, j, nquits));
      ASSERT_EQ(DescribeCell(code, ndiv), "row " + std::to_string(i) + " column " +
                                              std::to_string(j) + " level " +
                                              std::to_string(nquits) + " side 1");
    }
  }
}

// Each digit halves the side and adds twice the row bit to the column bit. For "21" on 8
// divisions, 2 moves down by 4 and 1 then moves right by 2, leaving row 4, column 2 and side 2.
// The empty code is the whole grid.
TEST(CodeCommand, DescribesLargerCells) {
  EXPECT_EQ(DescribeCell("21", 8), "row 4 column 2 level 2 side 2");
  EXPECT_EQ(DescribeCell("", 8), "row 0 column 0 level 0 side 8");
  EXPECT_EQ(DescribeCell("3", kMaxDivisions),
            "row 536870912 column 536870912 level 1 side 536870912");
}

// One struct serves both directions: an empty code means that i and j are used, otherwise the code
// is and they are ignored.
struct CodeErrorCase {
  const char* name;
  std::string code;
  int64_t i, j, ndiv;
  const char* message;
};

void PrintTo(const CodeErrorCase& c, std::ostream* os) { *os << c.name; }

class CodeCommandRefuses : public testing::TestWithParam<CodeErrorCase> {};

TEST_P(CodeCommandRefuses, WithMessage) {
  const CodeErrorCase& c = GetParam();
  try {
    // An empty code therefore cannot stand for the whole grid in these cases.
    if (c.code.empty()) {
      CodeOfUnitCell(c.i, c.j, c.ndiv);
    } else {
      DescribeCell(c.code, c.ndiv);
    }
    FAIL() << "no error";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
}

// A grid of 8 has three levels, so four digits are too many. On 100 divisions, 2222222 is well
// formed, but its seven row bits add up to 64+32+16+8+4+2+1 = 127, which is past the last row, 99.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeCommandRefuses,
    testing::Values(
        CodeErrorCase{"RowOutside", "", 100, 0, 100, "row 100 is outside the grid (0 to 99)"},
        CodeErrorCase{"NegativeColumn", "", 0, -1, 100, "column -1 is outside the grid (0 to 99)"},
        CodeErrorCase{"TooManyDigits", "0123", 0, 0, 8,
                      "'0123' is not a code of the grid: up to 3 digits 0 to 3"},
        CodeErrorCase{"BadDigit", "04", 0, 0, 8,
                      "'04' is not a code of the grid: up to 3 digits 0 to 3"},
        // 3 on a grid of 100 (128 codes a side) starts at row 64 but 1111111 at row 127.
        CodeErrorCase{"CellBeyondTheDivisions", "2222222", 0, 0, 100,
                      "the cell's row 127 is outside the grid (0 to 99)"}),
    [](const testing::TestParamInfo<CodeErrorCase>& info) { return std::string(info.param.name); });

// The bar has 30 places, so one half fills 15. Three million codes in 2 s make 1.5 M codes/s, and
// a first half that took 2 s leaves 2 s for the second. With no progress there is nothing to
// estimate from, so the time left is missing.
TEST(ProgressLine, ShowsBarPercentRateAndTimeLeft) {
  EXPECT_EQ(ProgressLine(0.5, 3'000'000, std::chrono::seconds(2)),
            "[###############...............]  50%  1.5 M codes/s  2 s left");
  EXPECT_EQ(ProgressLine(0.0, 0, std::chrono::seconds(1)),
            "[..............................]   0%  0 codes/s");
  EXPECT_EQ(ProgressLine(1.0, 500, std::chrono::seconds(1)),
            "[##############################] 100%  500 codes/s  0 s left");
}

// What a bar writes to a pipe (one line per redraw) as its clock advances
// by `step` between updates.
std::string BarOutput(int updates, std::chrono::milliseconds step) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  // The bar's clock reads this variable by reference, so time passes only when the loop advances
  // it and the test never sleeps.
  ProgressClock::time_point now{};
  {
    ProgressBar bar(
        fds[1], false, [] { return uint64_t{0}; }, [&now] { return now; });
    // The pipe is not read until the bar has finished, so all of its output has to fit in the
    // pipe's buffer; otherwise the write would block for good.
    for (int k = 0; k < updates; ++k) {
      now += step;
      bar.Update(static_cast<double>(k) / updates);
    }
    bar.Finish();
  }
  // The write end must be closed before reading, or read would wait for more instead of returning
  // 0 at the end.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  return text;
}

TEST(ProgressBar, NothingDuringTheFirstHalfSecond) {
  // 49 steps of 10 ms end at 490 ms, just short of the half second, and Finish adds no line
  // either.
  EXPECT_EQ(BarOutput(49, std::chrono::milliseconds(10)), "");
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecond) {
  // 1000 updates 1 ms apart: shown from 500 ms on, every 100 ms.
  const std::string text = BarOutput(1000, std::chrono::milliseconds(1));
  // The six are the redraws at 500, 600, 700, 800, 900 and 1000 ms.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
}

// Gives each test an empty directory to write in. The process id in its name keeps test processes
// that run at the same time apart, and TearDown removes it even after a failed assertion.
class OutputTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("tessary-output-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Counts the entries directly in the directory, which is how the tests notice a temporary file
  // left behind. A default-constructed directory_iterator is the end of the range.
  std::size_t FilesInDirectory() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory_),
                                                  std::filesystem::directory_iterator()));
  }

  std::filesystem::path directory_;
};

TEST_F(OutputTargetTest, FileAppearsOnlyWhenCommitted) {
  const std::string path = (directory_ / "out.txt").string();
  {
    OutputTarget target(path);
    target.Buffer().Append("hello\n");
    // Flushed first, so the check that follows shows that Commit, not the flush, makes the path
    // appear.
    target.Buffer().Flush();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(FilesInDirectory(), 1u);  // the temporary file beside it
    target.Commit();
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "hello\n");
  // Still one file: the temporary one is no longer beside the output.
  EXPECT_EQ(FilesInDirectory(), 1u);
}

TEST_F(OutputTargetTest, UncommittedFileLeavesOldContentsAlone) {
  const std::string path = (directory_ / "out.txt").string();
  // The unnamed stream is closed at the end of this statement, so the old contents are on disk
  // before the target is opened.
  std::ofstream(path) << "old";
  {
    OutputTarget target(path);
    target.Buffer().Append("new");
    target.Buffer().Flush();
  }
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old");
  // The target went out of scope without Commit and left no temporary file behind.
  EXPECT_EQ(FilesInDirectory(), 1u);
}

TEST_F(OutputTargetTest, MissingDirectoryIsAnError) {
  // The directory "no" is never created, so the constructor itself has to throw.
  const std::string path = (directory_ / "no" / "out.txt").string();
  try {
    OutputTarget target(path);
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create a file beside '" + path + "': No such file or directory");
  }
}

// Standard input redirected from a file that an earlier reader has partly
// read: the program gets the rest, as any reader of standard input would.
// A path that names no regular file (a pipe, a device such as /dev/null) is
// written where it stands: renaming a file over it would replace it.
TEST_F(OutputTargetTest, FifoIsWrittenInPlace) {
  const std::string path = (directory_ / "fifo").string();
  ASSERT_EQ(mkfifo(path.c_str(), S_IRUSR | S_IWUSR), 0);
  // Opened before the target and without blocking: opening a FIFO to write normally waits for a
  // reader, and opening one to read would wait for a writer, which in a single thread would never
  // come.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    OutputTarget target(path);
    target.Buffer().Append("hello\n");
    target.Commit();
  }
  char text[16] = {};
  // The writer is gone by now, but its bytes stay in the pipe as long as this reader is open.
  const ssize_t got = read(reader, text, sizeof text);
  close(reader);
  // A failed read gives -1, which would become a huge length if it were not raised to 0.
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(std::max<ssize_t>(got, 0))), "hello\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // No temporary file was left beside the FIFO, and the check above shows that the path still
  // names it.
  EXPECT_EQ(FilesInDirectory(), 1u);
}

TEST_F(OutputTargetTest, ReplacedFileKeepsItsPermissions) {
  const std::string path = (directory_ / "out.txt").string();
  std::ofstream(path) << "old";
  const mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
  ASSERT_EQ(chmod(path.c_str(), kOwnerOnly), 0);
  {
    OutputTarget target(path);
    target.Buffer().Append("new");
    target.Commit();
  }
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // st_mode also holds the file type, so it is masked down to the permission bits before the
  // comparison.
  EXPECT_EQ(info.st_mode & ALLPERMS, kOwnerOnly);
}

using InputSourceTest = OutputTargetTest;

TEST_F(InputSourceTest, StandardInputFromAFileIsReadFromWhereItStands) {
  const std::string path = (directory_ / "in.txt").string();
  const std::string read_before = "read before\n";
  std::ofstream(path) << read_before << "0 0\n0 4\n";
  const int file = open(path.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  const off_t offset = static_cast<off_t>(read_before.size());
  // Duplicated descriptors share one file offset, so standard input will start after the first
  // line, at "0 0".
  ASSERT_EQ(lseek(file, offset, SEEK_SET), offset);
  // Standard input belongs to the whole process, so it is saved here and put back for the tests
  // that run later.
  const int saved_input = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(file, STDIN_FILENO), STDIN_FILENO);
  close(file);
  const InputSource source = ReadInputSource(kStandardInputPath);
  // Put back before the expectations are checked, so that a failed one cannot leave standard input
  // redirected.
  dup2(saved_input, STDIN_FILENO);
  close(saved_input);
  EXPECT_EQ(source.name, "<stdin>");
  EXPECT_EQ(std::string(source.content.data(), source.content.size()), "0 0\n0 4\n");
}

}  // namespace
}  // namespace tessary
