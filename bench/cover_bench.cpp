// Streaming cover benchmark: StreamCover into a sink that only counts the
// codes and checks their order, on the region suite's shapes (shape_suite.h)
// and on outlines of its own that the Region cannot take (many rings, long
// rings, grids above 2^16), timed in the same run against GDAL's
// rasterize-and-compress of the same polygons (gdal_peer.h, its blocks
// counted as they come, not kept) wherever the grid fits GDAL's raster.
//
// Per shape: codes, seconds (median of repeated runs, one thread), the
// seconds with the default threads, nanoseconds per unit of work (edges,
// edge rows inside the grid and codes: the build's cost should follow
// them), GDAL's seconds and GDAL / ours, and the peak heap of the build,
// counted by the shared counting allocator, on one thread and with the
// default threads (their queued codes included). Then one line per mode
// asked for (all four by default), on one thread: codes, seconds,
// nanoseconds a code, and the bare write of as many codes (each written
// into a reused buffer of the sink's batch size, every full buffer handed to
// the same counting sink) with ours over it.
//
// Checks: every cover is in ascending order; where a shape lies inside the
// grid (rows 0 .. ndiv - 1, columns 1 .. ndiv - 1) and the Region takes it,
// the count equals the Region's; the threaded run gives the same codes.
// Targets: at least kGdalTarget x faster than GDAL on every shape GDAL ran
// (aim kGdalAim x); the whole grid of 2^30 under kWholeGridBytes and
// kWholeGridSeconds; the random outline at 2^16 under kStreamBytes; for
// ten times the rings, and ten times the vertices of one long ring, at most
// kTenfoldSlack times the growth of the work in time; in every mode, on the
// covers of at least kDenseCodes codes, at most kBareTarget times the bare
// write of their codes.
//
// Usage: tessary_cover_bench [--shapes=name,name] [--min-seconds=0.5] [--no-gdal]
//   [--modes=scan,centre,overlap,inside]
// Exits 1 when a target is missed or a check fails, 2 on bad arguments.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "counting_allocator.h"
#include "gdal_peer.h"
#include "shape_suite.h"
#include "shapes.h"
#include "tessary/cover.h"
#include "tessary/qcreg.h"

