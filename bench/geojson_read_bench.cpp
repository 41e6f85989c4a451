// Reading GeoJSON against simdjson parsing the same text alone.
//
// Loads FILE once, then times, median of repeated runs on the same loaded
// text: simdjson's DOM parser (a reused parser, the fastest full parse it
// offers), and the program's reader making the outlines of positions kept
// exactly (an extent over longitudes and latitudes) and of each feature on
// its own. Prints each time with its rate; exits 1 when the reader takes more
// than twice as long as the parse alone, 2 on bad arguments.
//
// Build and run: bench/run_read (Release, the world's borders from npm), or
// build-bench-cli/bench/tessary_geojson_read_bench FILE.
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "geojson_outline.h"

namespace tessary {
namespace {

constexpr int kRuns = 5;
constexpr double kTargetRatio = 2.0;

double MedianSeconds(const std::function<void()>& run) {
  std::vector<double> seconds;
  for (int r = 0; r < kRuns; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + kRuns / 2, seconds.end());
  return seconds[kRuns / 2];
}

void PrintRow(const char* what, double seconds, size_t bytes, double baseline) {
  std::printf("| %s | %.3f s | %.0f MB/s | %.2f |\n", what, seconds, bytes / seconds / 1e6,
              seconds / baseline);
}

int Run(const char* path) {
  const simdjson::padded_string json = simdjson::padded_string::load(path);
  simdjson::dom::parser parser;
  const double parse = MedianSeconds([&] {
    if (parser.parse(json).error() != simdjson::SUCCESS) throw std::runtime_error("not JSON");
  });
  const GridExtent degrees{.x0 = -180, .y0 = 90, .x1 = 180, .y1 = -90, .ndiv = 4096};
  uint64_t outlines = 0;
  const double read =
      MedianSeconds([&] { outlines = ParseGeoJsonOutlines(path, json, degrees).outlines.size(); });
  FeatureReading each_feature;
  each_feature.per_feature = true;
  uint64_t features = 0;
  const double per_feature = MedianSeconds([&] {
    features = ParseGeoJsonOutlines(path, json, degrees, {}, each_feature).features.size();
  });

  std::printf("%s: %zu bytes, %llu outlines, %llu features, median of %d runs\n\n", path,
              json.size(), static_cast<unsigned long long>(outlines),
              static_cast<unsigned long long>(features), kRuns);
  std::printf("| work | time | rate | / simdjson |\n|---|---|---|---|\n");
  PrintRow("simdjson DOM parse alone", parse, json.size(), parse);
  PrintRow("outlines of positions", read, json.size(), parse);
  PrintRow("outlines per feature", per_feature, json.size(), parse);
  const double worst = std::max(read, per_feature) / parse;
  const bool met = worst <= kTargetRatio;
  std::printf("\ntarget: reading within %.1fx of the parse alone: %s (%.2fx)\n", kTargetRatio,
              met ? "met" : "MISSED", worst);
  return met ? 0 : 1;
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.geojson\n", argv[0]);
    return 2;
  }
  try {
    return tessary::Run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
