// Tessary against the peers a user would pick instead, the library's side
// (bench/run_peers runs it, with the programs' side).
//
//   tessary_peers_bench shapes QUITS ZOOM X Y DIR
// writes the shapes of the suite's families at 2^QUITS as DIR/NAME.grid.json
// (GeoJSON in grid units: x the column, y the row) and DIR/NAME.lonlat.json
// (the same grid laid on Web Mercator tile X, Y of zoom ZOOM: grid point
// (row i, column j) at the tile grid's point (X 2^QUITS + j, Y 2^QUITS + i) of
// zoom ZOOM + QUITS, in degrees), one name a line on standard output.
//
//   tessary_peers_bench library NDIV [--min-seconds=S] NAME=FILE...
// reads each FILE (GeoJSON in grid units on the grid of NDIV, a polygon set
// named NAME) and times, one thread each, median of repeated runs:
//  - our centre cover of the union, in one sorted array, against GDAL's
//    rasterizer into memory with the raster compressed into the same
//    quadtree blocks (gdal_peer.h: it burns the pixels whose centre lies
//    inside);
//  - our overlap cover of each feature, counted, against S2's region
//    coverer at the level of the grid's unit cells (s2_peer.h: the grid on
//    one cell of S2's face 0, edges cut into pieces straight within a
//    hundredth of a cell), on the features S2 takes as valid polygons; the
//    others are counted and the first one's reason printed.
// Prints one Markdown table row per set and peer (bench/run_peers prints the
// header); exits 1 when a peer is faster than ours on some row (printing
// which), 2 on bad arguments or an unreadable file.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iomanip>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_runs.h"
#include "gdal_peer.h"
#include "geojson_outline.h"
#include "input_source.h"
#include "s2_peer.h"
#include "shapes.h"
#include "tessary/cover.h"
#include "tessary/feature_cover.h"
#include "tessary/web_mercator.h"

namespace tessary::bench {
namespace {

// The largest stray of the edges S2 is given from the straight edges, in
// grid units (s2_peer.h).
constexpr double kMaxStray = 0.01;

struct NamedShape {
  const char* name;  // also the files' name
  std::vector<Point> points;
};

std::vector<NamedShape> PeerShapes(int32_t ndiv) {
  return {{"circle-1000", shapes::Circle(ndiv, 1000)},
          {"star-200", shapes::Star(ndiv, 200)},
          {"random-1000", shapes::Random(ndiv, 1000, 1000)}};
}

// One polygon of one ring, the ring closed, as GeoJSON.
void WritePolygon(const std::string& path, const std::vector<Point>& points,
                  const auto& coordinates_of) {
  std::ofstream out(path);
  out << std::setprecision(17)
      << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
      << R"("geometry":{"type":"Polygon","coordinates":[[)";
  for (std::size_t k = 0; k <= points.size(); ++k) {
    const Position p = coordinates_of(points[k % points.size()]);
    out << (k == 0 ? "" : ",") << '[' << p.x << ',' << p.y << ']';
  }
  out << "]]}}]}\n";
}

int WriteShapes(int quits, int zoom, int64_t x, int64_t y, const std::string& folder) {
  const int32_t ndiv = int32_t{1} << quits;
  for (const NamedShape& shape : PeerShapes(ndiv)) {
    const std::string base = folder + "/" + shape.name;
    WritePolygon(base + ".grid.json", shape.points, [](Point p) {
      return Position{double(p.j), double(p.i)};
    });
    WritePolygon(base + ".lonlat.json", shape.points, [&](Point p) {
      return web_mercator::LonLatOfGridPoint((x << quits) + p.j, (y << quits) + p.i, zoom + quits);
    });
    std::printf("%s\n", shape.name);
  }
  return 0;
}

// A polygon set: its outlines (each polygon one) and its features.
struct PolygonSet {
  std::string name;
  OutlineSet read;
  std::vector<FeatureOutlines> features;
};

PolygonSet ReadSet(const std::string& name, const std::string& path, int64_t ndiv) {
  const InputSource source = ReadInputSource(path);
  PolygonSet set{name,
                 ParseGeoJsonOutlines(source.name, source.content, std::nullopt,
                                      ReadChecks{ndiv, false}, FeatureReading{true, {}}),
                 {}};
  for (const InputFeature& feature : set.read.features) {
    set.features.push_back(
        FeatureOutlines(set.read.outlines).subspan(feature.first_outline, feature.outline_count));
  }
  return set;
}

std::vector<Point> PointsOf(std::span<const Vertex> ring) {
  std::vector<Point> points;
  for (const Vertex& v : ring) points.push_back({int32_t(v.i), int32_t(v.j)});
  return points;
}

std::string Thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

// The unit cells of the codes on a grid of `quits` quits.
uint64_t UnitCells(std::span<const CellCode> codes, int quits) {
  uint64_t cells = 0;
  for (const CellCode code : codes) cells += uint64_t{1} << 2 * (quits - code.Level());
  return cells;
}

class CountingSink : public FeatureCoverSink {
 public:
  explicit CountingSink(int quits) : quits_(quits) {}
  void Put(uint32_t, CellFlag, std::span<const CellCode> codes) override {
    codes_ += codes.size();
    cells_ += UnitCells(codes, quits_);
  }
  void FinishFeature(uint32_t) override {}
  void Finish(bool) override {}
  uint64_t codes() const { return codes_; }
  uint64_t cells() const { return cells_; }

