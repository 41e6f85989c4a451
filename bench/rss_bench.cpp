// Peak resident memory of streamed covers.
//
// Covers every shape of the suite (shape_suite.h) in the scan and the exact
// modes centre, overlap and inside, with the default threads, each in a
// process of its own: the program runs itself again with --child, and the
// parent reads that process's peak resident size (wait4's ru_maxrss, what
// a user sees), subtracting nothing: the process's start, the suite built
// to pick the shape from, the outline, the build and its threads all count.
// Two sinks: one that only counts the codes, and one that writes them, 8
// bytes each, through stdio to /dev/null.
//
// Target: at most the input's size plus 16 MiB, the input's size taken as
// the outline's vertices, 8 bytes each (two 32-bit coordinates, as the
// suite gives them).
//
// TESSARY_RSS_THREADS=N in the environment asks every build for N threads
// instead of the default (0), to see what each worker costs.
//
// --geojson=SHAPE writes that shape as a GeoJSON polygon (x the column, y
// the row) to standard output instead, for measuring the tessary program on
// it (bench/run_rss).
//
// Prints one table line per shape and mode, then PASS or FAIL per target.
// Exits 1 when a target is missed or a child fails, 2 on bad arguments.
//
// Build and run: bench/run_rss [SHAPE...], or build-bench/bench/
// tessary_rss_bench [SHAPE...] after cmake --build build-bench --target
// tessary_rss_bench (Release).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "mode_runs.h"
#include "shape_suite.h"
#include "tessary/cover.h"

namespace {

using tessary::CellCode;
using tessary::bench::kModes;
using tessary::bench::Shape;

constexpr int64_t kSlackBytes = int64_t{16} << 20;
constexpr const char* kChildFlag = "--child=";
constexpr const char* kGeoJsonFlag = "--geojson=";

enum class SinkKind { kCount, kWrite };
constexpr const char* kSinkNames[] = {"count", "write"};

// Writes each code's 64 bits to a stdio stream.
class WritingSink final : public tessary::CoverSink {
 public:
  explicit WritingSink(std::FILE* file) : file_(file) {}
  void Put(std::span<const CellCode> codes) override {
    for (const CellCode code : codes) {
      const uint64_t id = code.id();
      std::fwrite(&id, sizeof id, 1, file_);
    }
  }
  void Finish(bool) override { std::fflush(file_); }

