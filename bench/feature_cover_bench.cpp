// Per-feature covers of real features: each of 100,000 polygons (the world's
// land, cut by a 1 degree grid; bench/feature_data.js) covered on its own at
// 2^16 over the world (-180, 90, 180, -90, exact positions under the extent)
// in every mode (scan, centre, overlap, inside, boundary, and the flagged
// cover), timed in the same run:
//  (a) all features in one call of the feature covers (feature_cover.h), one
//      thread;
//  (b) the same covers made by one library call per feature (StreamCover, or
//      MakeFlaggedCover for the flags), one thread;
//  (c) GDAL's in-memory rasterizer, feature by feature, by the rule nearest
//      the mode (gdal_feature_peer.h), and, for overlap, @mapbox/tile-cover
//      run by node on the same grid on every STRIDE-th feature (it takes
//      minutes for all; its figures come in as
//      --tile-cover=TILES,SECONDS,STRIDE; bench/run_feature_cover runs it),
//      against our one call on the same features;
//  (d) the one call on 1, 2, 4, 8 and all of the machine's threads.
//
// Checks: every feature finished; the per-feature calls give the same codes
// and flags as the one call; every thread count gives the very same sink
// calls as one thread. Targets: at least kPeerTarget x faster than each peer
// (one thread against the peer's one); on n threads at least kScaling x n
// times one thread's speed, n counted up to kScalingUpTo.
//
// Usage: tessary_feature_cover_bench FEATURES.bin [--modes=name,name] [--no-gdal]
//        [--tile-cover=TILES,SECONDS,STRIDE] [--runs=N]
// Exits 1 when a target is missed or a check fails, 2 on bad arguments or an
// unreadable file.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_runs.h"
#include "gdal_feature_peer.h"
#include "gdal_peer.h"
#include "tessary/cover.h"
#include "tessary/feature_cover.h"

namespace tessary::bench {
namespace {

constexpr int64_t kNdiv = 65536;
constexpr Extent kWorld{-180, 90, 180, -90};
constexpr double kPeerTarget = 10;
constexpr double kScaling = 0.7;
constexpr int kScalingUpTo = 8;
constexpr int kThreadCounts[] = {1, 2, 4, 8};

struct FeatureMode {
  const char* name;
  ContainmentMode mode;
  bool flagged;
  PeerRule rule;
};

constexpr FeatureMode kFeatureModes[] = {
    {"scan", ContainmentMode::kScan, false, PeerRule::kCorner},
    {"centre", ContainmentMode::kCentre, false, PeerRule::kCentre},
    {"overlap", ContainmentMode::kOverlap, false, PeerRule::kTouched},
    {"inside", ContainmentMode::kInside, false, PeerRule::kTouchedLessLines},
    {"boundary", ContainmentMode::kBoundary, false, PeerRule::kLines},
    {"flags", ContainmentMode::kOverlap, true, PeerRule::kTouchedAndLines},
};

struct BenchOptions {
  std::string features;
  std::vector<std::string> modes;  // empty: all
  bool gdal = true;
  // tile-cover's figures on every tile_cover_stride-th feature.
  std::optional<int64_t> tile_cover_tiles;
  double tile_cover_seconds = 0;
  std::size_t tile_cover_stride = 1;
  int runs = 1;
};

std::optional<BenchOptions> ParseBenchOptions(int argc, char** argv) {
  constexpr std::string_view kModesOption = "--modes=", kTileCover = "--tile-cover=",
                             kRuns = "--runs=";
  BenchOptions options;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg.starts_with(kModesOption)) {
      options.modes = ListOf(arg.substr(kModesOption.size()));
    } else if (arg == "--no-gdal") {
      options.gdal = false;
    } else if (arg.starts_with(kTileCover)) {
      const std::vector<std::string> figures = ListOf(arg.substr(kTileCover.size()));
      if (figures.size() != 3) return std::nullopt;
      options.tile_cover_tiles = std::atoll(figures[0].c_str());
      options.tile_cover_seconds = std::atof(figures[1].c_str());
      options.tile_cover_stride = std::max(1, std::atoi(figures[2].c_str()));
    } else if (arg.starts_with(kRuns)) {
      options.runs = std::max(1, std::atoi(std::string(arg.substr(kRuns.size())).c_str()));
    } else if (!arg.starts_with("--") && options.features.empty()) {
      options.features = arg;
    } else {
      return std::nullopt;
    }
  }
  if (options.features.empty()) return std::nullopt;
  return options;
}

