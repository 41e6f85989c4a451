// The real tessary program, run as a person would run it: its covers against
// the Region and the plain scan model, its formats, its errors and its
// interruption.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_run.h"
#include "real_model.h"
#include "scan_model.h"
#include "tessary/cover.h"
#include "tessary/demo_outline.h"
#include "tessary/qcreg.h"

namespace tessary {
namespace {

// The status for work that fails once the command line is accepted: an input that cannot be
// opened, read or parsed, data that --strict refuses, an output that cannot be written.
// ProgramRefuses expects exactly one line on standard error with it.
constexpr int kFailureStatus = 1;
// The status for a command line the program refuses. ProgramRefuses also takes it as the sign that
// a usage line must follow the message, so a case given the wrong status constant fails on the
// lines as well as on the status.
constexpr int kUsageStatus = 2;
// Shells report a process ended by signal n as 128 + n, and SIGINT is 2, which gives 130. The
// interruption tests check result.exited beside this number, so the program has to exit with it.
constexpr int kInterruptedStatus = 130;
// Compared as a prefix of the second line of standard error. Usage errors of code and combine are
// checked against the same text, so the usage of cover must come first whichever command was
// given.
constexpr const char* kUsageLine = "usage: tessary cover [--ndiv N]";
// A relative path, so std::filesystem::exists looks for a file of this name in the working
// directory of the test process, not in the test's own directory.
constexpr const char* kStandardStreamPath = "-";

using Ring = std::vector<Point>;
using Cells = std::set<std::pair<uint32_t, uint32_t>>;

// Gives each test a directory of its own, made before the body and removed after it. Several tests
// count the entries in it to prove that a run left nothing behind, so a helper that writes an
// extra file there changes what those tests must expect.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test's name keeps
    // the tests of one process apart.
    directory_ = std::filesystem::temp_directory_path() /
                 ("tessary-program-test-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name of a parameterised test contains a slash, as in
    // WithStatusAndOneClearLine/MissingFile, so the path can be two levels deep. create_directory
    // would fail there because the parent does not exist yet.
    std::filesystem::create_directories(directory_);
  }
  // GoogleTest calls this even when an ASSERT ended the test body early, so inputs and half-made
  // outputs of a failed test are removed too.
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // Returns the full path, ready to be an argument of the program. A file of the same name is
  // overwritten, which the loops over seeds and modes rely on when they write one name again and
  // again.
  std::string WriteFile(const std::string& name, const std::string& text) const {
    const std::string path = (directory_ / name).string();
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. The text is therefore complete on disk before the path is returned and the
    // program can open it.
    std::ofstream(path) << text;
    return path;
  }

  // `args` with each "@NAME" replaced by the path of file NAME.
  std::vector<std::string> WithPaths(const std::vector<std::string>& args) const {
    // The arguments of the parameterised cases are built before the test directory exists, so they
    // name files by "@NAME" and the real path is put in here, when the test runs.
    std::vector<std::string> with_paths;
    for (const std::string& arg : args) {
      // Only a leading "@" is replaced, so a path cannot be given in the --name=@NAME form. A bare
      // "@" becomes directory_ / "", which is the directory with a slash at its end; the case
      // UnreadableFile uses that to hand the program a directory.
      with_paths.push_back(arg.starts_with("@") ? (directory_ / arg.substr(1)).string() : arg);
    }
    return with_paths;
  }

  // Counts the direct entries of the directory, subdirectories and names that begin with a dot
  // included, without descending. A temporary file left beside an output therefore raises the
  // count whatever it is called.
  std::size_t FilesInDirectory() const {
    // A directory iterator has no size, so std::distance steps from the first entry to the
    // default-constructed iterator, which is the end. The signed result is cast to compare cleanly
    // with the unsigned counts in the tests.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory_),
                                                  std::filesystem::directory_iterator()));
  }

  // Set in SetUp and left unchanged afterwards; the helpers that build paths from it are const.
  std::filesystem::path directory_;
};

// Rings in the text form, one vertex per line, a blank line after each ring.
std::string TextOf(const std::vector<Ring>& rings) {
  // The text opens with a comment line, so the tests that use it also need the reader to skip
  // lines that begin with "#".
  std::string text = "# rings for the test\n";
  for (const Ring& ring : rings) {
    // Row first, then column, the opposite of the GeoJSON order. The first vertex is not repeated
    // at the end: in the text form a ring closes by itself.
    for (const Point& p : ring) text += std::to_string(p.i) + " " + std::to_string(p.j) + "\n";
    // The blank line is what separates the rings; without it the vertices of two rings would run
    // on as one. One also follows the last ring, so the reader meets a separator with nothing
    // after it.
    text += "\n";
  }
  return text;
}

// A GeoJSON ring: [x, y] = [column, row], closed by repeating the first position.
std::string GeoJsonRing(const Ring& ring) {
  // The ring must not be empty, since its first vertex is read again for the closing position. The
  // vertex in row 20, column 4 is written [4,20].
  std::string text = "[";
  // Each position brings its own trailing comma, which is right even for the last vertex because
  // the closing position still follows.
  for (const Point& p : ring) text += "[" + std::to_string(p.j) + "," + std::to_string(p.i) + "],";
  return text + "[" + std::to_string(ring[0].j) + "," + std::to_string(ring[0].i) + "]]";
}

// Writes the coordinates of one polygon: the first ring is the outer one and the others are its
// holes, as GeoJSON orders them. The result serves both a Polygon and one member of a
// MultiPolygon.
std::string GeoJsonPolygonCoordinates(const std::vector<Ring>& rings) {
  std::string text = "[";
  // The text is just "[" before the first ring, so a size above 1 means that a ring has been
  // written and a comma is due.
  for (const Ring& ring : rings) text += (text.size() > 1 ? "," : "") + GeoJsonRing(ring);
  return text + "]";
}

// A double in the shortest form that reads back the same.
std::string JsonNumber(double value) {
  // The shortest form of a double that reads back the same takes at most 24 characters, as in
  // -2.2250738585072014e-308, so 32 are enough and the result's error code need not be looked at.
  char text[32];
  // std::to_chars writes no terminating null, so the string is made from the start of the buffer
  // and the end pointer that the call returns. The value must be finite: "inf" or "nan" would not
  // be JSON.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A GeoJSON Polygon of rings of positions [x, y], each closed by repeating
// its first position.
std::string GeoJsonPolygonOfPositions(const model::PositionRings& rings) {
  // Positions are already x, y and are written in that order, unlike the Points of GeoJsonRing,
  // which are row, column and have to be swapped.
  std::string text = R"({"type":"Polygon","coordinates":[)";
  for (std::size_t r = 0; r < rings.size(); ++r) {
    text += r > 0 ? ",[" : "[";
    for (const Position& p : rings[r]) text += "[" + JsonNumber(p.x) + "," + JsonNumber(p.y) + "],";
    // Repeats the first position to close the ring, so the rings passed in must be open and must
    // not be empty.
    text += "[" + JsonNumber(rings[r][0].x) + "," + JsonNumber(rings[r][0].y) + "]]";
  }
  return text + "]}";
}

// Rings whose first vertices share one row, joined into one ring by
// horizontal bridges between those vertices: each ring is walked and closed,
// then the next one begins in the same row.
Ring Bridged(const std::vector<Ring>& rings) {
  // Rings a0 a1 a2 and b0 b1 b2 become a0 a1 a2 a0 b0 b1 b2 b0, and the ring's own closing edge
  // leads from b0 back to a0. The bridges stay in one row only if the first vertices share it;
  // nothing here checks that, so callers must choose their rings accordingly.
  Ring joined;
  for (const Ring& ring : rings) {
    joined.insert(joined.end(), ring.begin(), ring.end());
    // Returns to the ring's first vertex before the next ring begins. Without it the joined
    // outline would leave from the ring's last vertex, and an edge of the ring would be replaced
    // by a slanted bridge.
    joined.push_back(ring.front());
  }
  return joined;
}

// Lets the library's Region print its own cover of one ring, which is the expected text for the
// program's default format in scan mode. Region takes a single ring, so tests with several rings
// pass them through Bridged first.
std::string RegionListing(Ring ring, int32_t ndiv) {
  // The header points into the ring, so the ring is taken by value: the pointer stays good until
  // the function returns, and the caller's ring is out of reach. The count is 16 bits wide, which
  // limits a ring to 32767 vertices; the cast is needed because braces refuse a narrowing
  // conversion.
  PointListHeader header{static_cast<int16_t>(ring.size()), ndiv, ring.data()};
  const Region region(header);
  std::ostringstream listing;
  listing << region;
  return listing.str();
}

// Splits at line ends. Empty text gives no lines, a blank line in the middle gives an empty
// string, and a final line counts the same with or without its newline, so comparisons through
// this function do not test the last newline.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "FIRST LAST" lines of the unit cells' numbers (digits in base four), adjacent ones joined.
std::string RangesOf(const Cells& cells, int nquits) {
  // Each cell becomes the number that its digits spell in base four. Row 5, column 3 on a grid of
  // 8 has the digits 213, which is 2 x 16 + 1 x 4 + 3 = 39.
  std::vector<uint64_t> numbers;
  for (const auto& [i, j] : cells)
    numbers.push_back(std::stoull(model::Digits(i, j, nquits), nullptr, 4));
  // The set yields cells row by row, which is not the order of their numbers: on a grid of 4, row
  // 0, column 2 is number 4, yet it comes before row 1, column 0, which is number 2. Unsorted,
  // neighbouring numbers would not meet and the ranges would break up.
  std::sort(numbers.begin(), numbers.end());
  std::string text;
  // Extends each range while the next number is one higher, then starts again behind it. The
  // numbers 4 5 6 9 give the lines "4 6" and "9 9"; no cells give an empty text. The cells are
  // distinct, so no number appears twice and a step of exactly 1 is the right test.
  for (std::size_t k = 0; k < numbers.size();) {
    std::size_t end = k;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) ++end;
    text += std::to_string(numbers[k]) + " " + std::to_string(numbers[end]) + "\n";
    k = end + 1;
  }
  return text;
}

// Copies the library's array into a ring of its own, so tests can write it out, pass it by value
// and bridge it like other rings.
Ring DemoOutline() { return Ring(demo_outline, demo_outline + demo_outline_length); }

// A random ring of 3 to 12 vertices in a grid of ndiv, its first vertex in `row`.
Ring RandomRing(std::mt19937& random, int32_t row, int32_t ndiv) {
  std::uniform_int_distribution<int32_t> coordinate(0, ndiv - 1);
  // The row is given, not drawn, because Bridged needs the first vertices of all its rings in one
  // row. The ring may well cross itself, which the covers have to cope with.
  Ring ring = {{row, coordinate(random)}};
  // Two to eleven vertices are added to the first one, which makes the 3 to 12 in all.
  const int vertices = std::uniform_int_distribution<int>(2, 11)(random);
  // The calls stand in braces, where C++ evaluates from left to right, so a seed gives the same
  // row and column draws whichever compiler is used. As arguments of a plain function call their
  // order would be open.
  for (int k = 0; k < vertices; ++k) ring.push_back({coordinate(random), coordinate(random)});
  return ring;
}

