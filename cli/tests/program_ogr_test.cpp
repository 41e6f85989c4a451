// The real program on vector data that GDAL's OGR reads: Shapefiles,
// GeoPackages, FlatGeobuf and more, written by ogr2ogr from the same GeoJSON,
// give the GeoJSON reader's covers byte for byte; a reprojected file brought
// back to longitude and latitude gives them within its rounding; --layer,
// --where, the repairs and the errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace tessary {
namespace {

// The exit status that the refused runs in this file are expected to end with.
constexpr int kFailureStatus = 1;
constexpr const char* kLakePath = TESSARY_SOURCE_DIR "/cli/examples/lake.geojson";
// An absolute path, so the suite needs an interpreter there; it serves the setup's one task of
// packing the lake Shapefile into a zip.
constexpr const char* kPython = "/usr/bin/python3";
// The generated features lie within these longitudes and latitudes.
constexpr const char* kBounds = "-20,-10,20,30";
// A string because it goes straight onto command lines. Over the 40 by 40 degrees of kBounds a
// cell is 40 / 1024 = 0.0390625 degrees wide.
constexpr const char* kNdiv = "1024";
// The features are numbered 0 to 11. The --where cases that list 1, 5 and 9 rest on this count:
// with 14 features, number 13 would join the chosen file but not those lists.
constexpr int kFeatureCount = 12;
// A fixed seed, so that repeated runs of one build draw the same shapes and a failure can be
// reproduced.
constexpr unsigned kSeed = 20270101;

// Opened as binary because GeoPackages and other binary files pass through here to standard input.
// A file that cannot be opened gives an empty string, not an error.
std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shortest decimal text that reads back as the same double, whatever the locale. to_chars
// writes no terminating null, so the returned end pointer bounds the string; 32 characters exceed
// the longest such text of a double.
std::string Shortest(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A star-shaped ring about (x, y), closed; counter-clockwise when `forward`.
std::string StarRing(std::mt19937& random, double x, double y, double radius, bool forward) {
  // Nine vertices stand 40 degrees apart, between 0.4 and 1.0 radii out. An edge therefore comes
  // no nearer the centre than 0.4 * cos(20 degrees), about 0.376 radii, which leaves room for a
  // hole of a quarter of the radius about the same centre.
  constexpr int kPoints = 9;
  constexpr double kTurn = 6.283185307179586;
  std::uniform_real_distribution<double> reach(0.4, 1.0);
  std::string ring = "[";
  std::string first;
  for (int k = 0; k < kPoints; ++k) {
    // The sign alone sets the winding: the angles run 0, 40, 80 degrees when forward and 0, -40,
    // -80 otherwise.
    const double angle = (forward ? 1 : -1) * kTurn * k / kPoints;
    const double r = radius * reach(random);
    // Six decimals, as most data writes degrees.
    const auto round6 = [](double v) { return std::round(v * 1e6) / 1e6; };
    const std::string point = "[" + Shortest(round6(x + r * std::cos(angle))) + "," +
                              Shortest(round6(y + r * std::sin(angle))) + "]";
    // The first position is kept as text and repeated at the end, so the ring closes on exactly
    // the same digits.
    if (k == 0) first = point;
    ring += point + ",";
  }
  return ring + first + "]";
}

// Feature k of the generated file: a star, some with a star-shaped hole,
// every third a MultiPolygon of two stars apart (a Shapefile keeps the
// polygons of a multipolygon apart only when they do not overlap); the
// features overlap each other here and there.
std::string GeneratedFeature(std::mt19937& random, int k) {
  constexpr double kApart = 11;  // more than two radii
  // Centres and radii keep each star inside kBounds: longitudes reach at most 14 + 5 = 19 of 20,
  // latitudes run from -4 - 5 = -9 to 24 + 5 = 29, within -10 to 30.
  std::uniform_real_distribution<double> x(-14, 14), y(-4, 24), radius(1, 5);
  const auto polygon = [&](double cx, double cy) {
    const double r = radius(random);
    // The outer ring runs counter-clockwise and the hole clockwise, the winding GeoJSON asks for.
    // The radius is drawn before the ring and the hole's coin toss after it; changing that order
    // changes every later shape.
    std::string rings = "[" + StarRing(random, cx, cy, r, true);
    if (random() % 2 == 0) rings += "," + StarRing(random, cx, cy, r / 4, false);
    return rings + "]";
  };
  const double cx = x(random), cy = y(random);
  // Built in a statement of its own, because both polygons draw from the same generator and the
  // operands of a + have no fixed order of evaluation.
  const std::string first = polygon(cx, cy);
  // Features 2, 5, 8 and 11 of the twelve. The second star moves 11 degrees towards the other
  // side, so from 14 it goes to 3 and from -14 to -3, still within the bounds.
  const bool multi = k % 3 == 2;
  const std::string geometry = multi ? R"({"type":"MultiPolygon","coordinates":[)" + first + "," +
                                           polygon(cx > 0 ? cx - kApart : cx + kApart, cy) + "]}"
                                     : R"({"type":"Polygon","coordinates":)" + first + "}";
  // The feature carries two numberings: its id is k + 1 and its position is k, so feature 5 is
  // named f5, has position 5 and id 6. The FID cases need both, as some formats count from 0 and
  // others from 1.
  return R"({"type":"Feature","id":)" + std::to_string(k + 1) + R"(,"properties":{"name":"f)" +
         std::to_string(k) + R"(","position":)" + std::to_string(k) + R"(},"geometry":)" +
         geometry + "}";
}