 private:
  int quits_;
  uint64_t codes_ = 0;
  uint64_t cells_ = 0;
};

struct Row {
  std::string set, peer, ours_codes, ours_cells, peer_cells;
  double ours_seconds = 0;
  std::optional<double> peer_seconds;  // none when the peer could not run
};

bool PrintRow(const Row& row) {
  std::printf("| %s | %s | in memory | ", row.set.c_str(), row.peer.c_str());
  if (!row.peer_seconds) {
    std::printf("- | - | %s | - | - | - |\n", row.peer_cells.c_str());
    return true;
  }
  const double ratio = *row.peer_seconds / row.ours_seconds;
  std::printf("%s | %s | %s | %.4f | %.4f | %.2f |\n", row.ours_codes.c_str(),
              row.ours_cells.c_str(), row.peer_cells.c_str(), row.ours_seconds, *row.peer_seconds,
              ratio);
  if (ratio >= 1) return true;
  std::fprintf(stderr, "missed: %s, %s in memory: %.2fx\n", row.set.c_str(), row.peer.c_str(),
               ratio);
  return false;
}

CoverOptions OneThread(int64_t ndiv, ContainmentMode mode) {
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.threads = 1;
  options.mode = mode;
  return options;
}

bool CompareWithGdal(const PolygonSet& set, int64_t ndiv, double min_seconds) {
  const int quits = Grid(ndiv).Quits();
  Cover cover;
  Row row{set.name, "GDAL rasterize, blocks", "", "", "", 0, std::nullopt};
  row.ours_seconds = MedianSeconds(min_seconds, [&] {
    const auto start = std::chrono::steady_clock::now();
    MakeCover(set.read.outlines, OneThread(ndiv, ContainmentMode::kCentre), cover);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  row.ours_codes = Thousands(cover.codes.size());
  row.ours_cells = Thousands(UnitCells(cover.codes, quits));
  std::vector<PeerPolygon> polygons;
  for (const Outline& outline : set.read.outlines) {
    PeerPolygon& polygon = polygons.emplace_back();
    for (uint64_t r = 0; r < outline.RingCount(); ++r) polygon.push_back(PointsOf(outline.Ring(r)));
  }
  std::optional<PeerResult> gdal;
  const double seconds = MedianSeconds(min_seconds, [&] {
    gdal = RasterizeAndCompress(int32_t(ndiv), polygons, PeerOutput::kVector);
    return gdal ? gdal->seconds : 0.0;
  });
  if (gdal) {
    row.peer_cells = Thousands(uint64_t(gdal->blocks)) + " blocks";
    row.peer_seconds = seconds;
  } else {
    row.peer_cells = GdalAvailable() ? "not run: the grid is above 2^16" : "not run: no GDAL";
  }
  return PrintRow(row);
}

bool CompareWithS2(const PolygonSet& set, int64_t ndiv, double min_seconds) {
  const S2Placement placement = DeepPlacement(int32_t(ndiv));
  const int level = placement.level + Grid(ndiv).Quits();
  Row row{set.name, "S2 coverer, level " + std::to_string(level), "", "", "", 0, std::nullopt};
  if (!S2Available()) {
    row.peer_cells = "not run: no S2";
    return PrintRow(row);
  }
  std::vector<std::vector<S2Ring>> polygons;
  for (const FeatureOutlines feature : set.features) {
    std::vector<S2Ring>& rings = polygons.emplace_back();
    for (const Outline& outline : feature) {
      for (uint64_t r = 0; r < outline.RingCount(); ++r) {
        rings.push_back(S2RingOf(PointsOf(outline.Ring(r)), int32_t(ndiv), placement, kMaxStray));
      }
    }
  }
  uint64_t cells = 0;
  std::vector<FeatureOutlines> taken;
  std::string first_reason;
  const double seconds = MedianSeconds(min_seconds, [&] {
    const auto start = std::chrono::steady_clock::now();
    cells = 0;
    taken.clear();
    for (std::size_t k = 0; k < polygons.size(); ++k) {
      const S2LevelCells s2 = *S2LevelCover(polygons[k], int32_t(ndiv), placement);
      cells += s2.cells;
      if (s2.invalid.empty()) {
        taken.push_back(set.features[k]);
      } else if (first_reason.empty()) {
        first_reason = s2.invalid;
      }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  const std::size_t refused = set.features.size() - taken.size();
  if (refused > 0) {
    row.peer = "S2 coverer, level " + std::to_string(level) + ", on the " +
               Thousands(taken.size()) + " of " + Thousands(set.features.size()) +
               " polygons it takes (" + first_reason + ")";
  }
  if (taken.empty()) {
    row.peer_cells = "not run: no valid S2 polygon";
    return PrintRow(row);
  }
  CountingSink sink(Grid(ndiv).Quits());
  row.ours_seconds = MedianSeconds(min_seconds, [&] {
    const auto start = std::chrono::steady_clock::now();
    sink = CountingSink(Grid(ndiv).Quits());
    StreamFeatureCovers(taken, OneThread(ndiv, ContainmentMode::kOverlap), sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  row.ours_codes = Thousands(sink.codes());
  row.ours_cells = Thousands(sink.cells());
  row.peer_cells = Thousands(cells) + " cells";
  row.peer_seconds = seconds;
  return PrintRow(row);
}

int CompareLibrary(int argc, char** argv) {
  constexpr std::string_view kMinSeconds = "--min-seconds=";
  const int64_t ndiv = std::atoll(argv[2]);
  if (ndiv < 2 || ndiv > kMaxDivisions) return 2;
  double min_seconds = 0.5;
  std::vector<PolygonSet> sets;
  for (int a = 3; a < argc; ++a) {
    const std::string_view arg = argv[a];
    const std::size_t equals = arg.find('=');
    if (arg.starts_with(kMinSeconds)) {
      min_seconds = std::atof(argv[a] + kMinSeconds.size());
    } else if (equals != std::string_view::npos && equals > 0) {
      sets.push_back(
          ReadSet(std::string(arg.substr(0, equals)), std::string(arg.substr(equals + 1)), ndiv));
    } else {
      return 2;
    }
  }
  if (sets.empty()) return 2;
  bool met = true;
  for (const PolygonSet& set : sets) {
    met &= CompareWithGdal(set, ndiv, min_seconds);
    met &= CompareWithS2(set, ndiv, min_seconds);
  }
  return met ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tessary_peers_bench shapes QUITS ZOOM X Y DIR\n"
               "       tessary_peers_bench library NDIV [--min-seconds=S] NAME=FILE...\n");
  return 2;
}

}  // namespace
}  // namespace tessary::bench

int main(int argc, char** argv) {
  using namespace tessary::bench;
  const std::string_view command = argc > 1 ? argv[1] : "";
  try {
    if (command == "shapes" && argc == 7) {
      const int quits = std::atoi(argv[2]), zoom = std::atoi(argv[3]);
      if (quits < 1 || zoom < 0 || zoom + quits > tessary::web_mercator::kMaxZoom) return Usage();
      return WriteShapes(quits, zoom, std::atoll(argv[4]), std::atoll(argv[5]), argv[6]);
    }
    if (command == "library" && argc >= 4) {
      const int status = CompareLibrary(argc, argv);
      return status == 2 ? Usage() : status;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessary_peers_bench: %s\n", error.what());
    return 2;
  }
  return Usage();
}
