// The GeoJSON read piece by piece (ReadGeoJsonOutlines through a small
// window) against the same text read whole (ParseGeoJsonOutlines), and the
// scan that finds where each feature ends against a plain one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geojson_outline.h"
#include "input_source.h"
#include "json_scan.h"
#include "outline_input.h"

namespace tessary {
namespace {

// Everything a read gives, as text, so that two reads compare at once.
std::string Described(const OutlineSet& set) {
  std::ostringstream out;
  // Seventeen significant digits are enough to tell any two doubles apart, so coordinates that
  // differ in their last bit give different text.
  out.precision(17);
  for (const Outline& outline : set.outlines) {
    out << "outline";
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      out << "\n ring";
      // Positions are pairs of doubles and vertices pairs of grid indices; the outline says which
      // it holds, and the matching accessor has to be used.
      if (outline.HoldsPositions()) {
        for (const Position& p : outline.PositionRing(r)) out << " " << p.x << "," << p.y;
      } else {
        for (const Vertex& v : outline.Ring(r)) out << " " << v.i << "," << v.j;
      }
    }
    out << "\n";
  }
  for (const InputFeature& f : set.features) {
    // The kind is printed beside the id, so equal id texts of different kinds still compare as
    // different.
    out << "feature '" << f.id << "' " << static_cast<int>(f.id_kind) << " " << f.first_outline
        << "+" << f.outline_count << "\n";
  }
  out << set.vertices << " vertices, " << set.rings << " rings, max "
      << set.max_coordinate.value_or(-1) << ", repairs " << set.repairs.short_rings << " "
      << set.repairs.unclosed_rings << " " << set.repairs.outside_vertices << "\n";
  return out.str();
}

// The plain model of JsonValueScan: byte by byte over the whole text.
std::optional<std::size_t> PlainValueEnd(std::string_view text) {
  // One depth counts both kinds of bracket without matching them: "{]" ends at 2, as "{}" does. A
  // value still open at the end of the text gives nullopt.
  int64_t depth = 0;
  bool in_string = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so that an escaped quote does not close the string. A
        // backslash as the last byte moves k past the end, which ends the loop.
        ++k;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // The depth falls on closing brackets alone, since && leaves --depth unevaluated for every
      // other character.
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return k + 1;
    }
  }
  return std::nullopt;
}

TEST(JsonValueScan, FindsTheCloseAsAPlainScanDoesWhereverTheTextIsCut) {
  std::mt19937 random(20270101);
  // The backslash stands twice among the 13 characters, which makes runs of escapes likelier than
  // a single entry would.
  const std::string alphabet = "{}[]\"\\\\,:a1 \n";
  for (int trial = 0; trial < 2000; ++trial) {
    // The opening brace puts the depth at 1 from the first byte, so the scan always starts on a
    // value.
    std::string text = "{";
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 300)(random);
    for (std::size_t k = 0; k < length; ++k) {
      text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    const std::optional<std::size_t> expected = PlainValueEnd(text);
    JsonValueScan scan;
    std::optional<std::size_t> found;
    std::size_t given = 0;
    // One scan object takes all the pieces and has to carry its depth, string and escape state
    // from one to the next. Pieces run from 1 to 130 bytes, so a cut can fall inside a string or
    // between a backslash and the character it escapes.
    while (given < text.size() && !found) {
      const std::size_t piece =
          std::min(text.size() - given, std::uniform_int_distribution<std::size_t>(1, 130)(random));
      if (const auto end = scan.Continue(std::string_view(text).substr(given, piece))) {
        // The end is counted from the start of the piece: 5 in a piece that follows 130 given
        // bytes means 135 in the whole text.
        found = given + *end;
      }
      given += piece;
    }
    // Also compares the case of no end at all: both sides are then nullopt, after the scan has
    // been given the full text.
    ASSERT_EQ(found, expected) << text;
  }
}