// Joins the features one to a line, with a comma before each but the first; an empty list still
// gives a valid collection.
std::string Collection(const std::vector<std::string>& features) {
  std::string json = R"({"type":"FeatureCollection","features":[)";
  for (std::size_t k = 0; k < features.size(); ++k) json += (k > 0 ? ",\n" : "\n") + features[k];
  return json + "\n]}\n";
}

// One geometry of each kind: a polygon, a point, a line, a curve (the circle of radius 10 about
// (40, 20)) and a collection that mixes a polygon with a point. The areas lie within 0 to 64, the
// extent they are covered in.
constexpr const char* kMixedCsv =
    "WKT,name\n"
    "\"POLYGON ((1 1,20 2,18 20,1 1))\",polygon\n"
    "\"POINT (30 30)\",point\n"
    "\"LINESTRING (0 0,60 60)\",line\n"
    "\"CURVEPOLYGON (CIRCULARSTRING (40 10,50 20,40 30,30 20,40 10))\",curve\n"
    "\"GEOMETRYCOLLECTION (POLYGON ((5 40,25 40,25 60,5 40)),POINT (1 1))\",collection\n";
// The surface's two triangles share the diagonal from (40, 40) to (60, 60) and together fill a
// square of side 20; the TIN adds a separate triangle at the origin.
constexpr const char* kSurfacesCsv =
    "WKT,name\n"
    "\"POLYHEDRALSURFACE (((40 40,60 40,60 60,40 40)),((40 40,40 60,60 60,40 40)))\",surface\n"
    "\"TIN (((0 0,10 0,0 10,0 0)))\",tin\n";
// Its patches as polygons, which GeoJSON has no other way to write.
constexpr const char* kSurfacesJson =
    R"({"type":"MultiPolygon","coordinates":[[[[40,40],[60,40],[60,60],[40,40]]],)"
    R"([[[40,40],[40,60],[60,60],[40,40]]],[[[0,0],[10,0],[0,10],[0,0]]]]})";

