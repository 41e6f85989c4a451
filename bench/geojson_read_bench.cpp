// The program's readers against a bare pass over the same text.
//
// Loads FILE (GeoJSON) once, then times, median of runs in rounds (one run of
// each work a round, so that all see the same load of a shared machine):
//  - simdjson's DOM parser on the text (a reused parser, the fastest full
//    parse it offers) against the GeoJSON reader making the outlines of
//    positions kept exactly (an extent over longitudes and latitudes), of
//    each feature on its own, and of each feature streamed from FILE
//    through a window (ReadGeoJsonOutlines);
//  - the text form of the same outlines snapped to a grid of 2^20: a bare
//    loop of std::from_chars over its two numbers a line against
//    ParseTextOutline;
//  - the code list of the unit cells of those grid points: a bare loop
//    packing each line's digits into an integer against ParseCodeList.
// Prints each time with its rate; exits 1 when a reader takes more than
// twice as long as its bare pass, 2 on bad arguments.
//
// With --large FILE OUT MB it writes instead a FeatureCollection of FILE's
// features repeated to about MB megabytes; with --stream FILE it reads FILE
// through the program's input (feature by feature past the window), with
// --whole FILE loaded whole and then parsed, and prints the time and the
// peak resident memory: bench/run_read does these on a file of 1 GB.
//
// Build and run: bench/run_read (Release, the world's borders from npm), or
// build-bench-cli/bench/tessary_geojson_read_bench FILE.
#include <simdjson.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "combine_command.h"
#include "geojson_outline.h"
#include "input_source.h"
#include "outline_input.h"
#include "text_outline.h"

namespace tessary {
namespace {

constexpr int kRuns = 5;
constexpr double kTargetRatio = 2.0;
constexpr int64_t kTextGrid = int64_t{1} << 20;
const GridExtent kDegrees{.x0 = -180, .y0 = 90, .x1 = 180, .y1 = -90, .ndiv = 4096};

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Work {
  std::string what;
  std::function<void()> run;
};

struct Timed {
  std::string what;
  double seconds;
};

// The median time of each of `works`, run in rounds of one run of each, so
// that all of them see alike what else a shared machine does.
std::vector<Timed> TimeInRounds(const std::vector<Work>& works) {
  std::vector<std::vector<double>> seconds(works.size());
  for (int r = 0; r < kRuns; ++r) {
    for (std::size_t w = 0; w < works.size(); ++w) seconds[w].push_back(Seconds(works[w].run));
  }
  std::vector<Timed> timed;
  for (std::size_t w = 0; w < works.size(); ++w) {
    std::nth_element(seconds[w].begin(), seconds[w].begin() + kRuns / 2, seconds[w].end());
    timed.push_back({works[w].what, seconds[w][kRuns / 2]});
  }
  return timed;
}

// Prints a table of `rows`, the first the bare pass that the others are
// measured against; returns the largest ratio.
double PrintTable(const std::string& title, std::size_t bytes, const std::vector<Timed>& rows) {
  std::printf("\n%s: %zu bytes, median of %d runs\n\n", title.c_str(), bytes, kRuns);
  std::printf("| work | time | rate | / %s |\n|---|---|---|---|\n", rows.front().what.c_str());
  double worst = 0;
  for (const Timed& row : rows) {
    const double ratio = row.seconds / rows.front().seconds;
    worst = std::max(worst, ratio);
    std::printf("| %s | %.3f s | %.0f MB/s | %.2f |\n", row.what.c_str(), row.seconds,
                bytes / row.seconds / 1e6, ratio);
  }
  return worst;
}

double GeoJsonTable(const char* path, const simdjson::padded_string& json) {
  simdjson::dom::parser parser;
  FeatureReading each_feature;
  each_feature.per_feature = true;
  OutlineSet read, per_feature, streamed;
  const std::vector<Timed> rows = TimeInRounds({
      {"simdjson",
       [&] {
         if (parser.parse(json).error() != simdjson::SUCCESS) throw std::runtime_error("not JSON");
       }},
      {"outlines of positions", [&] { read = ParseGeoJsonOutlines(path, json, kDegrees); }},
      {"outlines per feature",
       [&] { per_feature = ParseGeoJsonOutlines(path, json, kDegrees, {}, each_feature); }},
      {"outlines per feature, streamed from the file",
       [&] {
         InputWindow input(path);
         streamed = ReadGeoJsonOutlines(input, kGeoJsonWindow, kDegrees, {}, each_feature);
       }},
  });
  if (streamed.vertices != read.vertices ||
      streamed.features.size() != per_feature.features.size()) {
    throw std::runtime_error("the streamed read differs from the whole one");
  }
  std::printf("\n%llu vertices, %zu features; the stream's window %zu MiB\n",
              static_cast<unsigned long long>(read.vertices), per_feature.features.size(),
              kGeoJsonWindow >> 20);
  return PrintTable(std::string(path), json.size(), rows);
}

// The grid points of FILE's outlines on the grid of kTextGrid.
std::vector<std::vector<Vertex>> SnappedRings(const char* path,
                                              const simdjson::padded_string& json) {
  GridExtent snapped = kDegrees;
  snapped.ndiv = kTextGrid;
  snapped.snap = true;
  const OutlineSet set = ParseGeoJsonOutlines(path, json, snapped);
  std::vector<std::vector<Vertex>> rings;
  for (const Outline& outline : set.outlines) {
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      const auto ring = outline.Ring(r);
      rings.emplace_back(ring.begin(), ring.end());
    }
  }
  return rings;
}

std::string TextForm(const std::vector<std::vector<Vertex>>& rings) {
  std::string text;
  for (const auto& ring : rings) {
    for (const Vertex& v : ring) text += std::to_string(v.i) + " " + std::to_string(v.j) + "\n";
    text += "\n";
  }
  return text;
}

// A bare read of the text form: two integers a line, a blank line skipped.
std::size_t BareTextRead(std::string_view text) {
  std::vector<Vertex> vertices;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    if (*at == '\n') {
      ++at;
      continue;
    }
    Vertex v{};
    at = std::from_chars(at, end, v.i).ptr + 1;
    at = std::from_chars(at, end, v.j).ptr + 1;
    vertices.push_back(v);
  }
  return vertices.size();
}