// Checks a clean run: normal end, status 0 and nothing on standard error. Runs that warn or print
// statistics write there and have to check their status themselves. The checks do not stop the
// test, so the comparisons after a call still run and report.
void ExpectSuccess(const ProgramResult& result) {
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

// Compares the program's output with the listing that Region prints for the same outline, once
// with the grid left to the program and once with it named.
TEST_F(ProgramTest, DemoOutlineGivesTheRegionListing) {
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const std::string listing = RegionListing(DemoOutline(), demo_outline_ndiv);
  // Pins the start of the expected listing itself. Without this, an empty or broken listing on the
  // library's side could match an equally broken output of the program.
  ASSERT_EQ(listing.substr(0, 14), "010122 010123 ");
  for (const std::vector<std::string>& grid :
       {std::vector<std::string>{}, std::vector<std::string>{"--ndiv", "128"}}) {
    std::vector<std::string> args = {"cover", "--mode", "scan", path};
    // The options of the grid go behind the path, so the second run also shows that options are
    // read after the operand.
    args.insert(args.end(), grid.begin(), grid.end());
    const ProgramResult result = RunTessary(args);
    ExpectSuccess(result);
    EXPECT_EQ(result.out, listing);
  }
}

// Runs the same input twice, to standard output and to a file, and compares the bytes. The input
// arrives through "-", so the file made by --output is the one thing that can be in the directory
// at the end.
TEST_F(ProgramTest, StandardInputAndOutputFileGiveTheSameCover) {
  const std::string text = TextOf({DemoOutline()});
  const ProgramResult piped = RunTessary({"cover", "--format", "codes", "-"}, text);
  ExpectSuccess(piped);
  const std::string output = (directory_ / "cover.txt").string();
  const ProgramResult to_file =
      RunTessary({"cover", "--format", "codes", "--output", output, "-"}, text);
  ExpectSuccess(to_file);
  // With a file named, the cover must not be written to standard output as well.
  EXPECT_EQ(to_file.out, "");
  std::ifstream in(output);
  // Reading through istreambuf_iterator keeps blanks and line ends, where the >> operator would
  // drop them, so the comparison is byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), piped.out);
  EXPECT_EQ(FilesInDirectory(), 1u);  // no temporary file left beside it
}

// A dash as the value of --output means the stream, and must not be taken as the name of a file to
// create.
TEST_F(ProgramTest, OutputDashIsStandardOutput) {
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const ProgramResult result = RunTessary({"cover", "--mode", "scan", "--output", "-", path});
  ExpectSuccess(result);
  EXPECT_EQ(result.out, RegionListing(DemoOutline(), demo_outline_ndiv));
  EXPECT_FALSE(std::filesystem::exists(kStandardStreamPath));
}

// The program reads the rings apart, while Region knows a single ring; the bridged ring is what
// makes the two comparable.
TEST_F(ProgramTest, SeveralTextRingsGiveTheCoverOfTheBridgedRing) {
  constexpr int32_t kNdiv = 64;
  // Fixed seeds make a failure repeatable, and the failing seed is printed. The rings that a seed
  // gives may differ between standard libraries, which does no harm because the expected listing
  // is computed from the same rings.
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    std::mt19937 random(seed);
    // Drawn once for the whole group and passed to each ring, since Bridged joins rings along the
    // row that their first vertices share.
    const int32_t row = std::uniform_int_distribution<int32_t>(0, kNdiv - 1)(random);
    std::vector<Ring> rings;
    // Two to five rings. With at most 12 vertices and one closing vertex each, the bridged ring
    // has at most 65, far below the limit of the header's count in RegionListing.
    for (int r = std::uniform_int_distribution<int>(2, 5)(random); r > 0; --r) {
      rings.push_back(RandomRing(random, row, kNdiv));
    }
    // The file is overwritten for each seed.
    const std::string path = WriteFile("rings.txt", TextOf(rings));
    const ProgramResult result =
        RunTessary({"cover", "--mode", "scan", "--ndiv", std::to_string(kNdiv), path});
    ExpectSuccess(result);
    EXPECT_EQ(result.out, RegionListing(Bridged(rings), kNdiv)) << "seed " << seed;
  }
}

// Each ring begins in row 20 so that Bridged can join them. That is why the outer ring starts at
// row 20, column 4: the point lies on its left side, between rows 60 and 4, and changes nothing in
// the shape.
TEST_F(ProgramTest, GeoJsonPolygonWithAHoleIsTheOuterRingLessTheHole) {
  const std::vector<Ring> rings = {{{20, 4}, {4, 4}, {4, 60}, {60, 60}, {60, 4}},
                                   {{20, 20}, {40, 24}, {30, 44}}};
  const std::string path = WriteFile(
      "hole.json", R"({"type":"Polygon","coordinates":)" + GeoJsonPolygonCoordinates(rings) + "}");
  const ProgramResult result = RunTessary({"cover", "--mode", "scan", "--ndiv", "64", path});
  ExpectSuccess(result);
  EXPECT_EQ(result.out, RegionListing(Bridged(rings), 64));
}

// Longitudes and latitudes mapped onto the grid, north at row 0, with --snap
// each vertex rounded to the nearest grid point: the cover of those grid
// points.
TEST_F(ProgramTest, SnapRoundsTheDataOntoTheGrid) {
  const std::string path = WriteFile(
      "degrees.json",
      R"({"type":"Polygon","coordinates":[[[-91.3,44.6],[89.9,45.5],[134.5,-67.4],[-90,-45],[-91.3,44.6]]]})");
  // With 8 divisions a column is 45 degrees wide and a row 22.5 high, counted from -180 and down
  // from 90. The position (-91.3, 44.6) falls at column 1.97 and row 2.02, so it rounds to row 2,
  // column 2; (134.5, -67.4) falls at column 6.99 and row 6.996, so it rounds to row 7, column 7.
  const ProgramResult result = RunTessary(
      {"cover", "--mode", "scan", "--ndiv", "8", "--extent", "-180,90,180,-90", "--snap", path});
  ExpectSuccess(result);
  EXPECT_EQ(result.out, RegionListing({{2, 2}, {2, 6}, {7, 7}, {6, 2}}, 8));
}

// Features that overlap, one of them a MultiPolygon whose second polygon has
// a hole; the cover holds every cell of any polygon.
class OverlappingFeatures : public ProgramTest {
 protected:
  // Named to the program by --ndiv in each test of this fixture. It has to agree with kNquits, and
  // the largest coordinate of the polygons, 127, stays inside it.
  static constexpr int kNdiv = 128;
  // The number of digits of a unit cell's code: 2 to the power 7 is 128. Change it together with
  // kNdiv, or the models cover another grid than the program.
  static constexpr int kNquits = 7;

  // Each polygon is a list of rings, the outer one first. The hole of the last polygon starts in
  // row 60 like its outer ring, which Bridged needs. The hole is also partly filled by the second
  // polygon: near row 65 it spans columns 101 to 105, while that triangle reaches to about column
  // 103, so those cells belong to the union.
  const std::vector<std::vector<Ring>> polygons_ = {
      {{{10, 10}, {10, 70}, {70, 70}, {70, 10}}},
      {{{40, 40}, {40, 120}, {100, 80}}},
      {{{90, 0}, {127, 30}, {127, 0}}},
      {{{60, 60}, {60, 126}, {126, 126}, {126, 60}}, {{60, 100}, {110, 110}, {80, 120}}},
  };

  // Writes the four polygons as three features: two Polygons, then a MultiPolygon that holds the
  // last two. Both geometry types and the way the program gathers features are thus tested with
  // one input.
  std::string Json() const {
    // Wraps a geometry in a Feature that carries a property, which the program has to read past.
    auto feature = [](const std::string& geometry) {
      return R"({"type":"Feature","properties":{"name":"x"},"geometry":)" + geometry + "}";
    };
    auto polygon = [](const std::vector<Ring>& rings) {
      return R"({"type":"Polygon","coordinates":)" + GeoJsonPolygonCoordinates(rings) + "}";
    };
    return R"({"type":"FeatureCollection","features":[)" + feature(polygon(polygons_[0])) + "," +
           feature(polygon(polygons_[1])) + "," +
           feature(R"({"type":"MultiPolygon","coordinates":[)" +
                   GeoJsonPolygonCoordinates(polygons_[2]) + "," +
                   GeoJsonPolygonCoordinates(polygons_[3]) + "]}") +
           "]}";
  }

  // Scans each polygon on its own and gathers the cells in a set, so a cell shared by several
  // polygons counts once, and a hole takes cells from its own polygon only. The four cannot be
  // bridged into one ring, as their first vertices lie in different rows.
  Cells UnionCells() const {
    Cells cells;
    for (const std::vector<Ring>& rings : polygons_) {
      const Cells own = model::ScanCells(Bridged(rings), kNquits);
      cells.insert(own.begin(), own.end());
    }
    return cells;
  }
};

// The lines are compared in order, so the program must write the codes in the order of the model's
// list as well as merge the cells of different features into the same blocks.
TEST_F(OverlappingFeatures, CodesAreTheLargestBlocksOfTheUnion) {
  const std::string path = WriteFile("features.json", Json());
  const ProgramResult result = RunTessary(
      {"cover", "--mode", "scan", "--ndiv", std::to_string(kNdiv), "--format", "codes", path});
  ExpectSuccess(result);
  EXPECT_EQ(Lines(result.out), model::LargestBlocks(UnionCells(), kNquits));
}

TEST_F(OverlappingFeatures, RangesHoldExactlyTheUnionsUnitCells) {
  const std::string path = WriteFile("features.json", Json());
  const ProgramResult result = RunTessary(
      {"cover", "--mode", "scan", "--ndiv", std::to_string(kNdiv), "--format", "ranges", path});
  ExpectSuccess(result);
  // The whole text is compared, so the ranges must be joined across polygons as far as they go:
  // two lines that touch would differ from the one line expected.
  EXPECT_EQ(result.out, RangesOf(UnionCells(), kNquits));
}

// The cover the library gives the same polygons in `mode`, as code lines.
std::vector<std::string> LibraryCodes(const std::vector<std::vector<Ring>>& polygons, int ndiv,
                                      ContainmentMode mode) {
  // Builds one Outline for each polygon, with its holes as further rings, then has MakeCover fill
  // the cover. The result comes from the library itself, so comparing it with the program tests
  // how the program reads the input and passes the mode on, not the geometry of the mode.
  std::vector<Outline> outlines;
  for (const std::vector<Ring>& rings : polygons) {
    // The reference stays good while the rings are added; the next emplace_back, which may move
    // the outlines, comes in the next round of the loop.
    Outline& outline = outlines.emplace_back();
    for (const Ring& ring : rings) {
      std::vector<Vertex> vertices;
      // A Vertex takes row and column in the order of a Point, so nothing is swapped here, unlike
      // in the GeoJSON text.
      for (const Point& p : ring) vertices.push_back({p.i, p.j});
      outline.AddRing(vertices);
    }
  }
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = mode;
  Cover cover;
  MakeCover(outlines, options, cover);
  std::vector<std::string> lines;
  for (const CellCode code : cover.codes) lines.push_back(code.ToString());
  return lines;
}

// Runs the five mode names through the program and sets each against the library's mode of that
// name.
TEST_F(OverlappingFeatures, EachModeGivesTheLibrarysCoverInThatMode) {
  const std::string path = WriteFile("features.json", Json());
  const std::pair<const char*, ContainmentMode> modes[] = {
      {"scan", ContainmentMode::kScan},
      {"centre", ContainmentMode::kCentre},
      {"overlap", ContainmentMode::kOverlap},
      {"inside", ContainmentMode::kInside},
      {"boundary", ContainmentMode::kBoundary}};
  // Collects the distinct covers. If two modes gave the same codes on these shapes, the program
  // could confuse their names and the comparisons above would still pass; the size check at the
  // end rules that out.
  std::set<std::vector<std::string>> covers;
  for (const auto& [name, mode] : modes) {
    const ProgramResult result = RunTessary(
        {"cover", "--ndiv", std::to_string(kNdiv), "--mode", name, "--format", "codes", path});
    ExpectSuccess(result);
    EXPECT_EQ(Lines(result.out), LibraryCodes(polygons_, kNdiv, mode)) << name;
    covers.insert(Lines(result.out));
  }
  EXPECT_EQ(covers.size(), std::size(modes));  // the modes differ on these shapes
}

TEST_F(ProgramTest, DemoRangesHoldExactlyTheRegionsUnitCells) {
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const ProgramResult result = RunTessary({"cover", "--mode", "scan", "--format", "ranges", path});
  ExpectSuccess(result);
  // Seven digits make a grid of 128. The expected ranges come from the plain scan model and not
  // from Region, so the demo outline is checked against a second, independent source.
  EXPECT_EQ(result.out, RangesOf(model::ScanCells(DemoOutline(), 7), 7));
}

