/*
 * Turns the command line into the Options that steer a benchmark run, and supplies the shape
 * filter, the median and the pass/fail record used while it runs. StartRun wraps ParseOptions,
 * which splits its list flags with ListOf; a bad argument comes back as nullopt for the caller to
 * turn into an exit status. Selected then reads the parsed shape words, and a Verdict gathers
 * failures until the end.
 */
#include "bench_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#include "gdal_peer.h"

namespace tessary::bench {

std::vector<std::string> ListOf(std::string_view list) {
  std::vector<std::string> words;
  // `<=` lets a trailing comma yield a last empty word: "a," gives "a" and "".
  for (std::size_t at = 0; at <= list.size();) {
    // Clamping npos to the size ends the loop after the last word; unclamped, comma + 1 would wrap
    // to 0 and start over.
    const std::size_t comma = std::min(list.find(',', at), list.size());
    words.emplace_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return words;
}

namespace {

// The modes named, or nothing when a name is no mode's.
std::optional<std::vector<ContainmentMode>> ModesOf(std::string_view list) {
  std::vector<ContainmentMode> modes;
  for (const std::string& name : ListOf(list)) {
    const auto named = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&name](const Mode& m) { return name == m.name; });
    if (named == std::end(kModes)) return std::nullopt;
    modes.push_back(named->mode);
  }
  return modes;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv) {
  constexpr std::string_view kShapes = "--shapes=";
  constexpr std::string_view kModesFlag = "--modes=";
  constexpr std::string_view kMinSeconds = "--min-seconds=";
  Options options;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg.starts_with(kShapes)) {
      options.shapes = ListOf(arg.substr(kShapes.size()));
    } else if (arg.starts_with(kModesFlag)) {
      std::optional<std::vector<ContainmentMode>> modes = ModesOf(arg.substr(kModesFlag.size()));
      if (!modes) return std::nullopt;
      // Replaces the default four modes, so a repeated flag keeps only its last list.
      options.modes = std::move(*modes);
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
    std::fprintf(stderr,
                 "usage: %s [--shapes=name,name] [--min-seconds=0.5] [--no-gdal] "
                 "[--modes=scan,centre,overlap,inside]\n",
                 argv[0]);
    return std::nullopt;
  }
  if (!GdalAvailable()) std::printf("GDAL is missing: built without the GDAL comparison\n");
  return options;
}

bool Selected(const Options& options, const std::string& name) {
  if (options.shapes.empty()) return true;
  // An empty word is found in every name, so "--shapes=" selects all shapes.
  return std::any_of(options.shapes.begin(), options.shapes.end(),
                     [&](const std::string& word) { return name.find(word) != std::string::npos; });
}

// Sorts its own copy and needs at least one value. An even count gives the upper middle: 1, 2, 3,
// 4 gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Verdict::Check(bool ok, const std::string& shape, const char* what) {
  if (ok) return;
  // Never set back to true here, so one failure decides the run.
  passed = false;
  std::printf("FAIL %s: %s\n", shape.c_str(), what);
}

}  // namespace tessary::bench