// A private folder of the suite's files: the GeoJSON and what ogr2ogr makes
// of it.
class OgrProgramTest : public testing::Test {
 protected:
  // GoogleTest calls this once for each suite built on the fixture, so the plain tests, the
  // same-cover cases and the one-line cases each get a fresh folder and their own conversions. The
  // tests of one suite share these files.
  static void SetUpTestSuite() {
    // mkdtemp replaces the six X's in place, so this string must be writable and afterwards holds
    // the real path.
    std::string name = (std::filesystem::temp_directory_path() / "tessary-ogr-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder_ = new std::filesystem::path(name);
    // One generator runs through all features, so a feature's shape depends on those drawn before
    // it.
    std::mt19937 random(kSeed);
    std::vector<std::string> features, chosen;
    for (int k = 0; k < kFeatureCount; ++k) {
      features.push_back(GeneratedFeature(random, k));
      // Takes features 1, 5 and 9, as the very same text that goes into multi.geojson. This file
      // is what the --where cases must reproduce by filtering.
      if (k % 4 == 1) chosen.push_back(features.back());
    }
    Write("multi.geojson", Collection(features));
    Write("chosen.geojson", Collection(chosen));
    std::filesystem::copy_file(kLakePath, Path("lake.geojson"));
    for (const char* stem : {"lake", "multi"}) {
      const std::string from = Path(std::string(stem) + ".geojson");
      // ogr2ogr takes the destination before the source. The Shapefile driver also writes the
      // .shx, .dbf and .prj files beside the .shp, which the archive below needs too.
      Convert({"-f", "ESRI Shapefile", Path(std::string(stem) + ".shp"), from});
      Convert({"-f", "GPKG", Path(std::string(stem) + ".gpkg"), from});
      // Without the spatial index, which orders the features along a curve.
      Convert(
          {"-f", "FlatGeobuf", "-lco", "SPATIAL_INDEX=NO", Path(std::string(stem) + ".fgb"), from});
      // Records after 0x1E (.geojsons), and one per line (.geojsonl).
      Convert({"-f", "GeoJSONSeq", Path(std::string(stem) + ".geojsons"), from});
      Convert({"-f", "GeoJSONSeq", Path(std::string(stem) + ".geojsonl"), from});
      // Without GEOMETRY=AS_WKT the CSV driver would write the attributes and leave out the
      // geometry.
      Convert({"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", Path(std::string(stem) + ".csv"), from});
      Convert({"-f", "KML", Path(std::string(stem) + ".kml"), from});
      // -t_srs transforms the positions from GeoJSON's longitude and latitude to metres, unlike
      // the -a_srs further down, which changes the label and keeps the numbers.
      Convert({"-t_srs", "EPSG:3857", "-f", "GPKG", Path(std::string(stem) + "-3857.gpkg"), from});
    }
    // Geometries of every kind: the GeoJSON that ogr2ogr writes of them has
    // the curve made lines as the program's reading makes them.
    Write("mixed.csv", kMixedCsv);
    Convert({"-f", "GeoJSON", Path("mixed.geojson"), Path("mixed.csv")});
    Write("surfaces.csv", kSurfacesCsv);
    Write("surfaces.geojson", kSurfacesJson);
    // The lake's grid units labelled as metres, not transformed.
    Convert({"-a_srs", "EPSG:3857", "-f", "GPKG", Path("lake-metres.gpkg"), Path("lake.geojson")});
    // Two layers in one GeoPackage: the lake first, the features second.
    Convert({"-f", "GPKG", "-nln", "lake", Path("two.gpkg"), Path("lake.geojson")});
    // -update adds a layer to the file made just before, so this must come second. The tests that
    // read the first layer by default, and the message that lists the layers, rest on this order.
    Convert({"-update", "-nln", "features", Path("two.gpkg"), Path("multi.geojson")});
    // The Shapefile in an archive.
    ASSERT_EQ(RunShell(std::string(kPython) +
                       " -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
                       "[z.write(f, f.split('/')[-1]) for f in sys.argv[2:]]\" " +
                       Path("lake.zip") + " " + Path("lake.shp") + " " + Path("lake.shx") + " " +
                       Path("lake.dbf") + " " + Path("lake.prj")),
              0);
  }

  // Runs at the end of each suite, after its last test, and frees the path that the suite's setup
  // allocated.
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }

  // Usable only between the suite's setup and its teardown, as it reads folder_.
  static std::string Path(const std::string& name) { return (*folder_ / name).string(); }

  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // next command finds the whole file. An existing file is replaced.
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // Gives the command's exit status, or -1 when a signal ended it or it could not be started. A
  // program the shell does not find gives 127, so a missing tool also fails the callers' check for
  // 0.
  static int RunShell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Each word is put in single quotes, so none may contain one. The assertion leaves this function
  // only: after a failed conversion the setup goes on to the next, and the message shows the
  // command that failed.
  static void Convert(const std::vector<std::string>& args) {
    std::string command = "ogr2ogr";
    for (const std::string& arg : args) command += " '" + arg + "'";
    ASSERT_EQ(RunShell(command), 0) << command;
  }

  // `args` with each "@NAME" replaced by the path of file NAME.
  static std::vector<std::string> WithPaths(std::vector<std::string> args) {
    // Works on its own copy of the arguments. An '@' counts only at the start or right after
    // "/vsizip/": "/vsizip/@lake.zip/lake.shp" loses its first 9 characters and becomes "/vsizip/"
    // followed by the absolute path, which gives the double slash GDAL expects there.
    for (std::string& arg : args) {
      if (arg.starts_with("@")) arg = Path(arg.substr(1));
      if (arg.starts_with("/vsizip/@")) arg = "/vsizip/" + Path(arg.substr(9));
    }
    return args;
  }

  // Runs tessary, which must succeed, and returns its standard output.
  static std::string Output(const std::vector<std::string>& args, const std::string& input = "") {
    const ProgramResult result = RunTessary(WithPaths(args), input);
    // An expectation, not an assertion, as the function returns a value: a failed run is reported
    // with its standard error and the caller still compares what was printed.
    EXPECT_TRUE(result.exited && result.exit_status == 0) << result.err;
    return result.out;
  }

  // One pointer shared by all suites derived from this fixture. That works because GoogleTest
  // tears one suite down before it sets up the next in the same process.
  static std::filesystem::path* folder_;
};

std::filesystem::path* OgrProgramTest::folder_ = nullptr;

// A cover of one file against the same cover of another, byte for byte.
struct SameCoverCase {
  // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> options;  // the cover's, both runs
  std::string file;                  // "@NAME" for a file of the folder
  // Put after the shared options and before the file, in this run only.
  std::vector<std::string> file_options;
  std::string reference;  // the GeoJSON the file was made from
  // The same for the reference run. The FID cases use it to pick the property whose values match
  // the file's own numbering.
  std::vector<std::string> reference_options;
};