// Compares the number of rect elements with the number of codes of the same cover, and needs
// xmllint on the search path. Nothing else in the drawing may use a rect, or the count would be
// too high.
TEST_F(ProgramTest, SvgIsWellFormedWithOneSquarePerCode) {
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const std::string svg = (directory_ / "demo.svg").string();
  ExpectSuccess(RunTessary({"cover", "--mode", "scan", "--format", "svg", "--output", svg, path}));
  const ProgramResult codes = RunTessary({"cover", "--mode", "scan", "--format", "codes", path});
  ExpectSuccess(codes);
  // xmllint parses the file and counts the elements.
  const std::string count_command = "xmllint --noout " + svg + " && xmllint --xpath " +
                                    "\"count(//*[local-name()='rect'])\" " + svg + " > " + svg +
                                    ".count";
  // The first xmllint rejects a file that is not well formed, and the && passes its failure on as
  // a nonzero status. The XPath asks for local-name() because a plain rect would not match
  // elements in the SVG namespace.
  ASSERT_EQ(std::system(count_command.c_str()), 0);
  std::ifstream count_file(svg + ".count");
  // Stays 0 if the count file is empty or holds no number, so a failed count shows up in the
  // comparison.
  std::size_t squares = 0;
  count_file >> squares;
  EXPECT_EQ(squares, Lines(codes.out).size());
  // The same number as in the statistics test. The literal catches a change that alters the codes
  // and the drawing alike, which comparing the two with each other would miss.
  EXPECT_EQ(squares, 482u);
}

// Python's json module reads both GeoJSON formats; the cells are one Feature
// per code, and the cells' squares and the outline's rings (holes clockwise,
// so of negative area) both add up to the unit cells.
TEST_F(ProgramTest, GeoJsonFormatsReadBackWithTheCellsArea) {
  // Writes both GeoJSON formats from one input, lets the Python script check their structure and
  // sum their areas, and then compares the sums with the scan model's count of cells.
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const std::string cells = (directory_ / "cells.json").string();
  const std::string outline = (directory_ / "outline.json").string();
  ExpectSuccess(RunTessary(
      {"cover", "--mode", "scan", "--format", "geojson-cells", "--output", cells, path}));
  ExpectSuccess(RunTessary(
      {"cover", "--mode", "scan", "--format", "geojson-outline", "--output", outline, path}));
  const ProgramResult codes = RunTessary({"cover", "--mode", "scan", "--format", "codes", path});
  ExpectSuccess(codes);
  // The area is the shoelace sum, so its sign tells the direction of a ring: the first ring of a
  // polygon must come out positive and the later ones not. A failed assert ends Python with a
  // nonzero status. The sum over the outline's rings takes the holes off by itself because their
  // areas are negative.
  const std::string script = R"(
import json, sys
def area(ring):
    assert ring[0] == ring[-1]
    return sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(ring, ring[1:])) / 2
cells = json.load(open(sys.argv[1]))
outline = json.load(open(sys.argv[2]))
assert cells["type"] == "FeatureCollection" and outline["type"] == "Feature"
assert outline["geometry"]["type"] == "MultiPolygon"
rings = [(k, area(r)) for p in outline["geometry"]["coordinates"] for k, r in enumerate(p)]
assert all((a > 0) == (k == 0) for k, a in rings)
squares = [area(f["geometry"]["coordinates"][0]) for f in cells["features"]]
assert all(a > 0 for a in squares)
print(len(squares), sum(squares), sum(a for k, a in rings))
)";
  const std::string script_path = WriteFile("check.py", script);
  const std::string counts = (directory_ / "counts").string();
  // The three numbers go to a file since std::system hands back a status and not the output.
  const std::string command =
      "/usr/bin/python3 " + script_path + " " + cells + " " + outline + " > " + counts;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream counts_file(counts);
  // Read as doubles because the script divides by 2, so Python prints the areas with a decimal
  // point.
  double features = 0, squares_area = 0, outline_area = 0;
  counts_file >> features >> squares_area >> outline_area;
  // No extent is given, so positions are in grid units and a unit cell has area 1: the number of
  // cells is the area expected. These are sums of whole numbers and halves, which doubles hold
  // exactly, so the comparisons need no tolerance.
  const double unit_cells = static_cast<double>(model::ScanCells(DemoOutline(), 7).size());
  EXPECT_EQ(features, static_cast<double>(Lines(codes.out).size()));
  EXPECT_EQ(squares_area, unit_cells);
  EXPECT_EQ(outline_area, unit_cells);
}

// A MultiPolygon of a square in rows and columns 0 to 4 with a hole, an
// unclosed triangle with a vertex in column -1, and two rings of no area (one
// of them far off, which would set the grid if it were kept); and the same
// as a reader repairs it.
constexpr const char* kRepairedJson =
    R"({"type":"MultiPolygon","coordinates":[[[[0,0],[4,0],[4,4],[0,4],[0,0]],)"
    R"([[1,1],[2,1],[2,2],[1,1]],[[3,3],[900,3],[3,3]]],[[[-1,0],[2,0],[0,2]],[[1,1],[1,2]]]]})";
// Differs from the input above in the repairs alone: the two rings of no area are gone and the
// triangle ends where it began. The vertex in column -1 stays, since clipping to the grid is not a
// repair of the rings and has to be counted for both inputs.
constexpr const char* kRepairedAlreadyJson =
    R"({"type":"MultiPolygon","coordinates":[[[[0,0],[4,0],[4,4],[0,4],[0,0]],)"
    R"([[1,1],[2,1],[2,2],[1,1]]],[[[-1,0],[2,0],[0,2],[-1,0]]]]})";

// Pins the report line by line for the demo outline. ExpectSuccess cannot be used, because the
// report itself goes to standard error.
TEST_F(ProgramTest, StatsReportCountsOnStandardError) {
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const ProgramResult result =
      RunTessary({"cover", "--mode", "scan", "--stats", "--format", "codes", path});
  EXPECT_EQ(result.exit_status, 0);
  const std::vector<std::string> lines = Lines(result.err);
  // Stops the test here if the number of lines is wrong, since the checks below index them.
  ASSERT_EQ(lines.size(), 9u) << result.err;
  EXPECT_EQ(lines[0], "vertices: 37");
  EXPECT_EQ(lines[1], "rings: 1");
  EXPECT_EQ(lines[2], "rings of fewer than four positions left out: 0");
  EXPECT_EQ(lines[3], "unclosed rings closed: 0");
  EXPECT_EQ(lines[4], "vertices outside the grid: 0");
  EXPECT_EQ(lines[5], "codes: 482");
  EXPECT_EQ(lines[6], "unit cells: 7148");
  // The numbers agree with the two lines before: 1 + 10 + 31 + 52 + 120 + 268 = 482 codes. A code
  // of level L covers 4 to the power 7 - L unit cells, so they cover 1024 + 2560 + 1984 + 832 +
  // 480 + 268 = 7148.
  EXPECT_EQ(lines[7], "codes per level: 2:1 3:10 4:31 5:52 6:120 7:268");
  // Times differ from run to run, so only the start of the line is fixed.
  EXPECT_TRUE(lines[8].starts_with("time: read ")) << lines[8];
}

// The input repaired and the same as repaired already: the same counts but
// for the repairs, and the same cover.
TEST_F(ProgramTest, StatsCountTheRepairs) {
  // Writes the input, runs it and returns the lines of standard error, the warning included. Both
  // inputs must succeed, as neither run is given --strict.
  const auto stats = [this](const std::string& name, const std::string& json) {
    const ProgramResult result =
        RunTessary({"cover", "--stats", "--format", "codes", WriteFile(name, json)});
    EXPECT_EQ(result.exit_status, 0);
    return Lines(result.err);
  };
  const std::vector<std::string> repaired = stats("in.json", kRepairedJson);
  const std::vector<std::string> already = stats("repaired.json", kRepairedAlreadyJson);
  // The warning, the counts, the time.
  ASSERT_EQ(repaired.size(), 10u);
  // Both reports have ten lines, the nine of a plain report and the warning in front. The repaired
  // input warns too, because its vertex in column -1 still lies outside the grid.
  ASSERT_EQ(already.size(), 10u);
  EXPECT_TRUE(repaired[0].starts_with("tessary: warning: ")) << repaired[0];
  // What is left after the repairs: 4 vertices of the square, 3 of its hole and 3 of the triangle,
  // without the repeated closing positions. The rings left out add nothing to the count.
  EXPECT_EQ(repaired[1], "vertices: 10");
  EXPECT_EQ(repaired[2], "rings: 3");
  EXPECT_EQ(repaired[3], "rings of fewer than four positions left out: 2");
  EXPECT_EQ(already[3], "rings of fewer than four positions left out: 0");
  EXPECT_EQ(repaired[4], "unclosed rings closed: 1");
  EXPECT_EQ(already[4], "unclosed rings closed: 0");
  EXPECT_EQ(repaired[5], "vertices outside the grid: 1");
  for (const std::size_t line : {1u, 2u, 5u, 6u, 7u, 8u}) EXPECT_EQ(repaired[line], already[line]);
}

// Inputs that a reader repairs: one warning line per input on standard
// error, the run done; the same run on the input as repaired writes the
// same; with --strict the run is refused (the messages are among
// ProgramRefuses's cases).
// x 16.5 lies beyond an extent from 0 to 16.
constexpr const char* kPositionBeyondJson =
    R"({"type":"Polygon","coordinates":[[[0,0],[16.5,0],[4,2.5],[0,0]]]})";

// One input, or two, that the program accepts with a warning. The test runs a case up to three
// times: as given, in its repaired form if there is one, and with --strict.
struct WarningCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must be unique within its suite.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // names and texts
  std::vector<std::string> args;                           // "@NAME" for the path of file NAME
  std::vector<std::string> warnings;  // standard error's lines; "@" is the directory
  // Left empty in the cases where the one remark is about vertices outside the grid; the
  // comparison is then skipped.
  std::vector<std::string> same_as;   // that run on the input as repaired, if there is one
};

// GoogleTest finds this function by the type of its argument and prints the case by its name.
// Without it a failure would show the bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// Adds the cases to the fixture, so each of them runs in a fresh directory.
class ProgramWarns : public ProgramTest, public testing::WithParamInterface<WarningCase> {
 protected:
  // Turns "@NAME" in an expected message into the path that WithPaths makes of the same word, so
  // the two must go on agreeing. Only the first "@" is replaced, which is enough for messages that
  // name one file.
  std::string InDirectory(std::string text) const {
    if (const std::size_t at = text.find('@'); at != std::string::npos) {
      text.replace(at, 1, directory_.string() + "/");
    }
    return text;
  }
};

TEST_P(ProgramWarns, OnceForEachInputAndGoesOn) {
  const WarningCase& c = GetParam();
  // Writes all the files of the case first, the repaired form too, since the later runs need them.
  for (const auto& [name, text] : c.files) WriteFile(name, text);
  const ProgramResult result = RunTessary(WithPaths(c.args));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<std::string> warnings;
  for (const std::string& warning : c.warnings) warnings.push_back(InDirectory(warning));
  // The complete list is compared, so a second warning for the same input, or a missing one for
  // the second input of combine, fails the test.
  EXPECT_EQ(Lines(result.err), warnings);
  EXPECT_NE(result.out, "");
  // A repaired input must still give a cover. Without these two checks, a program that dropped the
  // whole input could pass the cases that have no repaired form to compare with.
  EXPECT_NE(result.out, "(empty)");
  if (!c.same_as.empty()) {
    const ProgramResult repaired = RunTessary(WithPaths(c.same_as));
    EXPECT_EQ(repaired.exit_status, 0);
    EXPECT_EQ(result.out, repaired.out);
  }
  // The strict run uses the same arguments with one option more, which shows that --strict alone
  // makes the difference between a warning and a refusal.
  std::vector<std::string> strict = c.args;
  strict.push_back("--strict");
  const ProgramResult refused = RunTessary(WithPaths(strict));
  EXPECT_EQ(refused.exit_status, kFailureStatus);
  // The refusal has to come before the first code is written. It is also a single line, even for
  // the case whose two inputs both have something to report.
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
}