namespace tessary::bench {
namespace {

constexpr double kGdalTarget = 3.0;
constexpr double kGdalAim = 10.0;
constexpr std::size_t kWholeGridBytes = std::size_t{16} << 20;
constexpr double kWholeGridSeconds = 0.005;
constexpr std::size_t kStreamBytes = std::size_t{64} << 20;
constexpr uint64_t kChecksumFactor = 0x9E3779B97F4A7C15ull;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kNano = 1e9;
constexpr int32_t kRegionMaxVertices = 32767;
constexpr int64_t kRegionMaxNdiv = 1 << 16;
constexpr int kManyRings = 100000;
constexpr int kSmallRingVertices = 10;
constexpr int kLongRingVertices = 10000000;
constexpr int kTenfold = 10;
constexpr double kTenfoldSlack = 1.5;
constexpr double kBareTarget = 3.0;
constexpr uint64_t kDenseCodes = 1000000;
constexpr int kDenseStarSpikes = 200;

// One benchmark outline: the rings of one Outline, and the same as a Region
// shape when it is one ring (for the Region count). Rings apart share no
// cell, so that GDAL may burn each as a polygon of its own.
struct CoverShape {
  std::string name;
  int64_t ndiv;
  Outline outline;
  std::optional<Shape> single;
  bool rings_apart = false;
};

CoverShape FromSuite(const Shape& shape) {
  return {shape.name, shape.ndiv, OutlineOf(shape.points), shape};
}

// `rings` random rings of `vertices` vertices, each within a square of
// `extent` cells of its own: the grid is cut into such squares and the rings
// are spread over them.
CoverShape ManySmallRings(int64_t ndiv, int rings, int vertices, int64_t extent) {
  CoverShape shape{
      "rings " + std::to_string(rings) + "x" + std::to_string(vertices), ndiv, {}, {}, true};
  std::mt19937_64 random(static_cast<uint64_t>(rings));
  const int64_t per_side = ndiv / extent;
  const int64_t stride = per_side * per_side / rings;
  std::uniform_int_distribution<int64_t> skip(0, stride - 1);
  std::uniform_int_distribution<int64_t> offset(0, extent - 1);
  std::vector<Vertex> ring(static_cast<size_t>(vertices));
  for (int r = 0; r < rings; ++r) {
    const int64_t square = r * stride + skip(random);
    const int64_t i0 = square / per_side * extent, j0 = square % per_side * extent;
    for (Vertex& v : ring) v = {i0 + offset(random), j0 + offset(random)};
    shape.outline.AddRing(ring);
  }
  return shape;
}

// One ring of `vertices` vertices round a circle whose radius wanders by a
// few cells: long, with short edges.
CoverShape LongRing(int64_t ndiv, int vertices) {
  CoverShape shape{"long ring " + std::to_string(vertices), ndiv, {}, {}};
  std::mt19937_64 random(static_cast<uint64_t>(vertices));
  std::uniform_real_distribution<double> wander(-4, 4);
  const double center = ndiv / 2.0, radius = ndiv / 2.0 - 64;
  std::vector<Vertex> ring;
  ring.reserve(static_cast<size_t>(vertices));
  for (int v = 0; v < vertices; ++v) {
    const double angle = 2 * std::numbers::pi * v / vertices, r = radius + wander(random);
    ring.push_back(
        {std::lround(center + r * std::sin(angle)), std::lround(center + r * std::cos(angle))});
  }
  shape.outline.AddRing(ring);
  return shape;
}

CoverShape RandomRing(int64_t ndiv, int vertices) {
  CoverShape shape{"random " + std::to_string(vertices) + " 2^16", ndiv, {}, {}};
  std::mt19937 random(static_cast<uint32_t>(vertices));
  std::uniform_int_distribution<int64_t> coordinate(0, ndiv - 1);
  std::vector<Vertex> ring(static_cast<size_t>(vertices));
  for (Vertex& v : ring) v = {coordinate(random), coordinate(random)};
  shape.outline.AddRing(ring);
  return shape;
}

// A shape of ten times the rings or vertices of another, built in the same
// run: its time must follow the work (see Tenfold).
struct TenfoldPair {
  std::string smaller;
  std::string larger;
};

struct CoverSuiteShapes {
  std::vector<CoverShape> shapes;
  std::vector<TenfoldPair> tenfold;
};

CoverSuiteShapes CoverSuite() {
  CoverSuiteShapes suite;
  std::vector<CoverShape>& shapes = suite.shapes;
  for (const Shape& shape : ShapeSuite()) shapes.push_back(FromSuite(shape));
  shapes.push_back(
      {"star 200 2^16", 1 << 16, OutlineOf(shapes::Star(1 << 16, kDenseStarSpikes)), std::nullopt});
  shapes.push_back(RandomRing(1 << 16, 30000));
  shapes.push_back(ManySmallRings(1 << 16, kManyRings / kTenfold, kSmallRingVertices, 64));
  shapes.push_back(ManySmallRings(1 << 16, kManyRings, kSmallRingVertices, 64));
  suite.tenfold.push_back({shapes[shapes.size() - 2].name, shapes.back().name});
  shapes.push_back(LongRing(1 << 20, kLongRingVertices / kTenfold));
  shapes.push_back(LongRing(1 << 20, kLongRingVertices));
  suite.tenfold.push_back({shapes[shapes.size() - 2].name, shapes.back().name});
  return suite;
}

// The outline as GDAL's polygons: one of all its rings, or one a ring when
// the rings lie apart.
std::vector<PeerPolygon> PeerPolygons(const CoverShape& shape) {
  std::vector<PeerPolygon> polygons(shape.rings_apart ? 0 : 1);
  for (uint64_t r = 0; r < shape.outline.RingCount(); ++r) {
    if (shape.rings_apart) polygons.emplace_back();
    PeerRing& ring = polygons.back().emplace_back();
    for (const Vertex& v : shape.outline.Ring(r)) {
      ring.push_back({static_cast<int32_t>(v.i), static_cast<int32_t>(v.j)});
    }
  }
  return polygons;
}

// Counts the codes and checks that each follows the one before.
class CheckingSink : public CoverSink {
 public:
  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      ascending_ = ascending_ && (count_ == 0 || last_.RangeMax() < code.RangeMin());
      last_ = code;
      ++count_;
      checksum_ = checksum_ * kChecksumFactor + code.id();
    }
  }
  void Finish(bool complete) override { complete_ = complete; }