// A private folder for the test's files, removed after.
class StreamFiles : public testing::Test {
 protected:
  void SetUp() override {
    // A mutable string, because mkdtemp writes the chosen name over the X's in place.
    std::string name = (std::filesystem::temp_directory_path() / "tessary-stream-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Each call overwrites the same in.json, so reads of an earlier text must be done before the
  // next call. The temporary stream is closed at the end of its statement, which puts the bytes in
  // the file before the path is returned; binary mode keeps "\r\n" as given.
  std::string Write(const std::string& text) {
    const std::string path = (folder_ / "in.json").string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path folder_;
};

// A FeatureCollection of `count` features of seeded variety: ids of each
// kind, properties whose strings hold brackets, quotes and escapes,
// polygons, multipolygons, collections and null geometries, white space of
// every kind between.
std::string RandomCollection(uint32_t seed, int count, bool decimals) {
  // The compiler may choose the order in which the operands of + draw from the generator, so a
  // seed need not give the same text everywhere. The tests hold because one text goes to both
  // reads.
  std::mt19937 random(seed);
  // Gives 0 to n - 1, so n must be at least 1 and must not exceed the length of the array it
  // indexes.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const char* spaces[] = {"", " ", "\n", "\r\n", "\t ", "\n\n  "};
  const auto space = [&] { return std::string(spaces[pick(6)]); };
  // Values stay within 0 to 99, or up to 99.999 with decimals, inside the extent of 0 to 100 that
  // the tests pass. The fraction has no leading zeros: 7 and 5 give "7.5".
  const auto number = [&] {
    if (!decimals) return std::to_string(pick(100));
    return std::to_string(pick(100)) + "." + std::to_string(pick(1000));
  };
  const auto ring = [&] {
    // The first position is kept as text and repeated at the end, which closes the ring exactly.
    std::string first = "[" + number() + "," + space() + number() + "]";
    std::string text = "[" + first;
    // Counts down from pick(5) to 0, giving 1 to 5 positions between the two ends. A ring thus has
    // 3 to 7 positions, some of them fewer than the four GeoJSON asks for.
    for (int k = pick(5); k >= 0; --k)
      text += "," + space() + "[" + number() + "," + number() + "]";
    return text + "," + first + "]";
  };
  const auto polygon = [&] { return "[" + ring() + (pick(3) == 0 ? "," + ring() : "") + "]"; };
  const auto shape = [&]() -> std::string {
    switch (pick(3)) {
      case 0:
        return R"({"type":"Polygon","coordinates":)" + polygon() + "}";
      case 1:
        // Here the coordinates come before the type, so a reader that counts on the type coming
        // first would fail.
        return R"({"coordinates":[)" + polygon() + "," + space() + polygon() +
               R"(],"type":"MultiPolygon"})";
      default:
        return R"({"type":"LineString","coordinates":[[1,2],[3,4]]})";
    }
  };
  const auto geometry = [&]() -> std::string {
    switch (pick(4)) {
      case 0:
        return "null";
      case 1:
        // A collection within a collection, so that shapes at two depths belong to one feature.
        return R"({"type":"GeometryCollection","geometries":[)" + shape() + "," + space() +
               R"({"type":"GeometryCollection","geometries":[)" + shape() + "]}]}";
      default:
        return shape();
    }
  };
  // Each id brings its own trailing comma, so the empty entry leaves valid JSON with no id member.
  const char* ids[] = {"", R"("id":7,)", R"("id":"a]\"}{\\",)", R"("id":null,)", R"("id":-1.5e3,)"};
  const char* properties[] = {R"({"name":"x]}\"{[","n":[1,[2,{}]],"e":"\\\\"})", "null", "{}",
                              R"({"name":"\u00e9\\\"]"})"};
  // The text starts with a UTF-8 byte order mark, and "bbox" holds an object with a bracket in a
  // string, so passing over a root member before "features" takes more than looking for the next
  // bracket.
  std::string text = "\xEF\xBB\xBF{" + space() + R"("bbox":[0,0,{"a":"]"}],)" + space() +
                     R"("type":"FeatureCollection",)" + space() + R"("features":[)" + space();
  for (int k = 0; k < count; ++k) {
    if (k > 0) text += "," + space();
    text += "{" + std::string(ids[pick(5)]) + R"("type":"Feature",)" + space() +
            R"("properties":)" + properties[pick(4)] + "," + space() + R"("geometry":)" +
            geometry() + space() + "}";
  }
  // Members after the features test that the root is followed to its own close: the "}" inside the
  // string must not end it.
  return text + space() + "]," + space() + R"("crs":{"x":["}"]})" + space() + "}" + space();
}