// Where no --ndiv is given, the expected grids are the smallest power of two above the largest
// coordinate kept: 8 for the largest coordinate 4, 64 for 40. The ring with 900 would call for
// 1024, so the grid of 8 shows that it was dropped first. In TextBeyondTheNdivGrid the vertices
// (0, 9), (9, 9) and (9, 0) make the 3. The text input of combine has a ring of two vertices, and
// no warning about it is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramWarns,
    testing::Values(
        WarningCase{"GeoJsonRingsClosedOrLeftOut",
                    {{"in.json", kRepairedJson}, {"repaired.json", kRepairedAlreadyJson}},
                    {"cover", "--format", "codes", "@in.json"},
                    {"tessary: warning: @in.json: 2 rings of fewer than four positions left out, "
                     "1 unclosed ring closed, 1 vertex outside the grid of 8 clipped"},
                    {"cover", "--format", "codes", "@repaired.json"}},
        WarningCase{"NegativeLongitudesWithoutExtent",
                    {{"world.json",
                      R"({"type":"Polygon","coordinates":[[[-10,5],[30,5],[30,40],[-10,5]]]})"}},
                    {"cover", "--format", "ranges", "@world.json"},
                    {"tessary: warning: @world.json: 1 vertex outside the grid of 64 clipped"},
                    {}},
        WarningCase{
            "PositionBeyondTheExtent",
            {{"o.json", kPositionBeyondJson}},
            {"cover", "--ndiv", "16", "--extent", "0,0,16,16", "--format", "codes", "@o.json"},
            {"tessary: warning: @o.json: 1 vertex outside the grid of 16 clipped"},
            {}},
        WarningCase{"TextBeyondTheNdivGrid",
                    {{"t.txt", "0 0\n0 9\n9 9\n9 0\n"}},
                    {"cover", "--ndiv", "8", "@t.txt"},
                    {"tessary: warning: @t.txt: 3 vertices outside the grid of 8 clipped"},
                    {}},
        WarningCase{"CombineWarnsOfEachInput",
                    {{"in.json", kRepairedJson}, {"t.txt", "0 0\n0 -3\n3 -3\n3 0\n\n1 1\n1 3\n"}},
                    {"combine", "xor", "@in.json", "@t.txt"},
                    {"tessary: warning: @in.json: 2 rings of fewer than four positions left out, "
                     "1 unclosed ring closed, 1 vertex outside the grid of 8 clipped",
                     "tessary: warning: @t.txt: 2 vertices outside the grid of 8 clipped"},
                    {}}),
    [](const testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// Converts a cell to its code and back. The high bit of a digit comes from the row and the low bit
// from the column.
TEST_F(ProgramTest, CodeCommandBothWays) {
  ProgramResult result = RunTessary({"code", "5", "3", "--ndiv", "8"});
  ExpectSuccess(result);
  // Row 5 is 101 and column 3 is 011 in binary; taken in pairs from the left the bits are 10, 01
  // and 11, which are the digits 2, 1 and 3.
  EXPECT_EQ(result.out, "213\n");
  result = RunTessary({"code", "213", "--ndiv", "8"});
  ExpectSuccess(result);
  // The level is the number of digits, 3, and the side is the grid divided by 2 to that power: 8 /
  // 8 = 1.
  EXPECT_EQ(result.out, "row 5 column 3 level 3 side 1\n");
}

// Integers on the command line are decimal, leading zeros and all: each run
// gives what the same run without the zeros gives.
TEST_F(ProgramTest, IntegersWithLeadingZerosAreDecimal) {
  // A side of 9 does not fit a grid of 8, which is what 010 would mean in octal. Such a misreading
  // would clip the square and warn, and the test would fail.
  const std::string square = WriteFile("square.txt", "0 0\n0 9\n9 9\n9 0\n");
  const std::vector<std::string> runs[][2] = {
      {{"code", "9", "9", "--ndiv", "010"}, {"code", "9", "9", "--ndiv", "10"}},
      {{"code", "010", "09", "--ndiv", "16"}, {"code", "10", "9", "--ndiv", "16"}},
      {{"cover", "--ndiv", "0010", "--format", "ranges", square},
       {"cover", "--ndiv", "10", "--format", "ranges", square}},
      {{"combine", "union", "--ndiv", "010", square, square},
       {"combine", "union", "--ndiv", "10", square, square}}};
  for (const auto& [zeros, plain] : runs) {
    const ProgramResult with_zeros = RunTessary(zeros);
    const ProgramResult without = RunTessary(plain);
    // Both runs must succeed on their own. Otherwise two runs refused alike would have equal,
    // empty outputs and pass.
    ExpectSuccess(with_zeros);
    ExpectSuccess(without);
    EXPECT_EQ(with_zeros.out, without.out) << zeros[0] << " " << zeros[1];
  }
}

// Looks for the sentences of the help that state how positions are mapped, rounded and refused, so
// that rewording or dropping one of them is noticed here.
TEST_F(ProgramTest, HelpDescribesTheInputAndTheRounding) {
  const ProgramResult result = RunTessary({"cover", "--help"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("--extent"), std::string::npos);
  // The words, however the lines wrap.
  std::string words;
  // Joins the words with single spaces. A sentence is then found wherever the help breaks its
  // lines and however it indents them.
  std::istringstream in(result.out);
  for (std::string word; in >> word;) words += word + " ";
  EXPECT_NE(words.find("column line k lies at X0 + k (X1 - X0) / N and row line k at "
                       "Y0 + k (Y1 - Y0) / N"),
            std::string::npos)
      << result.out;
  EXPECT_NE(words.find("Every position is then covered exactly, as the rational number that each "
                       "of its doubles is; nothing is rounded."),
            std::string::npos)
      << result.out;
  EXPECT_NE(words.find("--snap instead rounds every vertex to the nearest grid point"),
            std::string::npos)
      << result.out;
  EXPECT_NE(words.find("Round every vertex to the nearest grid point first"), std::string::npos)
      << result.out;
  // The same limit as kMaxCollectionDepth, which the test of deep nesting uses; the three places
  // have to change together.
  EXPECT_NE(words.find("GeometryCollections may nest at most 64 deep"), std::string::npos)
      << result.out;
  EXPECT_NE(words.find("--strict refuses them instead"), std::string::npos) << result.out;
}

// /dev/full is a Linux device on which each write fails for lack of space, which gives a full disk
// without filling one.
TEST_F(ProgramTest, FullDiskIsAnErrorOfTheOutput) {
  const std::string path = WriteFile("demo.txt", TextOf({DemoOutline()}));
  const std::string errors = (directory_ / "errors.txt").string();
  // Goes through the shell for the sake of the redirection. The exec replaces the shell with the
  // program, so the status that std::system returns is the program's own.
  const std::string command =
      std::string("exec ") + TESSARY_PATH + " cover " + path + " >/dev/full 2>" + errors;
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, so it has to be taken apart with these
  // macros. WEXITSTATUS means something only after a normal exit, hence the ASSERT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kFailureStatus);
  std::ifstream in(errors);
  // The whole content of the file is compared, so the error must be reported once and with nothing
  // after it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "tessary: cannot write '<stdout>': No space left on device\n");
}

// One command line that the program refuses, with the file it needs and the message expected. A
// case can write a single file; a case with two inputs names that file twice.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // "@NAME" stands for the path of file NAME
  std::string file_name;          // a file the case writes, if any
  std::string file_text;
  int status;
  // Only this line is compared word for word. For usage errors the lines after it are checked by
  // their start.
  std::string message;  // the first line of standard error; "@" is the directory
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Each refused command line becomes a test with its own directory, which lets the test prove that
// the refusal created no file.
class ProgramRefuses : public ProgramTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ProgramRefuses, WithStatusAndOneClearLine) {
  const ErrorCase& c = GetParam();
  // Cases about a missing file, or about the command line alone, leave the name empty and start
  // from an empty directory.
  if (!c.file_name.empty()) WriteFile(c.file_name, c.file_text);
  const ProgramResult result = RunTessary(WithPaths(c.args));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.status);
  // A refused run must leave standard output untouched, so a pipe behind the program never sees
  // part of a cover.
  EXPECT_EQ(result.out, "");
  std::string message = c.message;
  // The same replacement as in the test of the warnings: the first "@" of the message becomes the
  // test's directory with a slash.
  if (const std::size_t at = message.find('@'); at != std::string::npos) {
    message.replace(at, 1, directory_.string() + "/");
  }
  const std::vector<std::string> lines = Lines(result.err);
  // Must be an ASSERT, since the next line reads the first element.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], message);
  if (c.status == kUsageStatus) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with(kUsageLine)) << result.err;
  } else {
    EXPECT_EQ(lines.size(), 1u) << result.err;
  }
  // The directory holds what the test wrote and nothing more: no output and no temporary file,
  // also in the cases that fail after the input has been opened.
  EXPECT_EQ(FilesInDirectory(), c.file_name.empty() ? 0u : 1u);
}

// A valid input, so that the fault of a case lies in its options. Its largest coordinate is 4,
// which gives the grid of 8, with unit cells of level 3, when --ndiv is missing. Under --ndiv 3
// its second line is the first one outside.
const char* kTriangle = "0 0\n4 2\n0 4\n";
// A closed ring of whole numbers, valid both with and without an extent. The cases that use it for
// a usage error would otherwise succeed or fail for another reason.
const char* kSquareJson = R"({"type":"Polygon","coordinates":[[[0,0],[8,0],[8,8],[0,8],[0,0]]]})";

// A copy of the program's limit kept in the test. The expected message spells the same 64 out as
// text.
constexpr int kMaxCollectionDepth = 64;  // as the help says
// Has 43 characters. The expected error column is computed from this length, so the text must be
// exactly what NestedCollections repeats.
constexpr std::string_view kCollectionOpening = R"({"type":"GeometryCollection","geometries":[)";

// Empty GeometryCollections, `depth` of them one in the other.
std::string NestedCollections(int depth) {
  // For a depth of 2 this gives two openings followed by "]}]}", with an empty list in the
  // innermost collection. All of it is one line, so an error can be placed by its column alone.
  std::string json;
  for (int k = 0; k < depth; ++k) json += kCollectionOpening;
  for (int k = 0; k < depth; ++k) json += "]}";
  return json;
}