  uint64_t Count() const { return count_; }
  uint64_t Checksum() const { return checksum_; }
  bool Good() const { return ascending_ && complete_; }

 private:
  CellCode last_;
  uint64_t count_ = 0;
  uint64_t checksum_ = 0;
  bool ascending_ = true;
  bool complete_ = false;
};

struct StreamResult {
  double seconds = 0;
  uint64_t codes = 0;
  uint64_t checksum = 0;
  std::size_t peak_bytes = 0;
  bool good = false;
};

StreamResult MeasureStream(const CoverShape& shape, int threads, double min_seconds,
                           ContainmentMode mode = ContainmentMode::kScan) {
  CoverOptions options;
  options.grid = Grid(shape.ndiv);
  options.threads = threads;
  options.mode = mode;
  StreamResult result;
  result.good = true;
  const auto once = [&] {
    CheckingSink sink;
    const std::size_t baseline = counting_allocator::StartPeak();
    const auto start = std::chrono::steady_clock::now();
    StreamCover(std::span<const Outline>(&shape.outline, 1), options, sink);
    const auto end = std::chrono::steady_clock::now();
    result.peak_bytes = std::max(result.peak_bytes, counting_allocator::PeakBytes() - baseline);
    result.codes = sink.Count();
    result.checksum = sink.Checksum();
    result.good = result.good && sink.Good();
    return std::chrono::duration<double>(end - start).count();
  };
  result.seconds = MedianSeconds(min_seconds, once);
  return result;
}

// The bare cost of delivering `codes` codes: each written into a reused
// buffer of the sink's batch size, every full buffer (and the last part)
// handed to the same counting sink as the builds', which reads every code.
// The median of at least kMinRuns runs and, up to kMaxBareRuns, of
// min_seconds in all (0 when the sink lost codes).
double BareWriteSeconds(uint64_t codes, double min_seconds) {
  constexpr int kMaxBareRuns = 200;
  std::vector<CellCode> buffer(cover_internal::SinkBatcher::kBatchCodes);
  std::vector<double> times;
  double total = 0;
  bool good = true;
  while (static_cast<int>(times.size()) < kMinRuns ||
         (total < min_seconds && static_cast<int>(times.size()) < kMaxBareRuns)) {
    CheckingSink sink;
    const auto start = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (uint64_t k = 0; k < codes; ++k) {
      buffer[at++] = CellCode::FromId(2 * k + 1);  // ascending cells of the finest level
      if (at == buffer.size()) {
        sink.Put(buffer);
        at = 0;
      }
    }
    if (at > 0) sink.Put(std::span<const CellCode>(buffer).first(at));
    sink.Finish(true);
    times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    total += times.back();
    good = good && sink.Good() && sink.Count() == codes;
  }
  return good ? Median(times) : 0;
}

// What the build's time should follow: the edges, the rows they cross
// inside the grid and the codes.
struct Work {
  double edges = 0;
  double rows = 0;
  double codes = 0;

  double Units() const { return edges + rows + codes; }
  // The largest of the three ratios to `smaller`'s: a build whose time
  // grows with each of them grows by at most this factor.
  double MostGrowthFrom(const Work& smaller) const {
    return std::max({edges / smaller.edges, rows / smaller.rows, codes / smaller.codes});
  }
};