// GoogleTest finds this by its name and prints the case by it, instead of dumping the struct's
// bytes.
void PrintTo(const SameCoverCase& c, std::ostream* os) { *os << c.name; }

class OgrSameCover : public OgrProgramTest, public testing::WithParamInterface<SameCoverCase> {};

// Both command lines grow from the same start, so they differ only in the input and its own
// options. For ShapefileFids the file's run ends in "@multi.shp" and the reference's in
// "--id-property position @multi.geojson".
TEST_P(OgrSameCover, AsTheGeoJsonReaderGivesIt) {
  const SameCoverCase& c = GetParam();
  std::vector<std::string> args = {"cover"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::vector<std::string> file_args = args, reference_args = args;
  file_args.insert(file_args.end(), c.file_options.begin(), c.file_options.end());
  file_args.push_back(c.file);
  reference_args.insert(reference_args.end(), c.reference_options.begin(),
                        c.reference_options.end());
  reference_args.push_back(c.reference);
  const std::string expected = Output(reference_args);
  ASSERT_GT(expected.size(), 100u);  // a cover of some size, not an empty one
  EXPECT_EQ(Output(file_args), expected);
}

// The modes and tables the files are covered in.
const std::vector<std::string> kLakeCodes = {"--format", "codes"};
const std::vector<std::string> kLakeOverlapRanges = {"--mode", "overlap", "--format", "ranges"};
const std::vector<std::string> kLakeFlags = {"--per-feature", "--flags", "--format", "csv"};
// An extent of 64 units in 64 divisions makes cells of one unit, and the coordinates of the mixed
// file are whole numbers.
const std::vector<std::string> kMixedOverlap = {"--ndiv", "64",      "--extent", "0,0,64,64",
                                                "--mode", "overlap", "--format", "codes"};
// At zoom 9 the world is 512 tiles wide, so a tile spans 360 / 512, about 0.7 degrees of
// longitude. The grid is fixed by the zoom, hence no --bounds.
const std::vector<std::string> kWebMercator = {"--grid", "webmercator", "--zoom",   "9",
                                               "--mode", "overlap",     "--format", "quadkeys"};
const std::vector<std::string> kMultiCentre = {"--ndiv", kNdiv,      "--bounds",
                                               kBounds,  "--format", "codes"};
const std::vector<std::string> kMultiInside = {"--ndiv", kNdiv,    "--bounds", kBounds,
                                               "--mode", "inside", "--format", "ranges"};
const std::vector<std::string> kMultiSnapped = {"--ndiv", kNdiv,      "--bounds", kBounds,
                                                "--snap", "--format", "codes"};
// Labels the features by their name, which every format carries, so differences in how formats
// number features do not show. It also keeps the labels equal when a filter leaves only some of
// them.
const std::vector<std::string> kMultiNames = {
    "--ndiv",        kNdiv,  "--bounds", kBounds,    "--per-feature",
    "--id-property", "name", "--flags",  "--format", "csv-ranges"};
// Without --id-property the features go by their own ids: the FID in a file read through OGR, the
// id member in GeoJSON.
const std::vector<std::string> kMultiPerFeature = {
    "--ndiv", kNdiv, "--bounds", kBounds, "--per-feature", "--format", "csv-ranges"};
// For references to formats that count from 0: feature f5 has FID 5 there, which equals its
// position, while its GeoJSON id is 6.
const std::vector<std::string> kByPosition = {"--id-property", "position"};
const std::vector<std::string> kNone = {};

// The three --where cases select the same features in different ways: "position % 4 = 1" holds for
// 1, 5 and 9 of 0 to 11, and the others list them by name or position. WhereOnGeoJson passes no
// --ogr, since --where by itself sends the input through GDAL.
INSTANTIATE_TEST_SUITE_P(
    Cases, OgrSameCover,
    testing::Values(
        SameCoverCase{"ShapefileCodes", kLakeCodes, "@lake.shp", kNone, "@lake.geojson", kNone},
        SameCoverCase{"GeoPackageOverlap", kLakeOverlapRanges, "@lake.gpkg", kNone, "@lake.geojson",
                      kNone},
        SameCoverCase{"FlatGeobufFlags", kLakeFlags, "@lake.fgb", kNone, "@lake.geojson", kNone},
        SameCoverCase{"CsvWithWkt", kLakeCodes, "@lake.csv", kNone, "@lake.geojson", kNone},
        SameCoverCase{"Kml", kLakeOverlapRanges, "@lake.kml", kNone, "@lake.geojson", kNone},
        SameCoverCase{"GeoJsonSequence", kLakeCodes, "@lake.geojsons", kNone, "@lake.geojson",
                      kNone},
        // Lines that start with '{' are GeoJSON's to read, unless --ogr says otherwise.
        SameCoverCase{"GeoJsonLinesThroughOgr",
                      kLakeCodes,
                      "@lake.geojsonl",
                      {"--ogr"},
                      "@lake.geojson",
                      kNone},
        SameCoverCase{
            "GeoJsonThroughOgr", kLakeFlags, "@lake.geojson", {"--ogr"}, "@lake.geojson", kNone},
        SameCoverCase{"ShapefileInAZip", kLakeCodes, "/vsizip/@lake.zip/lake.shp", kNone,
                      "@lake.geojson", kNone},
        SameCoverCase{"GridUnitsLabelledMetres", kLakeCodes, "@lake-metres.gpkg", kNone,
                      "@lake.geojson", kNone},
        SameCoverCase{"CurvesMadeLinesPointsAndLinesLeftOut", kMixedOverlap, "@mixed.csv", kNone,
                      "@mixed.geojson", kNone},
        SameCoverCase{"PolyhedralSurfaceAndTin", kLakeCodes, "@surfaces.csv", kNone,
                      "@surfaces.geojson", kNone},
        SameCoverCase{"ShapefileCentre", kMultiCentre, "@multi.shp", kNone, "@multi.geojson",
                      kNone},
        SameCoverCase{"GeoPackageInside", kMultiInside, "@multi.gpkg", kNone, "@multi.geojson",
                      kNone},
        SameCoverCase{"FlatGeobufSnapped", kMultiSnapped, "@multi.fgb", kNone, "@multi.geojson",
                      kNone},
        SameCoverCase{"LonLatOfLonLatKeptExactly",
                      kMultiCentre,
                      "@multi.gpkg",
                      {"--lonlat"},
                      "@multi.geojson",
                      kNone},
        // The Web Mercator grid takes OGR's positions in degrees: the Web
        // Mercator metres come back within 1e-9 degrees, which moves no tile
        // edge of these shapes.
        SameCoverCase{"WebMercatorGridOfAShapefile", kWebMercator, "@multi.shp", kNone,
                      "@multi.geojson", kNone},
        SameCoverCase{"WebMercatorGridOfMetres", kWebMercator, "@multi-3857.gpkg", kNone,
                      "@multi.geojson", kNone},
        SameCoverCase{"ShapefileNamedFeatures", kMultiNames, "@multi.shp", kNone, "@multi.geojson",
                      kNone},
        SameCoverCase{"GeoPackageNamedFeatures", kMultiNames, "@multi.gpkg", kNone,
                      "@multi.geojson", kNone},
        SameCoverCase{"FlatGeobufNamedFeatures", kMultiNames, "@multi.fgb", kNone, "@multi.geojson",
                      kNone},
        // FIDs: from 0 in a Shapefile and FlatGeobuf, the features' positions;
        // from 1 in a GeoPackage, as the GeoJSON's ids count.
        SameCoverCase{"ShapefileFids", kMultiPerFeature, "@multi.shp", kNone, "@multi.geojson",
                      kByPosition},
        SameCoverCase{"FlatGeobufFids", kMultiPerFeature, "@multi.fgb", kNone, "@multi.geojson",
                      kByPosition},
        SameCoverCase{"GeoPackageFids", kMultiPerFeature, "@multi.gpkg", kNone, "@multi.geojson",
                      kNone},
        SameCoverCase{"FidColumnAsIdProperty",
                      kMultiPerFeature,
                      "@multi.gpkg",
                      {"--id-property", "fid"},
                      "@multi.geojson",
                      kNone},
        SameCoverCase{"LayerByName",
                      kMultiNames,
                      "@two.gpkg",
                      {"--layer", "features"},
                      "@multi.geojson",
                      kNone},
        SameCoverCase{"WhereOnGeoPackage",
                      kMultiNames,
                      "@multi.gpkg",
                      {"--where", "position % 4 = 1"},
                      "@chosen.geojson",
                      kNone},
        SameCoverCase{"WhereOnShapefile",
                      kMultiNames,
                      "@multi.shp",
                      {"--where", "name IN ('f1', 'f5', 'f9')"},
                      "@chosen.geojson",
                      kNone},
        SameCoverCase{"WhereOnGeoJson",
                      kMultiCentre,
                      "@multi.geojson",
                      {"--where", "position IN (1, 5, 9)"},
                      "@chosen.geojson",
                      kNone}),
    [](const testing::TestParamInfo<SameCoverCase>& info) { return std::string(info.param.name); });

// Standard input reaches OGR as the bytes read: formats known by content.
TEST_F(OgrProgramTest, ReadsStandardInputInFormatsKnownByContent) {
  const std::string expected = Output({"cover", "--format", "codes", "@lake.geojson"});
  // The program gets the bytes alone, without a file name or extension to go by.
  for (const char* file : {"lake.gpkg", "lake.fgb", "lake.geojsons"}) {
    EXPECT_EQ(Output({"cover", "--format", "codes", "-"}, ReadWhole(Path(file))), expected) << file;
  }
}

TEST_F(OgrProgramTest, RefusesFromStandardInputWhatGdalKnowsOnlyByName) {
  // Only the bytes of the .shp itself are passed; the .shx, .dbf and .prj beside it are not. The
  // .csv is plain text with nothing in it that marks its format.
  for (const char* file : {"lake.shp", "lake.csv"}) {
    // Run directly, not through Output, which expects success.
    const ProgramResult result = RunTessary({"cover", "-"}, ReadWhole(Path(file)));
    EXPECT_EQ(result.exit_status, kFailureStatus) << file;
    EXPECT_EQ(result.err,
              "tessary: <stdin>: neither the text form, GeoJSON nor vector data that GDAL reads "
              "(from standard input or a pipe, only in a format it knows by content, not by a "
              "file name)\n")
        << file;
  }
}

// combine reads such inputs too: the first layer of each.
TEST_F(OgrProgramTest, CombineReadsWhatOgrReads) {
  const std::string lake = Output({"cover", "--format", "codes", "@lake.geojson"});
  // The union of a cover with itself is that cover, so any cell that one of the readers added
  // would show.
  EXPECT_EQ(Output({"combine", "union", "--format", "codes", "@lake.gpkg", "@lake.fgb"}), lake);
  // The first layer of two.gpkg is the lake; reading the second, or both, could change the
  // intersection.
  EXPECT_EQ(Output({"combine", "intersection", "--format", "codes", "@two.gpkg", "@lake.shp"}),
            lake);
  // Equal covers cancel out, so this compares the OGR reading with the GeoJSON reading; "(empty)"
  // is how the program prints a cover without cells.
  EXPECT_EQ(Output({"combine", "xor", "@lake.shp", "@lake.geojson"}), "(empty)");
}

TEST_F(OgrProgramTest, HelpTellsTheOgrInputAndItsOptions) {
  // The help's words, each run of white space one space, as lines wrap anywhere.
  std::string help;
  for (const char c : Output({"cover", "--help"})) {
    // The cast matters because isspace is undefined for negative values, which a plain char may
    // hold.
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    // A space is added only after a word, so leading space is dropped and a run such as a line
    // break with its indent becomes one space: "layer", newline, four spaces, "OGR" turns into
    // "layer OGR".
    if (!space || (!help.empty() && help.back() != ' ')) help += space ? ' ' : c;
  }
  for (const char* words :
       {"The layer OGR reads (default the first)", "is read by GDAL's OGR",
        "--layer NAME reads that layer, else the first", "--lonlat transforms positions"}) {
    EXPECT_NE(help.find(words), std::string::npos) << words;
  }
}

// Unit cells of ranges "FIRST LAST" per line.
std::set<uint64_t> UnitCells(const std::string& ranges) {
  std::set<uint64_t> cells;
  std::istringstream in(ranges);
  // Ends at the first pair that cannot be read, normally the end of the text; an empty cover gives
  // an empty set.
  for (uint64_t first = 0, last = 0; in >> first >> last;) {
    // Both ends belong to the range, so "3 5" gives cells 3, 4 and 5. Comparing cells makes "0 3"
    // equal to "0 1" followed by "2 3", however the ranges are cut.
    for (uint64_t cell = first; cell <= last; ++cell) cells.insert(cell);
  }
  return cells;
}

// One-sided: the cells of a that b lacks. Callers that want both sides call it twice with the
// arguments swapped. set_difference needs sorted input, which the sets provide.
std::set<uint64_t> Difference(const std::set<uint64_t>& a, const std::set<uint64_t>& b) {
  std::set<uint64_t> in_a_only;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(),
                      std::inserter(in_a_only, in_a_only.end()));
  return in_a_only;
}