// Lines and columns in the messages count from 1. In StrictPositionOutsideTheBounds, column 41 is
// the bracket that opens [16.5,0]. In the deeply nested input the 65th collection is one too many;
// it starts behind 64 openings of 43 characters, at column 64 x 43 + 1 = 2753. ExtentWithoutNdiv
// names a text file, which could not take an extent anyway, yet expects the usage error: options
// are judged before the input is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefuses,
    testing::Values(
        ErrorCase{"MissingFile",
                  {"cover", "@none.txt"},
                  "",
                  "",
                  kFailureStatus,
                  "tessary: cannot open '@none.txt': No such file or directory"},
        ErrorCase{"UnreadableFile",
                  {"cover", "@"},
                  "",
                  "",
                  kFailureStatus,
                  "tessary: cannot read '@': Is a directory"},
        ErrorCase{"MalformedLine",
                  {"cover", "@bad.txt"},
                  "bad.txt",
                  "0 0\n4 2\n\noops\n",
                  kFailureStatus,
                  "tessary: @bad.txt:4: expected a vertex 'i j', found 'oops'"},
        ErrorCase{"InvalidGeoJson",
                  {"cover", "@bad.json"},
                  "bad.json",
                  "{\"type\": \"Polygon\",\n \"coordinates\": [[[0, 0], [1 2]]]}",
                  kFailureStatus,
                  "tessary: @bad.json:2:30: invalid GeoJSON: expected an array element (The JSON "
                  "document has an improper structure: missing or superfluous commas, braces, "
                  "missing keys, etc.)"},
        ErrorCase{"TopLevelArray",
                  {"cover", "@features.json"},
                  "features.json",
                  std::string("\n[") + kSquareJson + "]",
                  kFailureStatus,
                  "tessary: @features.json:2:1: invalid GeoJSON: expected a GeoJSON object (a "
                  "geometry, Feature or FeatureCollection), not an array"},
        ErrorCase{"UnclosedString",
                  {"cover", "@cut.json"},
                  "cut.json",
                  "{\"type\": \"Feature\",\n  \"properties\": {\"name\": \"Lake Sup",
                  kFailureStatus,
                  "tessary: @cut.json:2:26: invalid GeoJSON: expected a closing quote for the "
                  "string that starts here"},
        ErrorCase{"StrictUnclosedRing",
                  {"cover", "--strict", "@open.json"},
                  "open.json",
                  "{\"type\": \"Polygon\",\n \"coordinates\": [[[0, 0], [8, 0], [8, 8]]]}",
                  kFailureStatus,
                  "tessary: @open.json:2:18: invalid GeoJSON: expected a closed ring, whose last "
                  "position is its first (--strict)"},
        ErrorCase{"StrictShortRing",
                  {"combine", "union", "--strict", "@short.json", "@short.json"},
                  "short.json",
                  R"({"type":"Polygon","coordinates":[[[0,0],[8,0],[0,0]]]})",
                  kFailureStatus,
                  "tessary: @short.json:1:34: invalid GeoJSON: expected a ring of at least four "
                  "positions, not 3 (--strict)"},
        ErrorCase{"StrictVertexOutsideTheNdivGrid",
                  {"cover", "--ndiv", "3", "@t.txt", "--strict"},
                  "t.txt",
                  kTriangle,
                  kFailureStatus,
                  "tessary: @t.txt:2: row 4, column 2 lies outside the grid of 3, rows and columns "
                  "0 to 3 (--strict)"},
        ErrorCase{"StrictPositionOutsideTheBounds",
                  {"cover", "--ndiv", "16", "--bounds", "0,0,16,16", "--strict", "@o.json"},
                  "o.json",
                  kPositionBeyondJson,
                  kFailureStatus,
                  "tessary: @o.json:1:41: x 16.5, y 0 lies outside the grid's extent, x 0 to 16 "
                  "and y 16 to 0 (--strict)"},
        ErrorCase{"SnapWithoutExtent",
                  {"cover", "--snap", "@square.json"},
                  "square.json",
                  kSquareJson,
                  kUsageStatus,
                  "tessary: --snap requires --extent or --bounds"},
        ErrorCase{"CombineSnapWithoutBounds",
                  {"combine", "union", "--ndiv", "8", "--snap", "@square.json", "@square.json"},
                  "square.json",
                  kSquareJson,
                  kUsageStatus,
                  "tessary: --snap requires --extent or --bounds"},
        ErrorCase{"NonIntegerWithoutExtent",
                  {"cover", "@real.json"},
                  "real.json",
                  R"({"type":"Polygon","coordinates":[[[0,0],[2.5,0],[0,3]]]})",
                  kFailureStatus,
                  "tessary: @real.json:1:42: invalid GeoJSON: expected an integer position (grid "
                  "units), not 2.5; --extent maps the data's coordinates onto the grid"},
        ErrorCase{"ExtentWithText",
                  {"cover", "--ndiv", "8", "--extent", "0,0,1,1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kFailureStatus,
                  "tessary: @t.txt: the text form takes no --extent, --bounds or --grid "
                  "webmercator: its vertices are grid points already"},
        ErrorCase{"WebMercatorWithText",
                  {"cover", "--grid", "webmercator", "--zoom", "3", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kFailureStatus,
                  "tessary: @t.txt: the text form takes no --extent, --bounds or --grid "
                  "webmercator: its vertices are grid points already"},
        ErrorCase{"VerticesBeyondTheLargestGrid",
                  {"cover", "@far.txt"},
                  "far.txt",
                  "0 0\n1073741824 0\n0 5\n",
                  kFailureStatus,
                  "tessary: @far.txt: the vertices reach row or column 1073741824, beyond the "
                  "largest grid of 1073741824; give --ndiv to clip to a smaller grid"},
        ErrorCase{"OutputDirectoryMissing",
                  {"cover", "--output", "@no/out.txt", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kFailureStatus,
                  "tessary: cannot create a file beside '@no/out.txt': No such file or directory"},
        ErrorCase{"NoCommand", {}, "", "", kUsageStatus, "tessary: A subcommand is required"},
        ErrorCase{"UnknownCommand",
                  {"paint", "x"},
                  "",
                  "",
                  kUsageStatus,
                  "tessary: unknown command 'paint'"},
        ErrorCase{"UnknownOption",
                  {"cover", "--bogus", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: The following argument was not expected: --bogus"},
        ErrorCase{"UnknownFormat",
                  {"cover", "--format", "png", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --format: png not in "
                  "{list,codes,ranges,svg,geojson-cells,geojson-outline,tiles,tiles-json,quadkeys,"
                  "csv,tsv,"
                  "csv-ranges,tsv-ranges}"},
        ErrorCase{"UnknownMode",
                  {"cover", "--mode", "middle", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --mode: middle not in {centre,scan,overlap,inside,boundary}"},
        ErrorCase{"PerFeatureInAFormatOfOneCover",
                  {"cover", "--per-feature", "--format", "codes", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --per-feature writes a table or GeoJSON: give --format "
                  "geojson-cells, geojson-outline, csv, tsv, csv-ranges or tsv-ranges"},
        ErrorCase{"FlagsInAFormatOfOneCover",
                  {"cover", "--flags", "--format", "svg", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --flags writes a table or GeoJSON: give --format "
                  "geojson-cells, geojson-outline, csv, tsv, csv-ranges or tsv-ranges"},
        ErrorCase{"FlagsInAnotherMode",
                  {"cover", "--flags", "--mode", "centre", "--format", "csv", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --flags flags the codes of the overlap cover: give --mode overlap or "
                  "none"},
        ErrorCase{"BudgetInAnotherMode",
                  {"cover", "--max-cells", "4", "--mode", "inside", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: the budget takes the overlap cover: give --mode overlap or none"},
        ErrorCase{"BudgetWithFlags",
                  {"cover", "--interior-cells", "4", "--flags", "--format", "csv", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: a budget's cover has no flags: give --flags or a budget, not both"},
        ErrorCase{"TwoBudgets",
                  {"cover", "--max-cells", "4", "--max-ranges", "2", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --max-cells excludes --max-ranges"},
        ErrorCase{"NegativeThreads",
                  {"cover", "--threads", "-1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --threads: Value -1 not in range 0 to 1024"},
        ErrorCase{"BudgetOfZero",
                  {"cover", "--max-ranges", "0", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --max-ranges: Value 0 not in range 1 to 18446744073709551615"},
        ErrorCase{"IdPropertyWithoutPerFeature",
                  {"cover", "--id-property", "name", "--format", "csv", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --id-property requires --per-feature"},
        ErrorCase{"LevelAndMinLevel",
                  {"cover", "--level", "2", "--min-level", "1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --min-level excludes --level"},
        ErrorCase{"NegativeLevel",
                  {"cover", "--level", "-1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --level: Value -1 not in range 0 to 30"},
        ErrorCase{"LevelFinerThanTheGrid",
                  {"cover", "--level", "4", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kFailureStatus,
                  "tessary: --level 4 is finer than the unit cells of the grid of 8, of level 3"},
        ErrorCase{"MinLevelFinerThanTheGrid",
                  {"cover", "--min-level", "11", "--ndiv", "1000", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kFailureStatus,
                  "tessary: --min-level 11 is finer than the unit cells of the grid of 1000, of "
                  "level 10"},
        ErrorCase{"IdOfAnotherKind",
                  {"cover", "--per-feature", "--format", "csv", "@f.json"},
                  "f.json",
                  R"({"type":"Feature","id":[1],"geometry":null})",
                  kFailureStatus,
                  "tessary: @f.json:1:24: invalid GeoJSON: expected a string or number as the "
                  "feature id \"id\""},
        ErrorCase{"CombineToATable",
                  {"combine", "union", "--format", "csv", "@t.txt", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --format csv is a table of cover; combine writes list, codes, ranges "
                  "or svg"},
        ErrorCase{"NdivZero",
                  {"cover", "--ndiv", "0", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --ndiv: Value 0 not in range 1 to 1073741824"},
        ErrorCase{"NdivBeyondTwoToThirty",
                  {"cover", "--ndiv", "1073741825", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --ndiv: Value 1073741825 not in range 1 to 1073741824"},
        ErrorCase{"NdivNotANumber",
                  {"cover", "--ndiv", "many", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --ndiv: must be a decimal integer, not 'many'"},
        ErrorCase{"NdivInHexadecimal",
                  {"combine", "union", "--ndiv", "0x10", "@t.txt", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --ndiv: must be a decimal integer, not '0x10'"},
        ErrorCase{"InfiniteExtent",
                  {"cover", "--ndiv", "8", "--extent", "0,0,8,8e400", "@square.json"},
                  "square.json",
                  kSquareJson,
                  kUsageStatus,
                  "tessary: --extent: 8e400 is not a finite number"},
        ErrorCase{"ExtentNotANumber",
                  {"cover", "--ndiv", "8", "--extent", "nan,0,8,8", "@square.json"},
                  "square.json",
                  kSquareJson,
                  kUsageStatus,
                  "tessary: --extent: nan is not a finite number"},
        ErrorCase{"ExtentWithoutNdiv",
                  {"cover", "--extent", "0,0,1,1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --extent requires --ndiv"},
        ErrorCase{"ExtentOfThreeNumbers",
                  {"cover", "--ndiv", "8", "--extent", "0,0,1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --extent takes X0,Y0,X1,Y1, four numbers joined by commas, not "
                  "'0,0,1'"},
        ErrorCase{"ExtentOfFiveNumbers",
                  {"cover", "--ndiv", "8", "--extent", "0,0,1,1,", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --extent takes X0,Y0,X1,Y1, four numbers joined by commas, not "
                  "'0,0,1,1,'"},
        ErrorCase{"ExtentSeparatedBySpaces",
                  {"cover", "--ndiv", "8", "--extent", "0", "0", "1", "1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: The following arguments were not expected: @t.txt 1 1"},
        ErrorCase{"EmptyExtent",
                  {"cover", "--ndiv", "8", "--extent", "0,0,0,1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --extent needs X0 != X1 and Y0 != Y1"},
        ErrorCase{"BoundsWithoutNdiv",
                  {"cover", "--bounds", "0,0,1,1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --bounds requires --ndiv"},
        ErrorCase{"BoundsOfThreeNumbers",
                  {"combine", "union", "--ndiv", "8", "--bounds", "0,0,1", "@t.txt", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --bounds takes XMIN,YMIN,XMAX,YMAX, four numbers joined by commas, "
                  "not '0,0,1'"},
        ErrorCase{"BoundsOfNoWidth",
                  {"cover", "--ndiv", "8", "--bounds", "1,0,1,1", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --bounds needs XMIN < XMAX and YMIN < YMAX"},
        ErrorCase{
            "BoundsNorthBelowSouth",
            {"combine", "xor", "--ndiv", "8", "--bounds", "-180,90,180,-90", "@t.txt", "@t.txt"},
            "t.txt",
            kTriangle,
            kUsageStatus,
            "tessary: --bounds needs XMIN < XMAX and YMIN < YMAX"},
        ErrorCase{"BoundsWithExtent",
                  {"cover", "--ndiv", "8", "--bounds", "0,0,1,1", "--extent", "0,1,1,0", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --extent excludes --bounds"},
        ErrorCase{"ProgressBothWays",
                  {"cover", "--progress", "--no-progress", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: --progress excludes --no-progress"},
        ErrorCase{"CodeWithoutNdiv",
                  {"code", "5", "3"},
                  "",
                  "",
                  kUsageStatus,
                  "tessary: --ndiv is required"},
        ErrorCase{"CodeWithoutArguments",
                  {"code"},
                  "",
                  "",
                  kUsageStatus,
                  "tessary: give I J (row and column) or CODE"},
        ErrorCase{"CodeOutsideTheGrid",
                  {"code", "8", "3", "--ndiv", "8"},
                  "",
                  "",
                  kUsageStatus,
                  "tessary: row 8 is outside the grid (0 to 7)"},
        ErrorCase{"CodeNotANumber",
                  {"code", "five", "3", "--ndiv", "8"},
                  "",
                  "",
                  kUsageStatus,
                  "tessary: I must be an integer, not 'five'"},
        ErrorCase{"UnknownOperation",
                  {"combine", "sum", "@t.txt", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: OPERATION: sum not in {union,intersection,difference,xor}"},
        ErrorCase{"CombineOfOneInput",
                  {"combine", "union", "@t.txt"},
                  "t.txt",
                  kTriangle,
                  kUsageStatus,
                  "tessary: B is required"},
        ErrorCase{"CombineOfStandardInputTwice",
                  {"combine", "union", "-", "-"},
                  "",
                  "",
                  kFailureStatus,
                  "tessary: only one of the two inputs can be standard input"},
        ErrorCase{"CodeFinerThanTheGrid",
                  {"combine", "xor", "--ndiv", "4", "@c.codes", "@c.codes"},
                  "c.codes",
                  "01\n0123\n",
                  kFailureStatus,
                  "tessary: @c.codes:2: code 0123 needs a grid of 16 or finer, not the --ndiv "
                  "grid of 4"},
        ErrorCase{"CodeListWithoutNdiv",
                  {"combine", "union", "@c.codes", "@c.codes"},
                  "c.codes",
                  "1\n0333\n",
                  kFailureStatus,
                  "tessary: @c.codes: a code list does not tell its grid; give --ndiv, the grid it "
                  "was made on (at least 16 for its codes)"},
        ErrorCase{"CodeListWithALaterBadLine",
                  {"combine", "union", "--ndiv", "16", "@c.codes", "@c.codes"},
                  "c.codes",
                  "01\n0123\n\n0 1\n",
                  kFailureStatus,
                  "tessary: @c.codes:4: expected a code (digits 0 to 3), found '0 1'"},
        ErrorCase{"TerminalEscapesInALine",
                  {"cover", "@e.txt"},
                  "e.txt",
                  "0 0\n\x1b]0;title\x07\x1b[2J 1\n",
                  kFailureStatus,
                  "tessary: @e.txt:2: expected an integer coordinate, found "
                  "'\\x1b]0;title\\x07\\x1b[2J'"},
        ErrorCase{"GeoJsonNestedTwentyThousandDeep",
                  {"cover", "@deep.json"},
                  "deep.json",
                  NestedCollections(20000),
                  kFailureStatus,
                  "tessary: @deep.json:1:" +
                      std::to_string(kMaxCollectionDepth* kCollectionOpening.size() + 1) +
                      ": invalid GeoJSON: expected GeometryCollections nested at most 64 deep"},
        ErrorCase{"CodeOfTooManyDigits",
                  {"combine", "union", "@c.codes", "@c.codes"},
                  "c.codes",
                  "0123012301230123012301230123012\n",
                  kFailureStatus,
                  "tessary: @c.codes:1: code '0123012301230123012301230123012' has more than 30 "
                  "digits"},
        ErrorCase{"BadCode",
                  {"code", "45", "--ndiv", "8"},
                  "",
                  "",
                  kUsageStatus,
                  "tessary: '45' is not a code of the grid: up to 3 digits 0 to 3"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The unit cells of codes (digit strings) on a grid of nquits quits.
Cells CellsOfCodes(const std::vector<std::string>& codes, int nquits) {
  // Expands each code to its unit cells, so covers can be compared as plain sets. Codes that
  // overlap do no harm, as the set keeps a cell once.
  Cells cells;
  for (const std::string& code : codes) {
    uint32_t i = 0;
    uint32_t j = 0;
    for (const char digit : code) {
      // Appends one bit to the row and one to the column for each digit. For "213" the row grows
      // as 1, 10, 101 and the column as 0, 01, 011, which gives row 5, column 3.
      i = i << 1 | static_cast<uint32_t>((digit - '0') >> 1);
      j = j << 1 | static_cast<uint32_t>((digit - '0') & 1);
    }
    // The digits that the code lacks give the size of its block. On a grid of 4 quits, "21" stands
    // for row 2, column 1 at its own level; the shift is 2, so the block holds rows 8 to 11 and
    // columns 4 to 7. A code longer than nquits would make the shift negative, so callers must
    // pass the grid the codes were made on.
    const int shift = nquits - static_cast<int>(code.size());
    for (uint32_t di = 0; di < (1u << shift); ++di) {
      for (uint32_t dj = 0; dj < (1u << shift); ++dj)
        cells.insert({(i << shift) + di, (j << shift) + dj});
    }
  }
  return cells;
}

// Applies the operation to the cells themselves, independently of how the program works on codes.
// A name other than the four below gives an empty set.
Cells CellsOperation(const std::string& operation, const Cells& a, const Cells& b) {
  Cells result;
  // The set algorithms need sorted input and write sorted output. The sets iterate in order, and
  // each result lands at the end of the set, where the hint of the inserter points.
  auto out = std::inserter(result, result.end());
  if (operation == "union") std::set_union(a.begin(), a.end(), b.begin(), b.end(), out);
  if (operation == "intersection") {
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), out);
  }
  // Not symmetric: the cells of b are taken from a, so the order of the program's two operands
  // matters here as it does in the test.
  if (operation == "difference") std::set_difference(a.begin(), a.end(), b.begin(), b.end(), out);
  if (operation == "xor") {
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), out);
  }
  return result;
}

// The expected result is built from the program's own two covers, expanded to cells, combined and
// merged again. The test therefore checks combine against cover; the covers themselves are checked
// elsewhere in these tests.
TEST_F(ProgramTest, CombineGivesTheSetOperationOfTheTwoCovers) {
  constexpr int kNquits = 6;
  const std::string grid = "64";
  // The second ring is a hole inside the square. The other input overlaps the first only in part,
  // so none of the four operations has a trivial result.
  const std::string a = WriteFile(
      "a.txt", TextOf({{{4, 4}, {4, 40}, {40, 40}, {40, 4}}, {{12, 12}, {30, 20}, {12, 28}}}));
  const std::string b =
      WriteFile("b.json", R"({"type":"Polygon","coordinates":)" +
                              GeoJsonPolygonCoordinates({{{20, 21}, {63, 30}, {35, 60}}}) + "}");
  for (const std::string mode : {"scan", "centre", "overlap", "inside"}) {
    const ProgramResult cover_a =
        RunTessary({"cover", "--ndiv", grid, "--mode", mode, "--format", "codes", a});
    const ProgramResult cover_b =
        RunTessary({"cover", "--ndiv", grid, "--mode", mode, "--format", "codes", b});
    ExpectSuccess(cover_a);
    ExpectSuccess(cover_b);
    const std::string codes_a = WriteFile("a.codes", cover_a.out);
    const Cells cells_a = CellsOfCodes(Lines(cover_a.out), kNquits);
    const Cells cells_b = CellsOfCodes(Lines(cover_b.out), kNquits);
    // An empty first cover would make intersection and difference agree whatever the program did.
    ASSERT_FALSE(cells_a.empty());
    for (const std::string operation : {"union", "intersection", "difference", "xor"}) {
      // The cells are merged into the largest blocks before the comparison, so the program must
      // also merge blocks that the operation makes whole and split those that it cuts.
      const std::vector<std::string> expected =
          model::LargestBlocks(CellsOperation(operation, cells_a, cells_b), kNquits);
      const ProgramResult from_outlines = RunTessary(
          {"combine", operation, "--ndiv", grid, "--mode", mode, "--format", "codes", a, b});
      ExpectSuccess(from_outlines);
      EXPECT_EQ(Lines(from_outlines.out), expected) << mode << " " << operation;
      // A code list in place of its outline, from standard input.
      const ProgramResult from_codes = RunTessary(
          {"combine", operation, "--ndiv", grid, "--mode", mode, "--format", "codes", "-", b},
          cover_a.out);
      ExpectSuccess(from_codes);
      // The same result is expected when the first operand is already a list of codes, read from
      // standard input while the second is still an outline.
      EXPECT_EQ(Lines(from_codes.out), expected) << mode << " " << operation << " (code list)";
    }
  }
}

// Code lists of one grid whose finest codes differ in length (a list of
// merged cells only has no code of the grid's unit cells) combine on the grid
// --ndiv names.
TEST_F(ProgramTest, CodeListsOfOneGridCombineWhateverTheLengthsOfTheirCodes) {
  constexpr int kNquits = 4;
  // Block "1" holds "123" because a code's prefixes are the blocks around it, so the intersection
  // is not empty and the difference has to split "1". The cell "0333" and the block "21" lie apart
  // from the other list.
  const std::vector<std::string> codes_a = {"1", "21"};
  const std::vector<std::string> codes_b = {"0333", "123"};
  // The same codes as in the two vectors above; a change to one must be made to the other.
  const std::string a = WriteFile("a.codes", "1\n21\n");
  const std::string b = WriteFile("b.codes", "0333\n123\n");
  for (const std::string operation : {"union", "intersection", "difference", "xor"}) {
    // Grid 16 is named because the lists do not tell it. The longest code of the first list has
    // two digits, which would fit a grid of 4 just as well.
    const ProgramResult result =
        RunTessary({"combine", operation, "--ndiv", "16", "--format", "codes", a, b});
    ExpectSuccess(result);
    EXPECT_EQ(Lines(result.out),
              model::LargestBlocks(CellsOperation(operation, CellsOfCodes(codes_a, kNquits),
                                                  CellsOfCodes(codes_b, kNquits)),
                                   kNquits))
        << operation;
  }
}

// The cells of each mode of the rational model, for outlines of positions
// read through `extent` onto the grid of ndiv divisions.
model::ModeCells ModelCellsOf(const std::vector<model::PositionRings>& outlines,
                              const Extent& extent, int64_t ndiv) {
  // The positions are first taken to grid coordinates and then covered. Both steps need the same
  // ndiv, since the coordinates are counted in divisions of that grid.
  return model::RealModeCellsOf(model::GridPoints(outlines, extent, ndiv), ndiv);
}

Cells AsCells(const model::UnitCells& cells) {
  // Changes only the type of the numbers, for comparison with the cells decoded from the program's
  // codes. A negative row or column would wrap to a huge one and show as a cell that does not
  // match.
  Cells as_cells;
  for (const auto& [i, j] : cells)
    as_cells.insert({static_cast<uint32_t>(i), static_cast<uint32_t>(j)});
  return as_cells;
}

// The modes that the rational model gives the cells of.
struct ModelMode {
  const char* name;
  // A pointer to a member, so that a loop over the modes can pick the matching set out of a
  // ModeCells with .* and needs no branch for each mode.
  model::UnitCells model::ModeCells::*cells;
};
// The order counts: the numbers in PositionCoverCase::unit_cells are matched with these entries by
// index.
constexpr ModelMode kModelModes[] = {{"overlap", &model::ModeCells::overlap},
                                     {"inside", &model::ModeCells::inside},
                                     {"centre", &model::ModeCells::centre},
                                     {"scan", &model::ModeCells::scan}};

// Land and a lake in it, in degrees.
const model::PositionRing kLand = {{-175.1, 84.2}, {174.8, 84.4}, {175, -84.1}, {-175, -84}};
// Left open like kLand; GeoJsonPolygonOfPositions adds the closing position. It lies inside the
// land, so both the difference and the intersection of the two have cells.
const model::PositionRing kLake = {{-90.2, 45.1}, {89.9, 44.8}, {0.3, -45.2}};
// Made from kLand when the program starts. Globals of one source file are initialised from top to
// bottom, so the two texts must stay below the rings they are written from.
const std::string kLandJson = GeoJsonPolygonOfPositions({kLand});
const std::string kLakeJson = GeoJsonPolygonOfPositions({kLake});

// Land less a lake, and the two intersected, through a world map: the set
// operation of the covers of the positions themselves, as the rational model
// gives them in each mode; with --snap, of the covers of the grid polygons
// that the vertices round to.
TEST_F(ProgramTest, CombineCoversGeoJsonThroughTheExtent) {
  constexpr int64_t kNdiv = 64;
  constexpr int kNquits = 6;
  const std::string land = WriteFile("land.json", kLandJson);
  const std::string lake = WriteFile("lake.json", kLakeJson);
  // The same rectangle as in the --extent argument below, in the same order X0, Y0, X1, Y1. If one
  // changes alone, the model and the program cover different places.
  const Extent world{-180, 90, 180, -90};
  const model::ModeCells land_cells = ModelCellsOf({{kLand}}, world, kNdiv);
  const model::ModeCells lake_cells = ModelCellsOf({{kLake}}, world, kNdiv);
  for (const ModelMode& mode : kModelModes) {
    for (const std::string operation : {"difference", "intersection"}) {
      const Cells expected = CellsOperation(operation, AsCells(land_cells.*mode.cells),
                                            AsCells(lake_cells.*mode.cells));
      // Keeps the comparison from being one between two empty covers.
      ASSERT_FALSE(expected.empty()) << mode.name << " " << operation;
      const ProgramResult result =
          RunTessary({"combine", operation, "--mode", mode.name, "--ndiv", std::to_string(kNdiv),
                      "--extent", "-180,90,180,-90", "--format", "codes", land, lake});
      ExpectSuccess(result);
      EXPECT_EQ(Lines(result.out), model::LargestBlocks(expected, kNquits))
          << mode.name << " " << operation;
    }
  }
  const ProgramResult snapped =
      RunTessary({"combine", "difference", "--mode", "scan", "--ndiv", std::to_string(kNdiv),
                  "--extent", "-180,90,180,-90", "--snap", "--format", "codes", land, lake});
  ExpectSuccess(snapped);
  // A column is 5.625 degrees wide and a row 2.8125 high. The land's corner (-175.1, 84.2) falls
  // at column 0.87 and row 2.06, so it rounds to row 2, column 1. The lake's lowest vertex (0.3,
  // -45.2) falls at column 32.05 and row 48.07, so it rounds to row 48, column 32.
  const Cells land_snapped = model::ScanCells({{2, 1}, {2, 63}, {62, 63}, {62, 1}}, kNquits);
  const Cells lake_snapped = model::ScanCells({{16, 16}, {16, 48}, {48, 32}}, kNquits);
  EXPECT_EQ(
      Lines(snapped.out),
      model::LargestBlocks(CellsOperation("difference", land_snapped, lake_snapped), kNquits));
}

// A polygon of positions through an extent, covered in each mode: as many
// unit cells as its geometry gives, and with the positions kept exactly the
// very cells of the rational model; with --snap, the counts of the grid
// polygon that its vertices round to.
struct PositionCoverCase {
  const char* name;
  model::PositionRing ring;
  // Must be a power of two, because the number of digits of a code is derived from it.
  int64_t ndiv;
  std::vector<std::string> rectangle;  // --extent or --bounds and its value
  Extent extent;                       // the rectangle as X0,Y0,X1,Y1
  // With it set the rational model is not asked, as that model keeps the positions as they are;
  // the counts alone are compared.
  bool snap;
  // Counted by hand from the shape, as the comments at the rings explain, so they also check the
  // model where it is used.
  std::vector<std::size_t> unit_cells;  // in the modes of kModelModes, in order
};

void PrintTo(const PositionCoverCase& c, std::ostream* os) { *os << c.name; }

// Runs one polygon through the four modes of kModelModes, one test for each case.
class ProgramCoversPositions : public ProgramTest,
                               public testing::WithParamInterface<PositionCoverCase> {};

TEST_P(ProgramCoversPositions, InEachMode) {
  const PositionCoverCase& c = GetParam();
  const std::string path = WriteFile("in.json", GeoJsonPolygonOfPositions({c.ring}));
  // For a power of two this is its exponent: 16 has a bit width of 5, so codes have up to 4
  // digits, and 256 gives 8.
  const int nquits = std::bit_width(static_cast<uint64_t>(c.ndiv)) - 1;
  // Stays empty for the snapped cases, which switches off the comparison with the model below.
  std::optional<model::ModeCells> model;
  if (!c.snap) model = ModelCellsOf({{c.ring}}, c.extent, c.ndiv);
  // The loop uses one index for both arrays, so a case with a number too few or too many has to
  // stop here.
  ASSERT_EQ(c.unit_cells.size(), std::size(kModelModes));
  for (std::size_t m = 0; m < c.unit_cells.size(); ++m) {
    std::vector<std::string> args = {
        "cover", "--ndiv", std::to_string(c.ndiv), "--mode", kModelModes[m].name, "--format",
        "codes", path};
    args.insert(args.end(), c.rectangle.begin(), c.rectangle.end());
    if (c.snap) args.emplace_back("--snap");
    const ProgramResult result = RunTessary(args);
    ExpectSuccess(result);
    // Counts unit cells and not codes: a single code may stand for many cells once blocks are
    // merged.
    const Cells cells = CellsOfCodes(Lines(result.out), nquits);
    EXPECT_EQ(cells.size(), c.unit_cells[m]) << kModelModes[m].name;
    if (model) {
      // The first star takes the model out of the optional, and .* then selects the set of this
      // mode. Equal cells are a stronger test than the count above, which two different shapes can
      // share.
      EXPECT_EQ(cells, AsCells(*model.*kModelModes[m].cells)) << kModelModes[m].name;
    }
  }
}

// x from 0.9999 to 9 and y from 1.5 to 8.5: overlap takes columns 0 to 8 and
// rows 1 to 8, inside columns 1 to 8 and rows 2 to 7, centre columns 1 to 8
// and rows 1 to 7 (the centres on the edge y = 1.5 belong), and scan the
// rows 2 to 8 between the crossings at columns 1 and 9. Snapped it is the
// rectangle from (1, 2) to (9, 9).
const model::PositionRing kRectangle = {{9, 1.5}, {9, 8.5}, {0.9999, 8.5}, {0.9999, 1.5}};
// Columns 2 to 7 and rows 2 to 7 overlap it; inside are columns 3 to 6 and
// rows 3 to 7; the centres of columns 2 to 6 and of rows 2 to 7 lie in it; the
// rows scanned are 3 to 8, from column 3 to 7.
const model::PositionRing kHalves = {{7.5, 2.5}, {7.5, 8.0}, {2.5, 8.0}, {2.5, 2.5}};
// 0.6 degrees a side, in a cell of 1.40625 by 0.703125 degrees: grid x from
// 134.68 to 135.11 and y from 63.57 to 64.43, two columns by two rows, no
// centre; row 64 scanned, crossed at columns 135 and 136. Snapped, all its
// vertices round to the grid point (64, 135).
const model::PositionRing kIslet = {{9.4, 44.7}, {10.0, 44.7}, {10.0, 45.3}, {9.4, 45.3}};
// Y0 is 0 and lies at row 0, so y grows with the rows and positions read directly as grid
// coordinates: one unit is one cell.
const std::vector<std::string> kSixteenUnits = {"--extent", "0,0,16,16"};
// Written in the order of --bounds, smallest values first. The cases that use it must give the
// extent with north first, -180, 90, 180, -90, for the model to see the same rectangle.
const std::vector<std::string> kWorld = {"--bounds", "-180,-90,180,90"};

// The counts are columns times rows. For kRectangle overlap has 9 x 8 = 72 cells, inside 8 x 6 =
// 48, centre 8 x 7 = 56 and scan 8 x 7 = 56; snapped, each mode has 8 x 7 = 56. For kHalves they
// are 6 x 6, 4 x 5, 5 x 6 and 5 x 6. The islet touches 2 x 2 cells and holds neither a whole cell
// nor a centre; snapped to one point it covers nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramCoversPositions,
    testing::Values(
        PositionCoverCase{"RectangleAcrossCellBorders",
                          kRectangle,
                          16,
                          kSixteenUnits,
                          {0, 0, 16, 16},
                          false,
                          {72, 48, 56, 56}},
        PositionCoverCase{"RectangleSnapped",
                          kRectangle,
                          16,
                          kSixteenUnits,
                          {0, 0, 16, 16},
                          true,
                          {56, 56, 56, 56}},
        PositionCoverCase{"RectangleOfHalves",
                          kHalves,
                          16,
                          kSixteenUnits,
                          {0, 0, 16, 16},
                          false,
                          {36, 20, 30, 30}},
        PositionCoverCase{
            "IsletOfAWorldMap", kIslet, 256, kWorld, {-180, 90, 180, -90}, false, {4, 0, 0, 1}},
        PositionCoverCase{
            "IsletSnappedToAPoint", kIslet, 256, kWorld, {-180, 90, 180, -90}, true, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<PositionCoverCase>& info) {
      return std::string(info.param.name);
    });

// --bounds XMIN,YMIN,XMAX,YMAX is --extent XMIN,YMAX,XMAX,YMIN: the same
// rectangle, north at row 0.
TEST_F(ProgramTest, BoundsAreTheExtentInBboxOrder) {
  const std::string land = WriteFile("land.json", kLandJson);
  const std::string lake = WriteFile("lake.json", kLakeJson);
  // Each pair is one rectangle in both notations, with the two y values exchanged. The second and
  // third are smaller than the land, so combine has vertices to clip and warns. The third also has
  // numbers with a fraction and an exponent.
  const std::pair<const char*, const char*> rectangles[] = {
      {"-180,-90,180,90", "-180,90,180,-90"},
      {"-120,-60,100,70", "-120,70,100,-60"},
      {"-95.5,-50,1e2,47", "-95.5,47,1e2,-50"}};
  // One command with a single input and one with two, as each of them takes the two options.
  const std::vector<std::string> commands[] = {{"cover", lake},
                                               {"combine", "difference", land, lake}};
  for (const auto& [bounds, extent] : rectangles) {
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> with_bounds = command;
      with_bounds.insert(with_bounds.end(), {"--ndiv", "64", "--bounds", bounds});
      std::vector<std::string> with_extent = command;
      with_extent.insert(with_extent.end(), {"--ndiv", "64", "--extent", extent});
      const ProgramResult from_bounds = RunTessary(with_bounds);
      const ProgramResult from_extent = RunTessary(with_extent);
      // ExpectSuccess would not do, since clipped vertices put warnings on standard error. The
      // warnings are compared between the two runs instead.
      EXPECT_EQ(from_bounds.exit_status, 0) << from_bounds.err;
      EXPECT_NE(from_bounds.out, "(empty)") << bounds;
      EXPECT_EQ(from_bounds.out, from_extent.out) << command[0] << " " << bounds;
      EXPECT_EQ(from_bounds.err, from_extent.err) << command[0] << " " << bounds;  // warnings
    }
  }
}

// Without --mode, cover and combine take the cells whose centre lies inside.
TEST_F(ProgramTest, ModeIsCentreUnlessGiven) {
  // The sides lie on cell borders, where centre takes rows 0 to 3 and scan rows 1 to 4, so the two
  // modes differ here.
  const std::string path = WriteFile("square.txt", "0 0\n0 4\n4 4\n4 0\n");
  const std::vector<std::string> commands[] = {{"cover", path}, {"combine", "xor", path, "-"}};
  for (const std::vector<std::string>& command : commands) {
    // Runs the command with the mode words at its end; an empty list leaves the mode to the
    // program. The second square arrives on standard input and matters for combine alone, which
    // reads it through "-".
    auto run = [&](const std::vector<std::string>& mode) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--ndiv", "8", "--format", "codes"});
      args.insert(args.end(), mode.begin(), mode.end());
      const ProgramResult result = RunTessary(args, "0 0\n0 2\n2 2\n2 0\n");
      ExpectSuccess(result);
      return result.out;
    };
    const std::string unless_given = run({});
    EXPECT_EQ(unless_given, run({"--mode", "centre"})) << command[0];
    // Shows that the equality above means something: on this input another mode does give another
    // cover.
    EXPECT_NE(unless_given, run({"--mode", "scan"})) << command[0];
  }
}

// --threads changes how a cover is built, never what is written: a star
// whose edges cross many rows (so that the scan's build does go on threads)
// and features covered each on its own, on one thread and on several.
TEST_F(ProgramTest, ThreadsWriteTheSameBytes) {
  // The star goes through the text form and the triangles through GeoJSON, and the last run
  // combines the two.
  std::string star;
  constexpr int kPoints = 40;
  // Eighty vertices alternate between radius 2000 and 600, at angles that go once round the
  // circle. The centre is at 2048, so the coordinates run from 48 to 4048 and fit the grid of
  // 4096.
  for (int k = 0; k < 2 * kPoints; ++k) {
    const double radius = k % 2 == 0 ? 2000 : 600;
    const double angle = 3.14159265358979 * k / kPoints;
    star += std::to_string(2048 + static_cast<int>(radius * std::sin(angle))) + " " +
            std::to_string(2048 + static_cast<int>(radius * std::cos(angle))) + "\n";
  }
  // Triangles, each from its own corner (x, y) to (x, 900) and (1000, y).
  std::string features = R"({"type":"FeatureCollection","features":[)";
  // The corners move from (0, 3) to (407, 322) while the far ends stay at 900 and 1000, so the
  // triangles overlap one another and fit a grid of 1024. The ids 0 to 11 go into the per-feature
  // table, where rows written in the wrong order would show.
  for (int f = 0; f < 12; ++f) {
    const std::string x = std::to_string(37 * f), y = std::to_string(29 * f + 3);
    const std::string corner = "[" + x + "," + y + "]";
    features += std::string(f > 0 ? "," : "") + R"({"type":"Feature","id":)" + std::to_string(f) +
                R"(,"geometry":{"type":"Polygon","coordinates":[[)" + corner + ",[" + x +
                ",900],[1000," + y + "]," + corner + "]]}}";
  }
  features += "]}";
  const std::string star_path = WriteFile("star.txt", star);
  const std::string features_path = WriteFile("features.json", features);
  // The runs take in the scan and the overlap cover of one large outline, a table of features with
  // flags, and a combination of two inputs.
  const std::vector<std::string> runs[] = {
      {"cover", "--mode", "scan", "--ndiv", "4096", "--format", "codes", star_path},
      {"cover", "--mode", "overlap", "--ndiv", "4096", "--format", "ranges", star_path},
      {"cover", "--per-feature", "--flags", "--ndiv", "1024", "--format", "csv", features_path},
      {"combine", "xor", "--mode", "scan", "--ndiv", "4096", "--format", "codes", star_path,
       features_path}};
  for (const std::vector<std::string>& run : runs) {
    // The thread count is appended to two copies of one command line, so nothing else differs
    // between the runs.
    std::vector<std::string> one = run, several = run;
    one.insert(one.end(), {"--threads", "1"});
    several.insert(several.end(), {"--threads", "4"});
    const ProgramResult on_one = RunTessary(one);
    const ProgramResult on_several = RunTessary(several);
    ExpectSuccess(on_one);
    ExpectSuccess(on_several);
    // Two empty outputs would be equal too. The third word of the command serves as the label
    // because it is different in each of the four runs.
    EXPECT_FALSE(on_one.out.empty()) << run[2];
    EXPECT_EQ(on_one.out, on_several.out) << run[2];
  }
}

// One command line's words in several orders: options before, between and
// after the operands, and in the --name=value form.
struct ArgumentOrders {
  const char* name;
  // The first entry is the reference and the others are compared with it, so each list needs at
  // least one entry, and a second one to test something.
  std::vector<std::vector<std::string>> orders;  // "@NAME" for the path of file NAME
};

void PrintTo(const ArgumentOrders& c, std::ostream* os) { *os << c.name; }

// The cases hold argument lists only. The test itself writes both input files for each case, even
// for those of the code command, which read none.
class ProgramTakesArguments : public ProgramTest,
                              public testing::WithParamInterface<ArgumentOrders> {};

TEST_P(ProgramTakesArguments, InAnyOrder) {
  WriteFile("land.json", kLandJson);
  WriteFile("lake.json", kLakeJson);
  const std::vector<std::vector<std::string>>& orders = GetParam().orders;
  // Runs the first order and requires a cover, or a cell, that is not empty. The other orders are
  // then measured against this output.
  const ProgramResult first = RunTessary(WithPaths(orders[0]));
  ExpectSuccess(first);
  ASSERT_NE(first.out, "");
  EXPECT_NE(first.out, "(empty)");
  for (auto order = orders.begin() + 1; order != orders.end(); ++order) {
    const ProgramResult result = RunTessary(WithPaths(*order));
    ExpectSuccess(result);
    // The output must be the same to the byte; on a failure the whole argument list is printed to
    // show which order went wrong.
    EXPECT_EQ(result.out, first.out) << testing::PrintToString(*order);
  }
}

// Values such as -180,90,180,-90 begin with a minus sign and must not be taken for options,
// wherever they stand. One order adds "-o -", which names standard output and so changes nothing,
// and one of the combine orders gives the same rectangle by --bounds.
INSTANTIATE_TEST_SUITE_P(
    Commands, ProgramTakesArguments,
    testing::Values(
        ArgumentOrders{"CoverWithExtent",
                       {{"cover", "--ndiv", "64", "--extent", "-180,90,180,-90", "--mode",
                         "overlap", "--no-progress", "@lake.json"},
                        {"cover", "@lake.json", "--ndiv", "64", "--extent", "-180,90,180,-90",
                         "--mode", "overlap", "--no-progress"},
                        {"cover", "--ndiv", "64", "--extent", "-180,90,180,-90", "@lake.json",
                         "--mode", "overlap", "--no-progress"},
                        {"cover", "--extent", "-180,90,180,-90", "@lake.json", "--no-progress",
                         "--mode", "overlap", "--ndiv", "64", "-o", "-"},
                        {"cover", "--mode=overlap", "--extent=-180,90,180,-90", "@lake.json",
                         "--ndiv=64", "--no-progress"}}},
        ArgumentOrders{
            "CoverWithBounds",
            {{"cover", "--ndiv", "64", "--bounds", "-180,-90,180,90", "--format", "ranges",
              "@lake.json"},
             {"cover", "@lake.json", "--ndiv", "64", "--bounds", "-180,-90,180,90", "--format",
              "ranges"},
             {"cover", "--bounds", "-180,-90,180,90", "@lake.json", "--format", "ranges", "--ndiv",
              "64"},
             {"cover", "--format=ranges", "--bounds=-180,-90,180,90", "@lake.json", "--ndiv=64"}}},
        ArgumentOrders{"Combine",
                       {{"combine", "difference", "--ndiv", "64", "--extent", "-180,90,180,-90",
                         "--format", "codes", "@land.json", "@lake.json"},
                        {"combine", "--ndiv", "64", "--extent", "-180,90,180,-90", "difference",
                         "@land.json", "@lake.json", "--format", "codes"},
                        {"combine", "difference", "@land.json", "--extent", "-180,90,180,-90",
                         "@lake.json", "--format", "codes", "--ndiv", "64"},
                        {"combine", "difference", "--bounds", "-180,-90,180,90", "@land.json",
                         "--ndiv", "64", "@lake.json", "--format", "codes"},
                        {"combine", "difference", "@land.json", "@lake.json", "--extent",
                         "-180,90,180,-90", "--ndiv", "64", "--format", "codes"}}},
        ArgumentOrders{"CodeOfACell",
                       {{"code", "5", "3", "--ndiv", "8"},
                        {"code", "--ndiv", "8", "5", "3"},
                        {"code", "5", "--ndiv", "8", "3"},
                        {"code", "--ndiv=8", "5", "3"}}},
        ArgumentOrders{"CellOfACode",
                       {{"code", "213", "--ndiv", "8"}, {"code", "--ndiv", "8", "213"}}}),
    [](const testing::TestParamInfo<ArgumentOrders>& info) {
      return std::string(info.param.name);
    });

TEST_F(ProgramTest, ModesOfASquareOnCellBorders) {
  const std::string path = WriteFile("square.txt", "0 0\n0 4\n4 4\n4 0\n");
  Cells rows_0_to_3;
  // The scan's cells for the same square, one row further down: it takes rows 1 to 4 where the
  // other modes take 0 to 3.
  Cells rows_1_to_4;
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t j = 0; j < 4; ++j) {
      rows_0_to_3.insert({i, j});
      rows_1_to_4.insert({i + 1, j});
    }
  }
  for (const std::string mode : {"scan", "centre", "overlap", "inside"}) {
    const ProgramResult result =
        RunTessary({"cover", "--ndiv", "8", "--mode", mode, "--format", "codes", path});
    ExpectSuccess(result);
    // Rows 0 to 3 form one block, the code "0". Shifted by a row they no longer lie on the block
    // borders and break up into ten: four unit cells in row 1, two blocks of side 2 in rows 2 and
    // 3, and four unit cells in row 4.
    EXPECT_EQ(Lines(result.out),
              model::LargestBlocks(mode == "scan" ? rows_1_to_4 : rows_0_to_3, 3))
        << mode;
  }
}

// A diamond whose edges pass through cell centres: a centre on an edge goes
// with the side of larger columns, so the left edges' centres are in and
// the right edges' are out.
TEST_F(ProgramTest, CentreOnAnEdgeGoesWithLargerColumns) {
  const std::string path = WriteFile("diamond.txt", "0 2\n2 4\n4 2\n2 0\n");
  // In row 0 the centres lie at height 0.5, where the diamond spans columns 1.5 to 2.5. The centre
  // of column 1 lies on the left edge and is in, that of column 2 lies on the right edge and is
  // out. In row 1 the span is 0.5 to 3.5, which gives columns 0 to 2.
  const Cells expected = {{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {3, 1}};
  const ProgramResult result =
      RunTessary({"cover", "--ndiv", "8", "--mode", "centre", "--format", "codes", path});
  ExpectSuccess(result);
  EXPECT_EQ(Lines(result.out), model::LargestBlocks(expected, 3));
}

// A build long enough to interrupt: a triangle across a grid of 2^25, some
// 150 million codes, seconds of work.
constexpr const char* kLongBuildGrid = "33554432";
// The largest coordinate is 33554431, one below the grid, so no vertex is clipped and no warning
// mixes with the progress bar on standard error.
const std::string kLongBuildText = "0 0\n33554431 16777216\n0 33554431\n";

// Waits for the end of an interrupted run: status 130.
void ExpectInterrupted(RunningTessary& run, ProgramResult& result) {
  // An ASSERT can stand only in a function that returns void, so the result is handed back through
  // the parameter. If it fails, it leaves this function but not the test that called it.
  ASSERT_TRUE(run.WaitForEnd(result));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, kInterruptedStatus);
}

// Standard error is a terminal here and --progress is not given: the bar has to appear by itself.
// Seeing it tells the test that the build is under way, so the signal does not arrive while the
// program is still starting.
TEST_F(ProgramTest, CtrlCOnTheTerminalStopsTheBuildWithStatus130) {
  const std::string input = WriteFile("long.txt", kLongBuildText);
  const std::string output = (directory_ / "cover.txt").string();
  RunningTessary run(
      {"cover", "--ndiv", kLongBuildGrid, "--format", "codes", "--output", output, input},
      RunningTessary::StandardError::kTerminal);
  // The bar appears on the terminal once the build has run half a second.
  ASSERT_TRUE(run.WaitForError("codes/s"));
  run.Interrupt();
  ProgramResult result;
  ExpectInterrupted(run, result);
  // An interrupted build must not leave a partial cover under the name the user asked for.
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(FilesInDirectory(), 1u);  // the input alone: the temporary file is gone
}

// Interrupts twice in a row. The second signal may reach the program while it is still cleaning up
// after the first, and the status and the directory must be the same either way.
TEST_F(ProgramTest, SecondCtrlCEndsAtOnceAndLeavesNoFile) {
  const std::string input = WriteFile("long.txt", kLongBuildText);
  const std::string output = (directory_ / "cover.txt").string();
  RunningTessary run({"cover", "--ndiv", kLongBuildGrid, "--format", "codes", "--output", output,
                      "--progress", input},
                     RunningTessary::StandardError::kPipe);
  ASSERT_TRUE(run.WaitForError("codes/s"));
  run.Interrupt();
  // Sent without waiting, so which of the two signals ends the run is a matter of timing. The
  // checks below hold for both.
  run.Interrupt();
  ProgramResult result;
  ExpectInterrupted(run, result);
  EXPECT_EQ(FilesInDirectory(), 1u);  // the input alone, whichever signal ended the run
}

// With no --output the codes go straight to standard output, so there is no file to clean up, and
// what was written before the signal stays written.
TEST_F(ProgramTest, SigintWhileStreamingStopsWithStatus130) {
  const std::string input = WriteFile("long.txt", kLongBuildText);
  RunningTessary run({"cover", "--ndiv", kLongBuildGrid, "--format", "codes", "--progress", input},
                     RunningTessary::StandardError::kPipe);
  // --progress draws the bar on a pipe too, one line per redraw.
  ASSERT_TRUE(run.WaitForError("codes/s"));
  run.Interrupt();
  ProgramResult result;
  ExpectInterrupted(run, result);
  EXPECT_FALSE(result.out.empty());  // the codes streamed out before the stop
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// Two features of the long build: covered on worker threads while the
// calling thread waits for the first.
TEST_F(ProgramTest, SigintWhileFeaturesBuildOnWorkersStopsWithStatus130) {
  // The closed triangle spans almost the whole grid in x and y without leaving it. Used twice, it
  // makes two builds that are both long enough to be running when the signal comes.
  const std::string triangle =
      R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[16777216,33554431],[33554431,0],[0,0]]]}})";
  const std::string input = WriteFile("long.json", R"({"type":"FeatureCollection","features":[)" +
                                                       triangle + "," + triangle + "]}");
  // With --per-feature each feature gets a cover of its own, which is what gives the workers
  // separate builds. Both must notice the interruption, or the wait for the end of the run would
  // last as long as the slower one.
  RunningTessary run(
      {"cover", "--ndiv", kLongBuildGrid, "--per-feature", "--format", "csv", "--progress", input},
      RunningTessary::StandardError::kPipe);
  // Waits for the progress bar, so that the signal falls into the builds and not into the reading
  // of the file.
  ASSERT_TRUE(run.WaitForError("codes/s"));
  run.Interrupt();
  ProgramResult result;
  ExpectInterrupted(run, result);
}

}  // namespace
}  // namespace tessary