// The features of bench/feature_data.js's file, one Outline of positions
// each; nothing when the file is short or unreadable.
std::optional<std::vector<Outline>> ReadFeatures(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const auto next32 = [&] {
    uint32_t value = 0;
    in.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
  };
  std::vector<Outline> features(next32());
  std::vector<Position> ring;
  for (Outline& feature : features) {
    for (uint32_t r = next32(); r > 0 && in; --r) {
      ring.resize(next32());
      in.read(reinterpret_cast<char*>(ring.data()),
              static_cast<std::streamsize>(ring.size() * sizeof(Position)));
      feature.AddRing(ring);
    }
  }
  if (!in) return std::nullopt;
  return features;
}

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// What the sink heard: `sequence` follows every call in order, batch by
// batch; `content` is the same for the same codes and flags of the same
// features, however they were batched.
struct Heard {
  uint64_t sequence = 0;
  uint64_t content = 0;
  uint64_t codes = 0;
  uint64_t inside_cells = 0;  // unit cells flagged kInside
  uint64_t other_cells = 0;   // unit cells flagged otherwise
  uint64_t features_done = 0;
  bool complete = false;

  friend bool operator==(const Heard&, const Heard&) = default;

  void Codes(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) {
    const int quits = Grid(kNdiv).Quits();
    uint64_t& cells = flag == CellFlag::kInside ? inside_cells : other_cells;
    for (const CellCode code : codes) {
      content += Mix(code.id() ^ Mix(uint64_t{feature} << 2 | static_cast<uint64_t>(flag)));
      cells += uint64_t{1} << 2 * (quits - code.Level());
    }
    this->codes += codes.size();
  }
};

class HashingSink : public FeatureCoverSink {
 public:
  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    heard_.sequence = Mix(heard_.sequence ^ feature) ^ Mix(codes.size() << 2 | uint64_t(flag));
    for (const CellCode code : codes) heard_.sequence = Mix(heard_.sequence + code.id());
    heard_.Codes(feature, flag, codes);
  }
  void FinishFeature(uint32_t feature) override {
    heard_.sequence = Mix(heard_.sequence + feature);
    ++heard_.features_done;
  }
  void Finish(bool complete) override { heard_.complete = complete; }
  const Heard& heard() const { return heard_; }

 private:
  Heard heard_;
};

// One feature's StreamCover into a Heard's content and cells.
class OneFeatureSink : public CoverSink {
 public:
  OneFeatureSink(Heard& heard, uint32_t feature) : heard_(heard), feature_(feature) {}
  void Put(std::span<const CellCode> codes) override {
    heard_.Codes(feature_, CellFlag::kNone, codes);
  }
  void Finish(bool complete) override { complete_ = complete; }
  bool complete() const { return complete_; }

 private:
  Heard& heard_;
  uint32_t feature_;
  bool complete_ = false;
};

CoverOptions OptionsOf(const FeatureMode& mode) {
  CoverOptions options;
  options.grid = Grid(kNdiv);
  options.extent = kWorld;
  options.threads = 1;
  options.mode = mode.mode;
  return options;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of `runs` runs of `once`, which returns its seconds.
template <typename Once>
double Fastest(int runs, Once once) {
  double best = once();
  for (int r = 1; r < runs; ++r) best = std::min(best, once());
  return best;
}

struct Timed {
  double seconds = 0;
  Heard heard;
};

Timed OneCall(std::span<const FeatureOutlines> features, const FeatureMode& mode, int threads,
              int runs) {
  Timed timed;
  const CoverOptions options = OptionsOf(mode);
  timed.seconds = Fastest(runs, [&] {
    HashingSink sink;
    malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    if (mode.flagged) {
      StreamFlaggedFeatureCovers(features, options, sink, threads);
    } else {
      StreamFeatureCovers(features, options, sink, threads);
    }
    const double seconds = Since(start);
    timed.heard = sink.heard();
    return seconds;
  });
  return timed;
}

// Adds one flagged cover's codes, merged in code order as the feature
// covers deliver them (the content does not depend on the order).
void HearFlagged(Heard& heard, uint32_t feature, const FlaggedCover& cover) {
  heard.Codes(feature, CellFlag::kInside, cover.inside.codes);
  heard.Codes(feature, CellFlag::kBoundary, cover.boundary.codes);
}

Timed CallPerFeature(std::span<const Outline> features, const FeatureMode& mode, int runs) {
  Timed timed;
  const CoverOptions options = OptionsOf(mode);
  timed.seconds = Fastest(runs, [&] {
    Heard heard;
    bool complete = true;
    FlaggedCover flagged;
    malloc_trim(0);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t f = 0; f < features.size(); ++f) {
      if (mode.flagged) {
        MakeFlaggedCover({&features[f], 1}, options, flagged);
        HearFlagged(heard, f, flagged);
      } else {
        OneFeatureSink sink(heard, f);
        StreamCover({&features[f], 1}, options, sink);
        complete = complete && sink.complete();
      }
      ++heard.features_done;
    }
    const double seconds = Since(start);
    heard.complete = complete;
    timed.heard = heard;
    return seconds;
  });
  return timed;
}

