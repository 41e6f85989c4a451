// tessary cover --grid webmercator run for real: the tile formats, zoom
// ranges, per-feature tables, GeoJSON in degrees and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace tessary {
namespace {

// Two features: "fiji", 177 E to 178 W across the antimeridian between 16 S
// and 19 S, which at zoom 5 lies in row 17 (16 S and 19 S are rows 17.44 and
// 17.72) of columns 31 and 0; "box", within the zoom-2 tile of longitudes -90
// to 0 and latitudes 0 to 66.5 (x 1, y 1, quadkey 03), a tenth of a degree
// from its sides.
constexpr const char* kTwoFeatures = R"({"type":"FeatureCollection","features":[
{"type":"Feature","id":"fiji","geometry":{"type":"Polygon",
 "coordinates":[[[177,-16],[-178,-16],[-178,-19],[177,-19],[177,-16]]]}},
{"type":"Feature","id":"box","geometry":{"type":"Polygon",
 "coordinates":[[[-89.9,0.1],[-0.1,0.1],[-0.1,66.4],[-89.9,66.4],[-89.9,0.1]]]}}]})";

class WebMercatorProgram : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tessary-web-mercator-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    input_ = (folder_ / "two.json").string();
    std::ofstream(input_) << kTwoFeatures;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  ProgramResult Cover(std::vector<std::string> args) const {
    args.insert(args.begin(), {"cover", "--grid", "webmercator", "--mode", "overlap"});
    args.push_back(input_);
    return RunTessary(args);
  }

  std::filesystem::path folder_;
  std::string input_;
};

TEST_F(WebMercatorProgram, WritesTheTilesInEachFormat) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--zoom", "2", "--format", "tiles"}, "1 1 2\n0 2 2\n3 2 2\n"},
      {{"--zoom", "2", "--format", "tiles-json"}, "[[1,1,2],[0,2,2],[3,2,2]]\n"},
      {{"--zoom", "2", "--format", "quadkeys"}, "03\n20\n31\n"},
      // Zoom 5 merged up to 3: the box's sixty-four tiles are four of zoom 3,
      // none coarser.
      {{"--min-zoom", "3", "--max-zoom", "5", "--format", "tiles"},
       "2 2 3\n3 2 3\n2 3 3\n3 3 3\n0 17 5\n31 17 5\n"},
      {{"--max-zoom", "5", "--format", "quadkeys"}, "03\n20002\n31113\n"},
      {{"--zoom", "2", "--per-feature", "--format", "csv"},
       "feature,code,level,flag\nfiji,20,2,overlap\nfiji,31,2,overlap\nbox,03,2,overlap\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Cover(c.args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, c.out) << c.args[0] << " " << c.args[1];
  }
}

// The GeoJSON formats write the tiles' corners back in degrees: zoom 2's
// rows end at the equator and at 66.51326044311186 (atan(sinh(pi / 2))).
TEST_F(WebMercatorProgram, GeoJsonIsInDegrees) {
  const ProgramResult result = Cover({"--zoom", "2", "--format", "geojson-outline"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  for (const char* corner : {"[-90,66.51326044311186]", "[-90,0]", "[0,0]", "[-180,0]",
                             "[-180,-66.51326044311186]", "[180,0]"}) {
    EXPECT_NE(result.out.find(corner), std::string::npos) << corner << "\n" << result.out;
  }
}

TEST_F(WebMercatorProgram, RefusesOptionsThatDoNotFit) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"--zoom", "31"}, "tessary: --zoom: Value 31 not in range 0 to 30"},
      {{"--min-zoom", "5", "--max-zoom", "3"}, "tessary: --min-zoom must not exceed --max-zoom"},
      {{}, "tessary: --grid webmercator needs --zoom Z or --max-zoom B"},
      {{"--min-zoom", "3"}, "tessary: --min-zoom requires --max-zoom"},
      {{"--zoom", "3", "--ndiv", "8"},
       "tessary: --grid webmercator sets the grid: give --zoom or --min-zoom and --max-zoom, not "
       "--ndiv"},
      {{"--zoom", "3", "--snap"},
       "tessary: --grid webmercator sets the grid: give --zoom or --min-zoom and --max-zoom, not "
       "--snap"},
      {{"--zoom", "3", "--level", "2"},
       "tessary: --grid webmercator sets the grid: give --zoom or --min-zoom and --max-zoom, not "
       "--level"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Cover(c.args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line);
    EXPECT_EQ(result.out, "");
  }
  const ProgramResult no_grid = RunTessary({"cover", "--zoom", "3", input_});
  EXPECT_EQ(no_grid.exit_status, 2);
  EXPECT_EQ(no_grid.err.substr(0, no_grid.err.find('\n')), "tessary: --zoom requires --grid");
}

}  // namespace
}  // namespace tessary