// Web Mercator metres brought back to degrees move a vertex by some 1e-9
// degrees at most, against grid cells of 0.04 degrees: the covers can then
// differ only in cells that an edge crosses, before or after (the boundary
// covers), and the snapped covers not at all, as no vertex of six decimals
// lies that near a half grid step.
TEST_F(OgrProgramTest, ReprojectedDataBackInLonLatCoversAlikeWithinRounding) {
  const std::vector<std::string> grid = {"--ndiv", kNdiv,      "--bounds",
                                         kBounds,  "--format", "ranges"};
  const auto cover = [&](const std::string& mode, const std::vector<std::string>& input) {
    std::vector<std::string> args = {"cover", "--mode", mode};
    args.insert(args.end(), grid.begin(), grid.end());
    args.insert(args.end(), input.begin(), input.end());
    return Output(args);
  };
  const std::vector<std::string> original = {"@multi.geojson"};
  const std::vector<std::string> back = {"--lonlat", "@multi-3857.gpkg"};
  // Collects the cells crossed by an edge in either version of the data. Both are needed, since a
  // vertex that moved over a cell's side may touch a cell in one version only.
  std::set<uint64_t> boundary = UnitCells(cover("boundary", original));
  const std::set<uint64_t> moved_boundary = UnitCells(cover("boundary", back));
  boundary.insert(moved_boundary.begin(), moved_boundary.end());
  for (const char* mode : {"centre", "overlap", "inside"}) {
    const std::set<uint64_t> a = UnitCells(cover(mode, original));
    const std::set<uint64_t> b = UnitCells(cover(mode, back));
    // Keeps the check below from passing trivially on covers that are empty or nearly so.
    ASSERT_GT(a.size(), 1000u) << mode;
    for (const std::set<uint64_t>& apart : {Difference(a, b), Difference(b, a)}) {
      // Nothing may remain after the boundary cells are taken away, which means that every cell
      // found in one cover alone is crossed by an edge.
      EXPECT_TRUE(Difference(apart, boundary).empty()) << mode;
    }
  }
  // Half a step is 0.01953125 degrees, so the midpoints between grid points end in 25 or 75 in the
  // seventh and eighth decimals. A vertex of six decimals therefore stays at least 2.5e-7 degrees
  // from them, far more than the 1e-9 of the transformation, and rounds to the same grid point.
  std::vector<std::string> snapped = {"cover", "--snap"};
  snapped.insert(snapped.end(), grid.begin(), grid.end());
  std::vector<std::string> snapped_back = snapped;
  snapped.push_back("@multi.geojson");
  snapped_back.insert(snapped_back.end(), back.begin(), back.end());
  EXPECT_EQ(Output(snapped_back), Output(snapped));
}