OutlineSet ReadStreamed(const std::string& path, std::size_t window,
                        const std::optional<GridExtent>& extent, const FeatureReading& features,
                        const ReadChecks& checks = {}) {
  // The window onto the input is opened anew for each read, so that every read starts at the first
  // byte.
  InputWindow input(path);
  return ReadGeoJsonOutlines(input, window, extent, checks, features);
}

OutlineSet ReadWhole(const std::string& text, const std::optional<GridExtent>& extent,
                     const FeatureReading& features, const ReadChecks& checks = {}) {
  // The padded_string copies the text and adds the spare bytes that simdjson may read past its
  // end.
  return ParseGeoJsonOutlines("whole", simdjson::padded_string(text), extent, checks, features);
}

TEST_F(StreamFiles, ReadsAsTheWholeTextDoesThroughAnyWindow) {
  const GridExtent extent{0, 0, 100, 100, 64};
  // The remainders mix the settings: even seeds have decimals and an extent, seeds 3, 6, 9 and 12
  // do not read per feature, and seeds 1, 5 and 9 take ids from "name". Seed 9 thus asks for an id
  // property without reading per feature.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const bool decimals = seed % 2 == 0;
    const std::optional<GridExtent> used = decimals ? std::optional(extent) : std::nullopt;
    FeatureReading features;
    features.per_feature = seed % 3 != 0;
    if (seed % 4 == 1) features.id_property = "name";
    const std::string text = RandomCollection(seed, 40, decimals);
    const std::string path = Write(text);
    const std::string expected = Described(ReadWhole(text, used, features));
    // A window of 1 or 7 bytes is smaller than any feature here, so the reader has to cope with
    // features that outgrow it.
    for (const std::size_t window : {1, 7, 64, 500, 4096}) {
      EXPECT_EQ(Described(ReadStreamed(path, window, used, features)), expected)
          << "seed " << seed << ", window " << window;
    }
  }
}

TEST_F(StreamFiles, ReadsThroughAPipeAsFromTheFile) {
  const std::string text = RandomCollection(99, 300, true);
  const GridExtent extent{0, 0, 100, 100, 64};
  FeatureReading features;
  features.per_feature = true;
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // The writer needs its own thread: a pipe holds a limited amount, and a write to a full one
  // blocks until the other end is read.
  std::thread writer([&] {
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t wrote =
          write(pipe_ends[1], text.data() + at, std::min<std::size_t>(text.size() - at, 777));
      if (wrote <= 0) break;
      // A write may take fewer bytes than it was offered, so the position moves by what was taken.
      at += static_cast<std::size_t>(wrote);
    }
    // Closing the write end is what gives the reader its end of input; left open, the read would
    // wait for more.
    close(pipe_ends[1]);
  });
  // Names the pipe's read end by its descriptor, so it must stay open until the read is done.
  const std::string path = "/dev/fd/" + std::to_string(pipe_ends[0]);
  const NamedOutlines read = ReadInputOutlines(path, extent, {}, features, {}, 1024);
  writer.join();
  close(pipe_ends[0]);
  EXPECT_EQ(Described(read.set), Described(ReadWhole(text, extent, features)));
}