 private:
  std::FILE* file_;
};

// The child's part: one cover of shape `shape_index` in mode `mode_index`
// into the sink named; the exit status says whether it completed.
int RunChild(std::size_t shape_index, std::size_t mode_index, SinkKind sink_kind) {
  tessary::Outline outline;
  tessary::CoverOptions options;
  {
    std::vector<Shape> suite = tessary::bench::ShapeSuite();
    if (shape_index >= suite.size() || mode_index >= std::size(kModes)) return 2;
    outline = tessary::bench::OutlineOf(suite[shape_index].points);
    options.grid = tessary::Grid(suite[shape_index].ndiv);
  }
  options.mode = kModes[mode_index].mode;
  if (const char* threads = std::getenv("TESSARY_RSS_THREADS"))
    options.threads = std::atoi(threads);
  tessary::bench::CountingSink counting;
  std::FILE* null_file = std::fopen("/dev/null", "wb");
  if (null_file == nullptr) return 1;
  WritingSink writing(null_file);
  tessary::CoverSink& sink =
      sink_kind == SinkKind::kCount ? static_cast<tessary::CoverSink&>(counting) : writing;
  const tessary::CoverReport report = tessary::StreamCover({&outline, 1}, options, sink);
  std::fclose(null_file);
  return report.status == tessary::CoverStatus::kComplete ? 0 : 1;
}

// Runs this program again as a child for one cover; its peak resident size
// in bytes, or -1 when it failed.
int64_t ChildPeak(std::size_t shape_index, std::size_t mode_index, SinkKind sink_kind) {
  const std::string arg = std::string(kChildFlag) + std::to_string(shape_index) + "," +
                          std::to_string(mode_index) + "," +
                          kSinkNames[static_cast<int>(sink_kind)];
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/proc/self/exe", "tessary_rss_bench", arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return int64_t{usage.ru_maxrss} * 1024;  // KiB on Linux
}

bool ParseChild(const char* text, std::size_t& shape_index, std::size_t& mode_index,
                SinkKind& sink_kind) {
  char sink_name[8] = {};
  if (std::sscanf(text, "%zu,%zu,%7s", &shape_index, &mode_index, sink_name) != 3) return false;
  for (int k = 0; k < 2; ++k) {
    if (std::strcmp(sink_name, kSinkNames[k]) == 0) {
      sink_kind = static_cast<SinkKind>(k);
      return true;
    }
  }
  return false;
}

// The shape as a GeoJSON polygon of one ring, closed as GeoJSON asks.
void PrintGeoJson(const Shape& shape) {
  std::printf("{\"type\":\"Polygon\",\"coordinates\":[[");
  for (const Point& p : shape.points) std::printf("[%d,%d],", p.j, p.i);
  std::printf("[%d,%d]]]}\n", shape.points.front().j, shape.points.front().i);
}

double Mib(int64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// The value after `flag` when `arg` begins with it.
const char* ValueOf(const char* arg, const char* flag) {
  return std::strncmp(arg, flag, std::strlen(flag)) == 0 ? arg + std::strlen(flag) : nullptr;
}

// One line per mode of the chosen shapes; the misses.
int RunTable(const std::vector<Shape>& suite, const std::vector<std::string>& chosen) {
  std::printf("# peak resident MiB of a process per cover, default threads; limit: input + 16\n");
  std::printf("%-18s %-8s %9s %9s %9s %9s\n", "shape", "mode", "input", "count", "write", "limit");
  int failures = 0;
  for (std::size_t s = 0; s < suite.size(); ++s) {
    if (!tessary::bench::IsChosen(suite[s], chosen)) continue;
    const int64_t input = static_cast<int64_t>(suite[s].points.size()) * 8;
    const int64_t limit = input + kSlackBytes;
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
      const int64_t counted = ChildPeak(s, m, SinkKind::kCount);
      const int64_t written = ChildPeak(s, m, SinkKind::kWrite);
      const bool ran = counted >= 0 && written >= 0;
      const bool met = ran && counted <= limit && written <= limit;
      std::printf("%-18s %-8s %9.2f %9.2f %9.2f %9.2f %s\n", suite[s].name.c_str(), kModes[m].name,
                  Mib(input), Mib(counted), Mib(written), Mib(limit),
                  !ran  ? "FAILED"
                  : met ? "PASS"
                        : "FAIL");
      failures += met ? 0 : 1;
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    if (const char* child = ValueOf(argv[1], kChildFlag)) {
      std::size_t shape_index = 0;
      std::size_t mode_index = 0;
      SinkKind sink_kind = SinkKind::kCount;
      if (!ParseChild(child, shape_index, mode_index, sink_kind)) return 2;
      return RunChild(shape_index, mode_index, sink_kind);
    }
  }
  const char* geojson = argc == 2 ? ValueOf(argv[1], kGeoJsonFlag) : nullptr;
  const std::vector<std::string> chosen = geojson != nullptr
                                              ? std::vector<std::string>{geojson}
                                              : std::vector<std::string>(argv + 1, argv + argc);
  const std::vector<Shape> suite = tessary::bench::ShapeSuite();
  if (const auto unknown = tessary::bench::FirstUnknownShape(suite, chosen)) {
    std::fprintf(stderr, "%s: no shape named \"%s\"\n", argv[0], unknown->c_str());
    return 2;
  }
  if (geojson != nullptr) {
    for (const Shape& shape : suite) {
      if (tessary::bench::IsChosen(shape, chosen)) PrintGeoJson(shape);
    }
    return 0;
  }
  const int failures = RunTable(suite, chosen);
  std::printf("target peak resident <= input + 16 MiB on every cover: %s\n",
              failures == 0 ? "PASS" : "FAIL");
  return failures == 0 ? 0 : 1;
}