// A run that succeeds with a warning line, or fails with one line.
struct OneLineCase {
  const char* name;
  std::vector<std::string> args;  // "@NAME" for a file of the folder, written first if given
  // Empty when the case uses only the files of the setup. It may name a subfolder, which the test
  // creates.
  std::string file_name;
  std::string file_text;
  // 0 for a run that goes on after a warning, kFailureStatus for one that is refused.
  int status;
  std::string line;  // the start of standard error's one line; "@" is the folder
};

void PrintTo(const OneLineCase& c, std::ostream* os) { *os << c.name; }

class OgrOneLine : public OgrProgramTest, public testing::WithParamInterface<OneLineCase> {};

// Writes the case's file if it has one, runs the program and checks its status and its one line.
// Cases that share a file, such as the strict and the lenient one, write the same text again, so
// they do not depend on each other's order.
TEST_P(OgrOneLine, OnStandardError) {
  const OneLineCase& c = GetParam();
  if (!c.file_name.empty()) {
    // Does nothing when the folder exists, as for a file placed directly in the suite's folder.
    std::filesystem::create_directories(std::filesystem::path(Path(c.file_name)).parent_path());
    Write(c.file_name, c.file_text);
  }
  const ProgramResult result = RunTessary(WithPaths(c.args));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.status) << result.err;
  // A refused run must print no part of a cover; what a successful run prints is not checked here.
  if (c.status != 0) {
    EXPECT_EQ(result.out, "");
  }
  std::string line = c.line;
  // Replaces the first '@' only: "tessary: @open/open.csv" becomes "tessary: ", the folder, a
  // slash and "open/open.csv".
  if (const std::size_t at = line.find('@'); at != std::string::npos) {
    line.replace(at, 1, folder_->string() + "/");
  }
  ASSERT_FALSE(result.err.empty());
  // Exactly one newline. With the prefix check below, an expected text that ends in a newline must
  // then match the whole output, while one without it leaves the tail open, as for GDAL's own
  // words after "(GDAL: ".
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_TRUE(result.err.starts_with(line)) << result.err;
}