// `fault` in place of the geometry of the fourth of six features, each on
// lines of its own.
std::string CollectionWithFault(const std::string& fault) {
  const std::string square =
      R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[4,0],[4,2],[0,0]]]}})";
  std::string text = "{\"type\": \"FeatureCollection\",\n\"features\": [\n";
  for (int k = 0; k < 6; ++k) {
    if (k > 0) text += ",\n";
    text += k == 3 ? "{\"type\":\"Feature\",\n \"geometry\": " + fault + "}" : square;
  }
  return text + "\n]}\n";
}

// Catches InputError alone; any other exception goes on to the test framework and fails the test.
// "no error" stands for a read that succeeded.
std::string MessageOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const InputError& error) {
    return error.what();
  }
  return "no error";
}

TEST_F(StreamFiles, RefusesAFeatureWithTheMessageOfTheWholeRead) {
  // The faults keep the count of brackets balanced, even where a "}" stands in place of a "]", so
  // the scan still finds the feature's true end and the parser gets the same feature as in the
  // whole read.
  const std::string faults[] = {
      R"({"type":"Polygon","coordinates":[[[0,0],[1.5,0],[0,1],[0,0]]]})",
      R"({"type":"Polygon","coordinates":[[[0,0],["a",0],[0,1],[0,0]]]})",
      R"({"type":"Polygon","coordinates":[[[0,0],[1],[0,1],[0,0]]]})",
      R"({"type":"Circle"})",
      R"({"type":"Polygon"})",
      R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1]]]})",
      R"({"type":"Polygon","coordinates":[[[-1,0],[1,0],[0,1],[-1,0]]]})",
      "{\"type\":\"Poly\ngon\"}",
      R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1],[0,0]]}})",
      R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1],[0,0x]]]})",
      R"(17)",
  };
  const ReadChecks strict{std::nullopt, true};
  for (const std::string& fault : faults) {
    const std::string text = CollectionWithFault(fault);
    const std::string path = Write(text);
    const std::string whole = MessageOf([&] { ReadWhole(text, std::nullopt, {}, strict); });
    // Makes sure the fault is refused at all; "no error" also has no colon for the comparison
    // below to cut at.
    ASSERT_NE(whole, "no error") << fault;
    for (const std::size_t window : {1, 64, 200}) {
      // Messages are compared from their first colon on, which drops the input's name but keeps
      // line and column. The stream must therefore count positions from the start of the input,
      // not of the window or the feature.
      const std::string streamed =
          MessageOf([&] { ReadStreamed(path, window, std::nullopt, {}, strict); });
      // The whole read names its input "whole".
      EXPECT_EQ(path + streamed.substr(streamed.find(':')), path + whole.substr(whole.find(':')))
          << fault << ", window " << window;
    }
  }
}

TEST_F(StreamFiles, RefusesFaultsAroundTheFeaturesInMessagesOfItsOwn) {
  const std::string feature = R"({"type":"Feature","geometry":null})";
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1. In the first case the text up to "[" takes 40 bytes, the feature 34 and
  // the space 1, so the second feature starts at 76. For the bracket too many, the geometry's own
  // "}" in column 74 brings the depth to 0, and the feature's "}" in column 75 is the unexpected
  // byte.
  const Case cases[] = {
      {"{\"type\":\"FeatureCollection\",\"features\":[" + feature + " " + feature + "]}",
       "1:76: invalid GeoJSON: expected ',' or ']' after a feature in \"features\""},
      {"{\"type\":\"FeatureCollection\",\"features\":[" + feature + "]}\n{}",
       "2:1: invalid GeoJSON: expected the end of the input after the GeoJSON object (an input "
       "holds one object, not a sequence)"},
      {"{\"features\":[" + feature + "]}",
       "1:50: invalid GeoJSON: expected \"type\": \"FeatureCollection\" in an object of "
       "\"features\""},
      {"{\"type\":\"FeatureCollection\",\"features\":[" + feature + "]",
       "1:76: invalid GeoJSON: expected ',' or '}' after a member of the GeoJSON object"},
      // The whole read tells the start of the input; the stream, of the feature.
      {CollectionWithFault("{\"type\":\"Poly\xff\"}"),
       "6:1: invalid GeoJSON: expected a JSON document (The input is not valid UTF-8)"},
      // A bracket too many ends the feature early for the stream.
      {CollectionWithFault(R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1],[0,0]]]]})"),
       "7:75: invalid GeoJSON: expected ',' or ']' after a feature in \"features\""},
      {"{\"type\":\"FeatureCollection\",\"features\":[" + feature + ",\n{\"type\":",
       "2:9: invalid GeoJSON: expected an object in \"features\" (JSON document ended early in "
       "the middle of an object or array.)"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.text);
    // The whole message is compared, path and position included, with a window of 8 bytes that is
    // smaller than any feature here.
    EXPECT_EQ(MessageOf([&] { ReadStreamed(path, 8, std::nullopt, {}); }), path + ":" + c.message);
  }
}