Work WorkOf(const CoverShape& shape, uint64_t codes) {
  Work work;
  work.edges = static_cast<double>(shape.outline.VertexCount());
  work.codes = static_cast<double>(codes);
  for (uint64_t r = 0; r < shape.outline.RingCount(); ++r) {
    const std::span<const Vertex> ring = shape.outline.Ring(r);
    for (size_t v = 0; v < ring.size(); ++v) {
      const Vertex& a = ring[v];
      const Vertex& b = ring[v == 0 ? ring.size() - 1 : v - 1];
      const int64_t low = std::max<int64_t>(std::min(a.i, b.i), 0);
      const int64_t high = std::min<int64_t>(std::max(a.i, b.i), shape.ndiv - 1);
      work.rows += static_cast<double>(std::max<int64_t>(high - low, 0));
    }
  }
  return work;
}

struct Measured {
  double seconds = 0;
  Work work;
};

// The Region's count, where the Region takes the shape and its list is the
// cover (the shape stays inside the grid).
std::optional<int64_t> RegionCount(const CoverShape& shape) {
  if (!shape.single || shape.ndiv > kRegionMaxNdiv) return std::nullopt;
  const std::vector<Point>& points = shape.single->points;
  if (points.size() > static_cast<size_t>(kRegionMaxVertices)) return std::nullopt;
  const bool inside = std::all_of(points.begin(), points.end(), [&](const Point& p) {
    return p.i >= 0 && p.i < shape.ndiv && p.j >= 1 && p.j < shape.ndiv;
  });
  if (!inside) return std::nullopt;
  std::vector<Point> copy = points;
  PointListHeader header{static_cast<int16_t>(copy.size()), static_cast<int32_t>(shape.ndiv),
                         copy.data()};
  Region region(header);
  return region.NumQC();
}

const char* ModeName(ContainmentMode mode) {
  for (const Mode& m : kModes) {
    if (m.mode == mode) return m.name;
  }
  return "?";
}

// One line per mode: its cover on one thread against the bare write of as
// many codes (`scan`: the shape's scan, measured already).
void RunModes(const CoverShape& shape, const StreamResult& scan, const Options& options,
              Verdict& verdict) {
  for (const ContainmentMode mode : options.modes) {
    const StreamResult ours =
        mode == ContainmentMode::kScan ? scan : MeasureStream(shape, 1, options.min_seconds, mode);
    const double bare = BareWriteSeconds(ours.codes, options.min_seconds);
    const double ratio = bare > 0 ? ours.seconds / bare : 0;
    const bool dense = ours.codes >= kDenseCodes;
    std::printf("  %-16s %11llu %9.4f %8.2f ns/code, bare %9.4f s, %6.2fx bare%s\n", ModeName(mode),
                static_cast<unsigned long long>(ours.codes), ours.seconds,
                ours.seconds * kNano / std::max<double>(static_cast<double>(ours.codes), 1.0), bare,
                ratio, dense ? "" : " (sparse: no target)");
    std::fflush(stdout);
    const std::string what = shape.name + " " + ModeName(mode);
    verdict.Check(ours.good, what, "codes out of order or build incomplete");
    verdict.Check(bare > 0, what, "the bare write lost codes");
    if (dense)
      verdict.Check(ratio <= kBareTarget, what, "more than 3x the bare write of its codes");
  }
}

void PrintHeading() {
  std::printf("%-18s %10s %11s %9s %9s %8s %9s %8s %9s %9s\n", "shape", "ndiv", "codes", "ours s",
              "all thr s", "ns/unit", "GDAL s", "GDAL/us", "peak MiB", "thr MiB");
}