// Three positions whose last, (8, 8), is not the first. Closing the ring adds a fourth, so it is
// long enough to be kept.
constexpr const char* kUnclosedCsv = "WKT,name\n\"POLYGON ((0 0,8 0,8 8))\",open\n";
// Closed, but with three positions it encloses no area; a ring needs four, counting the repeated
// first one. This keeps the case apart from the unclosed ring.
constexpr const char* kShortCsv = "WKT,name\n\"POLYGON ((0 0,8 0,0 0))\",flat\n";

// Where a message names a layer of a one-layer file, it is the file's stem, so open.csv gives
// 'open'. The two text-form cases fail differently: --where leaves the input to GDAL, which reads
// nothing in it, while --lonlat lets the program recognise the text form and refuse the option.
// The last case gives neither --bounds nor --extent, so positions must be whole grid units.
INSTANTIATE_TEST_SUITE_P(
    Cases, OgrOneLine,
    testing::Values(
        OneLineCase{"SeveralLayersReadTheFirst",
                    {"cover", "@two.gpkg"},
                    "",
                    "",
                    0,
                    "tessary: warning: @two.gpkg: 2 layers; reading the first, 'lake' "
                    "(--layer NAME for another)\n"},
        OneLineCase{"UnclosedRingClosed",
                    {"cover", "@open/open.csv"},
                    "open/open.csv",
                    kUnclosedCsv,
                    0,
                    "tessary: warning: @open/open.csv: 1 unclosed ring closed\n"},
        OneLineCase{"StrictUnclosedRing",
                    {"cover", "--strict", "@open/open.csv"},
                    "open/open.csv",
                    kUnclosedCsv,
                    kFailureStatus,
                    "tessary: @open/open.csv: layer 'open', feature 1: expected a closed ring, "
                    "whose last position is its first (--strict)\n"},
        OneLineCase{"ShortRingLeftOut",
                    {"cover", "@flat/flat.csv"},
                    "flat/flat.csv",
                    kShortCsv,
                    0,
                    "tessary: warning: @flat/flat.csv: 1 ring of fewer than four positions "
                    "left out\n"},
        OneLineCase{"StrictShortRing",
                    {"cover", "--strict", "@flat/flat.csv"},
                    "flat/flat.csv",
                    kShortCsv,
                    kFailureStatus,
                    "tessary: @flat/flat.csv: layer 'flat', feature 1: expected a ring of at "
                    "least four positions, not 3 (--strict)\n"},
        OneLineCase{"StrictOutsideTheGrid",
                    {"cover", "--strict", "--ndiv", "32", "@lake.gpkg"},
                    "",
                    "",
                    kFailureStatus,
                    "tessary: @lake.gpkg: layer 'lake', feature 1: row 10, column 52 lies "
                    "outside the grid of 32"},
        OneLineCase{"MissingLayer",
                    {"cover", "--layer", "rivers", "@two.gpkg"},
                    "",
                    "",
                    kFailureStatus,
                    "tessary: @two.gpkg: no layer 'rivers'; its layers: 'lake', 'features'\n"},
        OneLineCase{"BadFilterOnGeoPackage",
                    {"cover", "--where", "depth > 3", "@lake.gpkg"},
                    "",
                    "",
                    kFailureStatus,
                    "tessary: @lake.gpkg: --where \"depth > 3\" is no filter of layer 'lake' "
                    "(GDAL: "},
        OneLineCase{"BadFilterOnShapefile",
                    {"cover", "--where", "name = = 'x'", "@lake.shp"},
                    "",
                    "",
                    kFailureStatus,
                    "tessary: @lake.shp: --where \"name = = 'x'\" is no filter of layer 'lake' "
                    "(GDAL: "},
        OneLineCase{
            "NoSuchIdField",
            {"cover", "--per-feature", "--id-property", "label", "--format", "csv", "@lake.fgb"},
            "",
            "",
            kFailureStatus,
            "tessary: @lake.fgb: layer 'lake' has no field 'label' for --id-property\n"},
        OneLineCase{"NothingGdalReads",
                    {"cover", "@noise.bin"},
                    "noise.bin",
                    std::string("\x01\x02 not outlines\n", 16),
                    kFailureStatus,
                    "tessary: @noise.bin: neither the text form, GeoJSON nor vector data that "
                    "GDAL reads"},
        OneLineCase{"ForcedOnAMissingFile",
                    {"cover", "--ogr", "@none.gpkg"},
                    "",
                    "",
                    kFailureStatus,
                    "tessary: @none.gpkg: GDAL reads no vector data in it (--ogr, --layer and "
                    "--where read through GDAL only)"},
        OneLineCase{"WhereOnTheTextForm",
                    {"cover", "--where", "a = 1", "@t.txt"},
                    "t.txt",
                    "0 0\n4 2\n0 4\n",
                    kFailureStatus,
                    "tessary: @t.txt: GDAL reads no vector data in it (--ogr, --layer and "
                    "--where read through GDAL only)"},
        OneLineCase{"NoCoordinateSystemForLonLat",
                    {"cover", "--lonlat", "@alone/alone.csv"},
                    "alone/alone.csv",
                    "WKT,name\n\"POLYGON ((0 0,8 0,8 8,0 0))\",a\n",
                    kFailureStatus,
                    "tessary: @alone/alone.csv: layer 'alone' has no coordinate system to "
                    "transform to longitude and latitude from"},
        OneLineCase{"LonLatOfTheTextForm",
                    {"cover", "--lonlat", "@t.txt"},
                    "t.txt",
                    "0 0\n4 2\n0 4\n",
                    kFailureStatus,
                    "tessary: @t.txt: --lonlat is for geographic data; the vertices of the text "
                    "form are grid points\n"},
        OneLineCase{"FractionalWithoutExtent",
                    {"cover", "@multi.gpkg"},
                    "",
                    "",
                    kFailureStatus,
                    "tessary: @multi.gpkg: layer 'multi', feature 1: expected an integer "
                    "position (grid units), not "}));

}  // namespace
}  // namespace tessary