// Escapes in the root's own strings, skipped by the stream's scan, wherever
// the window cuts them; one cut off by the input's end is refused.
TEST_F(StreamFiles, SkipsEscapesInTheRootsStringsWhereverTheWindowEnds) {
  const std::string square =
      R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[4,0],[4,2],[0,0]]]}})";
  // The key ends in an escaped backslash, so the quote after it does close the string; the value
  // holds an escaped quote after two escaped backslashes. Looking just at the byte before a quote
  // would get one of them wrong.
  const std::string text =
      R"({"n\\":"a\\\\\"b\\","type":"FeatureCollection","features":[)" + square + "]}";
  const std::string path = Write(text);
  const std::string expected = Described(ReadWhole(text, std::nullopt, {}));
  // Trying every size up to the whole text moves the window's end across each escape.
  for (std::size_t window = 1; window <= text.size(); ++window) {
    EXPECT_EQ(Described(ReadStreamed(path, window, std::nullopt, {})), expected)
        << "window " << window;
  }
  // The text ends on the backslash itself, so the escape waits for a character that never comes.
  const std::string cut = R"({"name":"ab\)";
  const std::string cut_path = Write(cut);
  for (std::size_t window = 1; window <= cut.size(); ++window) {
    EXPECT_NE(MessageOf([&] { ReadStreamed(cut_path, window, std::nullopt, {}); }), "no error")
        << "window " << window;
  }
}

TEST_F(StreamFiles, ReadsAnythingButAFeatureCollectionWhole) {
  // The "features" member of a Polygon must not make the reader take the object for a collection.
  const std::string polygon =
      R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,2],[0,0]]], "features": [1]})";
  const std::string collection = R"({"type":"GeometryCollection","geometries":[)" + polygon + "]}";
  for (const std::string& text : {polygon, collection, std::string("[") + polygon + "]"}) {
    const std::string path = Write(text);
    const std::string whole = MessageOf([&] { ReadWhole(text, std::nullopt, {}); });
    // The whole read decides which result is expected: where it refuses the text, the stream must
    // refuse it with the same message and position.
    if (whole != "no error") {
      EXPECT_EQ(MessageOf([&] { ReadStreamed(path, 4, std::nullopt, {}); }),
                path + whole.substr(whole.find(':')));
      continue;
    }
    EXPECT_EQ(Described(ReadStreamed(path, 4, std::nullopt, {})),
              Described(ReadWhole(text, std::nullopt, {})));
  }
}

// The peak resident memory of the process, which ResetPeakMemory sets back
// to what it holds now.
int64_t PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The 6 is the length of "VmHWM:"; stoll skips the blanks after it and stops before the unit.
    // Without such a line the result is -1.
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
  }
  return -1;
}