Measured RunShape(const CoverShape& shape, const Options& options, Verdict& verdict) {
  const StreamResult one = MeasureStream(shape, 1, options.min_seconds);
  const StreamResult all = MeasureStream(shape, 0, options.min_seconds);
  const Work work = WorkOf(shape, one.codes);
  const double units = work.Units();
  // GDAL's seconds, or 0 where GDAL did not run.
  double peer_seconds = 0;
  if (options.gdal && shape.ndiv <= kMaxPeerNdiv) {
    const std::optional<PeerResult> peer = RasterizeAndCompress(
        static_cast<int32_t>(shape.ndiv), PeerPolygons(shape), PeerOutput::kCount);
    if (peer) peer_seconds = peer->seconds;
  }
  char peer_time[32] = "-", peer_ratio[32] = "-";
  if (peer_seconds > 0) {
    std::snprintf(peer_time, sizeof peer_time, "%.4f", peer_seconds);
    std::snprintf(peer_ratio, sizeof peer_ratio, "%.1f", peer_seconds / one.seconds);
  }
  std::printf("%-18s %10lld %11llu %9.4f %9.4f %8.2f %9s %8s %9.2f %9.2f\n", shape.name.c_str(),
              static_cast<long long>(shape.ndiv), static_cast<unsigned long long>(one.codes),
              one.seconds, all.seconds, one.seconds * kNano / std::max(units, 1.0), peer_time,
              peer_ratio, one.peak_bytes / kMiB, all.peak_bytes / kMiB);
  std::fflush(stdout);
  verdict.Check(one.good && all.good, shape.name, "codes out of order or build incomplete");
  verdict.Check(one.codes == all.codes && one.checksum == all.checksum, shape.name,
                "threads gave other codes");
  if (const std::optional<int64_t> region = RegionCount(shape)) {
    verdict.Check(*region == static_cast<int64_t>(one.codes), shape.name,
                  "count differs from the Region's");
  }
  if (peer_seconds > 0) {
    verdict.Check(peer_seconds >= kGdalTarget * one.seconds, shape.name,
                  "less than 3x faster than GDAL");
  }
  if (shape.ndiv == kMaxDivisions && shape.name.starts_with("whole")) {
    verdict.Check(one.peak_bytes < kWholeGridBytes, shape.name, "16 MiB or more of heap");
    verdict.Check(one.seconds < kWholeGridSeconds, shape.name, "5 ms or more");
  }
  if (shape.name.ends_with("2^16") && shape.name.starts_with("random")) {
    verdict.Check(one.peak_bytes < kStreamBytes, shape.name, "64 MiB or more of heap");
  }
  RunModes(shape, one, options, verdict);
  return {one.seconds, work};
}

// The larger shape of the pair may take at most kTenfoldSlack times the
// smaller one's time scaled by the growth of its work.
void Tenfold(const TenfoldPair& pair, const std::map<std::string, Measured>& measured,
             Verdict& verdict) {
  const auto smaller = measured.find(pair.smaller);
  const auto larger = measured.find(pair.larger);
  if (smaller == measured.end() || larger == measured.end()) return;
  const double growth = larger->second.work.MostGrowthFrom(smaller->second.work);
  const double time_growth = larger->second.seconds / smaller->second.seconds;
  std::printf("%s -> %s: work up to %.1fx, time %.1fx\n", pair.smaller.c_str(), pair.larger.c_str(),
              growth, time_growth);
  verdict.Check(time_growth <= kTenfoldSlack * growth, pair.larger,
                "time grows faster than the edges, rows and codes");
}

}  // namespace
}  // namespace tessary::bench

int main(int argc, char** argv) {
  using namespace tessary::bench;
  const std::optional<Options> options = StartRun(argc, argv);
  if (!options) return 2;
  std::printf(
      "targets: %.0fx faster than GDAL (aim %.0fx); whole 2^30 grid < 16 MiB and < 5 ms; random "
      "30000 at 2^16 < 64 MiB; tenfold shapes within %.1fx of their work's growth; every mode "
      "within %.0fx the bare write of its codes on covers of %llu codes or more\n",
      kGdalTarget, kGdalAim, kTenfoldSlack, kBareTarget,
      static_cast<unsigned long long>(kDenseCodes));
  PrintHeading();
  Verdict verdict;
  const CoverSuiteShapes suite = CoverSuite();
  std::map<std::string, Measured> measured;
  for (const CoverShape& shape : suite.shapes) {
    if (Selected(*options, shape.name)) measured[shape.name] = RunShape(shape, *options, verdict);
  }
  for (const TenfoldPair& pair : suite.tenfold) Tenfold(pair, measured, verdict);
  std::printf("%s\n", verdict.passed ? "PASS" : "FAIL");
  return verdict.passed ? 0 : 1;
}