std::string CodeList(const std::vector<std::vector<Vertex>>& rings) {
  const int quits = Grid::QuitsFor(kTextGrid);
  std::string text;
  for (const auto& ring : rings) {
    for (const Vertex& v : ring) {
      if (v.i < 0 || v.j < 0 || v.i >= kTextGrid || v.j >= kTextGrid) continue;
      text += CellCode::FromCell(static_cast<uint32_t>(v.i), static_cast<uint32_t>(v.j), quits)
                  .ToString();
      text += "\n";
    }
  }
  return text;
}

// A bare read of a code list: each line's digits packed two bits each.
std::size_t BareCodeRead(std::string_view text) {
  std::vector<uint64_t> codes;
  uint64_t code = 0;
  for (const char c : text) {
    if (c == '\n') {
      codes.push_back(code);
      code = 0;
    } else {
      code = code << 2 | static_cast<uint64_t>(c - '0');
    }
  }
  return codes.size();
}

double TextTables(const char* path, const simdjson::padded_string& json) {
  const auto rings = SnappedRings(path, json);
  const std::string text = TextForm(rings);
  std::size_t vertices = 0;
  OutlineSet set;
  const double text_worst = PrintTable(
      "the text form of its grid points on a grid of 2^20", text.size(),
      TimeInRounds({{"bare from_chars loop", [&] { vertices = BareTextRead(text); }},
                    {"ParseTextOutline", [&] { set = ParseTextOutline("text", text); }}}));
  if (set.vertices != vertices) throw std::runtime_error("the text form read differs");

  const std::string codes = CodeList(rings);
  std::size_t bare_count = 0;
  std::size_t code_count = 0;
  const double codes_worst = PrintTable(
      "the code list of their unit cells", codes.size(),
      TimeInRounds(
          {{"bare digit loop", [&] { bare_count = BareCodeRead(codes); }},
           {"ParseCodeList", [&] { code_count = ParseCodeList("codes", codes)->codes.size(); }}}));
  if (code_count != bare_count) throw std::runtime_error("the code list read differs");
  return std::max(text_worst, codes_worst);
}

int Run(const char* path) {
  const simdjson::padded_string json = simdjson::padded_string::load(path);
  const double geojson = GeoJsonTable(path, json);
  const double worst = std::max(geojson, TextTables(path, json));
  const bool met = worst <= kTargetRatio;
  std::printf("\ntarget: every reader within %.1fx of its bare pass: %s (%.2fx)\n", kTargetRatio,
              met ? "met" : "MISSED", worst);
  return met ? 0 : 1;
}

// Writes a FeatureCollection of the features of `path` repeated until the
// file holds about `megabytes`.
int WriteLarge(const char* path, const char* out, long megabytes) {
  const simdjson::padded_string json = simdjson::padded_string::load(path);
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document = parser.iterate(json);
  std::vector<std::string_view> features;
  for (auto feature : document["features"]) {
    simdjson::ondemand::object object = feature.get_object();
    features.push_back(object.raw_json().value());
  }
  std::ofstream file(out, std::ios::binary);
  file << "{\"type\":\"FeatureCollection\",\"features\":[\n";
  const std::size_t target = static_cast<std::size_t>(megabytes) << 20;
  std::size_t written = 0;
  for (std::size_t k = 0; written < target; ++k) {
    const std::string_view feature = features[k % features.size()];
    if (k > 0) file << ",\n";
    file << feature;
    written += feature.size() + 2;
  }
  file << "\n]}\n";
  return file ? 0 : 2;
}

// Reads `path` as the program does (`whole`: loaded whole first, then
// parsed), and prints the time and peak memory.
int ReadLarge(const char* path, bool whole) {
  FeatureReading each_feature;
  each_feature.per_feature = true;
  OutlineSet set;
  const double seconds = Seconds([&] {
    if (whole) {
      const InputSource source = ReadInputSource(path);
      set = ParseGeoJsonOutlines(source.name, source.content, kDegrees, {}, each_feature);
    } else {
      set = ReadInputOutlines(path, kDegrees, {}, each_feature, {}).set;
    }
  });
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const double outline_mb = static_cast<double>(set.vertices) * sizeof(Position) / 1e6;
  std::printf(
      "%s, %s: %llu vertices (%.0f MB as positions), %zu features in %.2f s; peak "
      "resident memory %.0f MB\n",
      path, whole ? "loaded whole" : "streamed", static_cast<unsigned long long>(set.vertices),
      outline_mb, set.features.size(), seconds, usage.ru_maxrss / 1e3);
  return 0;
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  try {
    if (argc == 2) return tessary::Run(argv[1]);
    if (argc == 5 && mode == "--large") {
      return tessary::WriteLarge(argv[2], argv[3], std::stol(argv[4]));
    }
    if (argc == 3 && (mode == "--stream" || mode == "--whole")) {
      return tessary::ReadLarge(argv[2], mode == "--whole");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  std::fprintf(stderr,
               "usage: %s FILE.geojson | --large FILE.geojson OUT MB | --stream FILE | --whole "
               "FILE\n",
               argv[0]);
  return 2;
}