std::string Seconds(double seconds) {
  char text[32];
  if (seconds >= 10) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else {
    std::snprintf(text, sizeof text, "%.0f ms", seconds * 1e3);
  }
  return text;
}

// The peers' line of a mode: seconds, their speed against ours, and how far
// their cells are from ours.
struct PeerLine {
  std::string name;
  double seconds = 0;
  int64_t cells = 0;  // the peer's cells of the mode's table
  int64_t ours = 0;   // ours of the same
};

void PrintPeer(const FeatureMode& mode, const PeerLine& peer, double our_seconds,
               Verdict& verdict) {
  const double ratio = peer.seconds / our_seconds;
  const double difference =
      100.0 * static_cast<double>(peer.cells - peer.ours) / static_cast<double>(peer.ours);
  std::printf("  peer %-22s %10s  %8.1fx  cells %lld (ours %lld, %+.3f %%)\n", peer.name.c_str(),
              Seconds(peer.seconds).c_str(), ratio, static_cast<long long>(peer.cells),
              static_cast<long long>(peer.ours), difference);
  verdict.Check(ratio >= kPeerTarget, std::string(mode.name) + " " + peer.name,
                "less than 10x faster than the peer");
}

void RunGdal(std::span<const Outline> outlines, const FeatureMode& mode, const Heard& ours,
             double our_seconds, Verdict& verdict) {
  const std::optional<FeaturePeerResult> gdal =
      RasterizeFeatures(kNdiv, kWorld, outlines, mode.rule);
  if (!gdal) return;
  // The flagged cover's peer counts the inside pixels; the other codes are
  // all flagged kNone.
  PeerLine line{"GDAL rasterize", gdal->seconds, gdal->burnt,
                static_cast<int64_t>(mode.flagged ? ours.inside_cells : ours.other_cells)};
  std::printf("  GDAL rasters %lld pixels", static_cast<long long>(gdal->raster_pixels));
  if (mode.flagged) {
    std::printf(", boundary pixels %lld (ours %llu)", static_cast<long long>(gdal->boundary),
                static_cast<unsigned long long>(ours.other_cells));
  }
  std::printf("\n");
  PrintPeer(mode, line, our_seconds, verdict);
}

// tile-cover ran on every stride-th feature only: ours on the same.
void RunTileCover(std::span<const FeatureOutlines> features, const FeatureMode& mode,
                  const BenchOptions& options, Verdict& verdict) {
  std::vector<FeatureOutlines> sample;
  for (std::size_t f = 0; f < features.size(); f += options.tile_cover_stride) {
    sample.push_back(features[f]);
  }
  const Timed ours = OneCall(sample, mode, 1, options.runs);
  std::printf("  on every %zu-th feature (%zu): ours %s\n", options.tile_cover_stride,
              sample.size(), Seconds(ours.seconds).c_str());
  PrintPeer(mode,
            {"tile-cover (node)", options.tile_cover_seconds, *options.tile_cover_tiles,
             static_cast<int64_t>(ours.heard.other_cells)},
            ours.seconds, verdict);
}

