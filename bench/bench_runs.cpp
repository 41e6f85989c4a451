/*
 * Parses the command line, selects shapes by name, and reduces timings to a median and checks to
 * one flag. StartRun passes on the nullopt of ParseOptions after printing the usage, so a
 * benchmark can stop there; the parsed words later serve Selected as substrings.
 */
#include "bench_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "gdal_peer.h"

namespace tessary::bench {

std::optional<Options> ParseOptions(int argc, char** argv) {
  constexpr std::string_view kShapes = "--shapes=";
  constexpr std::string_view kMinSeconds = "--min-seconds=";
  Options options;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg.starts_with(kShapes)) {
      const std::string list(arg.substr(kShapes.size()));
      // The inclusive bound and the clamped comma let the last word end without one: "a,b" gives a
      // from 0 and b from 2, then at is 4 and the loop ends.
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        options.shapes.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (arg == "--no-gdal") {
      options.gdal = false;
    } else if (arg.starts_with(kMinSeconds)) {
      options.min_seconds = std::atof(std::string(arg.substr(kMinSeconds.size())).c_str());
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::optional<Options> StartRun(int argc, char** argv) {
  std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: %s [--shapes=name,name] [--min-seconds=0.5] [--no-gdal]\n",
                 argv[0]);
    return std::nullopt;
  }
  if (!GdalAvailable()) std::printf("GDAL is missing: built without the GDAL comparison\n");
  return options;
}

bool Selected(const Options& options, const std::string& name) {
  if (options.shapes.empty()) return true;
  return std::any_of(options.shapes.begin(), options.shapes.end(),
                     [&](const std::string& word) { return name.find(word) != std::string::npos; });
}

// Needs at least one value, which MedianSeconds ensures by running before it tests. An even count
// gives the upper middle: of four values, the third smallest.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Nothing here sets passed back to true, so one failure outlasts later successes.
void Verdict::Check(bool ok, const std::string& shape, const char* what) {
  if (ok) return;
  passed = false;
  std::printf("FAIL %s: %s\n", shape.c_str(), what);
}

}  // namespace tessary::bench