bool ResetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// 32 MB of features that are mostly properties: read through a window of
// 1 MiB, the reader holds a few MB, not the file.
TEST_F(StreamFiles, HoldsTheWindowNotTheFile) {
  // 320 features with a note of 100000 bytes each make 32,000,000 bytes before any other text,
  // which is why the size check below holds.
  const std::string properties = R"("properties":{"note":")" + std::string(100000, 'n') + "\"},";
  std::string path = (folder_ / "large.json").string();
  {
    // Written feature by feature so that the test never holds the whole text itself. The block
    // closes the file before its size is taken.
    std::ofstream file(path, std::ios::binary);
    file << R"({"type":"FeatureCollection","features":[)";
    for (int k = 0; k < 320; ++k) {
      file << (k > 0 ? "," : "") << R"({"type":"Feature",)" << properties
           << R"("geometry":{"type":"Polygon","coordinates":[[[0,0],[4,0],[4,2],[0,0]]]}})";
    }
    file << "]}";
  }
  ASSERT_GT(std::filesystem::file_size(path), 32'000'000u);
  // Reset after the file is written, so that the growth measured is that of the read.
  if (!ResetPeakMemory()) GTEST_SKIP() << "no /proc/self/clear_refs to reset the peak memory";
  const int64_t before = PeakMemoryKb();
  FeatureReading features;
  features.per_feature = true;
  const NamedOutlines read =
      ReadInputOutlines(path, std::nullopt, {}, features, {}, std::size_t{1} << 20);
  const int64_t grown = PeakMemoryKb() - before;
  EXPECT_EQ(read.set.features.size(), 320u);
  // Each ring has four positions, but the one that closes it is not counted as a vertex.
  EXPECT_EQ(read.set.vertices, 320u * 3);
  // The limit is 8 MiB, eight times the window and about a quarter of the file, so a reader that
  // held the whole text would exceed it.
  EXPECT_LT(grown, 8 * 1024) << "kB more at the peak";
}

// Numbers that are hard to round, each the x of a position kept exactly:
// the reader's doubles are std::from_chars's (correctly rounded).
TEST(GeoJsonNumbers, ReadAsCorrectlyRoundedDoubles) {
  const char* numbers[] = {
      "0",
      "-0",
      "-0.0",
      "1e-300",
      "2.2250738585072011e-308",  // the largest subnormal, nearly
      "2.2250738585072014e-308",  // the smallest normal
      "4.9406564584124654e-324",  // the smallest subnormal
      "2.4703282292062328e-324",  // a little above half of it: rounds up to it
      "1.7976931348623157e308",
      "9007199254740993",      // 2^53 + 1, a tie, to even
      "9007199254740995",      // 2^53 + 3, a tie, to even upward
      "18446744073709551617",  // 2^64 + 1
      "123456789012345678901234567890",
      "0.1",
      "0.30000000000000004",
      "3.141592653589793238462643383279502884197169399375105820974944",
      "1.00000000000000011102230246251565404236316680908203125",  // a tie in binary64
      "1.00000000000000011102230246251565404236316680908203126",  // just above it
      "7.2057594037927933e16",
      "1e22",
      "1e23",
      "8.589973e9",
      "-12.34E+5",
      "5e-1",
      "0.000001234567890123456789",
  };
  for (const char* number : numbers) {
    double expected = 0;
    const std::string_view text(number);
    std::from_chars(text.data(), text.data() + text.size(), expected);
    // The number stands in both the first and the last position, so that the ring closes on the
    // same point.
    const std::string json = std::string(R"({"type":"Polygon","coordinates":[[[)") + number +
                             ",0],[1,1],[0,1]," + "[" + number + ",0]]]}";
    const OutlineSet set = ParseGeoJsonOutlines("in.json", simdjson::padded_string(json),
                                                GridExtent{-1e308, -1, 1e308, 2, 8});
    ASSERT_EQ(set.outlines.size(), 1u);
    const double read = set.outlines[0].PositionRing(0)[0].x;
    // Compares bits rather than values, because 0.0 == -0.0 would hide a lost sign in the "-0"
    // cases.
    EXPECT_EQ(std::bit_cast<uint64_t>(read), std::bit_cast<uint64_t>(expected)) << number;
  }
}

}  // namespace
}  // namespace tessary