void RunThreads(std::span<const FeatureOutlines> features, const FeatureMode& mode,
                const Timed& one_thread, int runs, Verdict& verdict) {
  std::vector<int> counts(std::begin(kThreadCounts), std::end(kThreadCounts));
  const int all = static_cast<int>(std::thread::hardware_concurrency());
  if (all > counts.back()) counts.push_back(all);
  std::vector<Timed> timed;
  std::printf("  threads");
  for (const int threads : counts) {
    timed.push_back(threads == 1 ? one_thread : OneCall(features, mode, threads, runs));
    std::printf("  %d: %s %.2fx", threads, Seconds(timed.back().seconds).c_str(),
                one_thread.seconds / timed.back().seconds);
    std::fflush(stdout);
  }
  std::printf("\n");
  for (std::size_t c = 0; c < counts.size(); ++c) {
    const std::string what = std::string(mode.name) + " " + std::to_string(counts[c]) + " threads";
    verdict.Check(timed[c].heard == one_thread.heard, what,
                  "sink heard other calls than on one thread");
    verdict.Check(
        one_thread.seconds / timed[c].seconds >= kScaling * std::min(counts[c], kScalingUpTo), what,
        "less than 0.7 x threads (up to 8) as fast as one thread");
  }
}

void RunMode(std::span<const Outline> outlines, std::span<const FeatureOutlines> features,
             const FeatureMode& mode, const BenchOptions& options, Verdict& verdict) {
  const Timed one = OneCall(features, mode, 1, options.runs);
  const Timed each = CallPerFeature(outlines, mode, options.runs);
  std::printf("%-9s codes %llu, unit cells %llu", mode.name,
              static_cast<unsigned long long>(one.heard.codes),
              static_cast<unsigned long long>(one.heard.inside_cells + one.heard.other_cells));
  if (mode.flagged) {
    std::printf(" (inside %llu)", static_cast<unsigned long long>(one.heard.inside_cells));
  }
  std::printf("\n");
  std::printf("  one call, 1 thread %10s  per-feature calls %s (%.2fx the one call)\n",
              Seconds(one.seconds).c_str(), Seconds(each.seconds).c_str(),
              each.seconds / one.seconds);
  std::fflush(stdout);
  verdict.Check(one.heard.complete && one.heard.features_done == outlines.size(), mode.name,
                "features left unfinished");
  verdict.Check(each.heard.complete && each.heard.content == one.heard.content &&
                    each.heard.codes == one.heard.codes,
                mode.name, "per-feature calls gave other codes than the one call");
  if (options.gdal) RunGdal(outlines, mode, one.heard, one.seconds, verdict);
  if (options.tile_cover_tiles && mode.mode == ContainmentMode::kOverlap && !mode.flagged) {
    RunTileCover(features, mode, options, verdict);
  }
  RunThreads(features, mode, one, options.runs, verdict);
}

bool Wanted(const BenchOptions& options, const FeatureMode& mode) {
  return options.modes.empty() ||
         std::find(options.modes.begin(), options.modes.end(), mode.name) != options.modes.end();
}

}  // namespace
}  // namespace tessary::bench

int main(int argc, char** argv) {
  using namespace tessary::bench;
  const std::optional<BenchOptions> options = ParseBenchOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s FEATURES.bin [--modes=name,name] [--no-gdal] "
                 "[--tile-cover=TILES,SECONDS,STRIDE] [--runs=N]\n",
                 argv[0]);
    return 2;
  }
  const std::optional<std::vector<tessary::Outline>> outlines = ReadFeatures(options->features);
  if (!outlines) {
    std::fprintf(stderr, "%s: cannot read the features\n", options->features.c_str());
    return 2;
  }
  std::vector<tessary::FeatureOutlines> features;
  uint64_t vertices = 0;
  for (const tessary::Outline& outline : *outlines) {
    features.emplace_back(&outline, 1);
    vertices += outline.VertexCount();
  }
  std::printf(
      "%zu features, %llu vertices, grid %lld over -180 90 180 -90; targets: %.0fx the "
      "peers, %.1f x threads (up to %d)\n",
      features.size(), static_cast<unsigned long long>(vertices), static_cast<long long>(kNdiv),
      kPeerTarget, kScaling, kScalingUpTo);
  if (options->gdal && !GdalAvailable()) {
    std::printf("GDAL is missing: built without the GDAL comparison\n");
  }
  Verdict verdict;
  for (const FeatureMode& mode : kFeatureModes) {
    if (Wanted(*options, mode)) RunMode(*outlines, features, mode, *options, verdict);
  }
  std::printf("%s\n", verdict.passed ? "PASS" : "FAIL");
  return verdict.passed ? 0 : 1;
}
