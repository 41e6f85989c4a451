// Region build benchmark.
//
// Builds the demo outline scaled by 1, 8, 32, 64 and 128 (128 to 16384
// divisions) through Region(PointListHeader&) and measures, per scale:
//  - the time of the whole build (the constructor: scan conversion, hook
//    calls, merging, list), the median of repeated runs;
//  - nanoseconds per unit cell, the unit cells being the sum over the
//    result's nodes of 4^(MaxQuits - nquits);
//  - the quadcodes (NumQC);
//  - the peak heap of the build: the most live bytes, above those live when
//    the constructor starts, counted through the replaced global operator
//    new and delete below (malloc_usable_size of every block).
//
// Where S2 is available it is given the same unit cells as S2CellIds of face
// 0 at the grid's level, in the order the scan produces them (rows from the
// largest down, columns from the largest down), and only its normalisation
// into an S2CellUnion (sort, drop duplicates, merge four children into their
// parent) is timed, also as the median of repeated runs. The unit cells come
// from a scan of the outline written here, independent of the engine, so the
// comparison also checks the engine: S2's cells must equal the region's nodes,
// apart from S2 merging the four quarters into the whole face.
//
// Prints one line per scale for scripts, then checks the targets at x64 and
// across scales with PASS or FAIL. Exits 1 when a target is missed or a
// check of the results fails, 2 on bad arguments, 0 otherwise.
//
// Usage: tessary_region_bench [--scales=1,8,32,64,128] [--min-seconds=1]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tessary/demo_outline.h"
#include "tessary/qcreg.h"

#ifdef TESSARY_BENCH_WITH_S2
#include <s2/s2cell_id.h>
#include <s2/s2cell_union.h>
#endif

// Heap accounting: live and peak bytes of every block handed out by the
// global operator new, in the block's usable size. Single-threaded.
namespace heap {
size_t live = 0;
size_t peak = 0;

void Count(void* p) {
  if (p == nullptr) return;
  live += malloc_usable_size(p);
  if (live > peak) peak = live;
}

void Uncount(void* p) {
  if (p != nullptr) live -= malloc_usable_size(p);
}

void* Allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  Count(p);
  return p;
}

void* AllocateAligned(size_t size, std::align_val_t align) {
  void* p = nullptr;
  size_t alignment = static_cast<size_t>(align);
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) return nullptr;
  Count(p);
  return p;
}

// Kept out of line so that the compiler does not see free() applied to
// memory from operator new once the replaced operator delete is inlined.
[[gnu::noinline]] void Free(void* p) {
  Uncount(p);
  std::free(p);
}

// Starts a measurement: the peak is reset to what is live now, which is
// returned as the baseline.
size_t StartPeak() {
  peak = live;
  return live;
}
}  // namespace heap

void* operator new(size_t size) {
  void* p = heap::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return heap::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return heap::Allocate(size);
}
void* operator new(size_t size, std::align_val_t align) {
  void* p = heap::AllocateAligned(size, align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size, std::align_val_t align) { return ::operator new(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return heap::AllocateAligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return heap::AllocateAligned(size, align);
}
void operator delete(void* p) noexcept { heap::Free(p); }
void operator delete[](void* p) noexcept { heap::Free(p); }
void operator delete(void* p, size_t) noexcept { heap::Free(p); }
void operator delete[](void* p, size_t) noexcept { heap::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { heap::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { heap::Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { heap::Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { heap::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { heap::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  heap::Free(p);
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

constexpr double kMiB = 1024.0 * 1024.0;

// Repetition of a timed step: at least kMinRuns runs, more until the runs
// together took min_seconds, at most kMaxRuns.
constexpr int32_t kMinRuns = 3;
constexpr int32_t kMaxRuns = 2000;

bool MoreRuns(const std::vector<double>& times, double min_seconds) {
  if (static_cast<int32_t>(times.size()) < kMinRuns) return true;
  if (static_cast<int32_t>(times.size()) >= kMaxRuns) return false;
  double total = 0;
  for (double t : times) total += t;
  return total < min_seconds;
}

// The demo outline with every vertex's row and column multiplied by factor,
// on a grid of 128 * factor divisions.
struct Outline {
  std::vector<Point> points;
  int32_t ndiv;
};

Outline ScaledDemo(int32_t factor) {
  Outline outline;
  outline.ndiv = demo_outline_ndiv * factor;
  for (int16_t v = 0; v < demo_outline_length; ++v) {
    outline.points.push_back({demo_outline[v].i * factor, demo_outline[v].j * factor});
  }
  return outline;
}

// One node of a region's list as row, column and level.
struct Cell {
  int32_t i;
  int32_t j;
  int16_t nq;
};

struct BuildFigures {
  double seconds = 0;  // median of the runs
  int32_t runs = 0;
  size_t peak_bytes = 0;  // the largest over the runs
  int16_t max_quits = 0;
  int32_t quadcodes = 0;
  int64_t cells = 0;
  bool normalized = false;  // the list keeps a region's invariants
  std::vector<Cell> nodes;
};

BuildFigures MeasureBuild(Outline& outline, double min_seconds) {
  PointListHeader header;
  header.length = static_cast<int16_t>(outline.points.size());
  header.ndiv = outline.ndiv;
  header.pointptr = outline.points.data();

  BuildFigures figures;
  std::vector<double> times;
  std::optional<Region> region;
  while (MoreRuns(times, min_seconds)) {
    region.reset();
    const size_t baseline = heap::StartPeak();
    const Clock::time_point start = Clock::now();
    region.emplace(header);
    const Clock::time_point end = Clock::now();
    figures.peak_bytes = std::max(figures.peak_bytes, heap::peak - baseline);
    times.push_back(Seconds(end - start));
  }
  figures.seconds = Median(times);
  figures.runs = static_cast<int32_t>(times.size());
  figures.max_quits = region->MaxQuits();
  figures.quadcodes = region->NumQC();
  figures.normalized = tessary::IsNormalizedRegion(*region);
  for (const QCNode* qcn = region->first_qcnode; qcn != nullptr; qcn = qcn->next) {
    Cell cell;
    qcn->ToIJ(cell.i, cell.j, cell.nq);
    figures.nodes.push_back(cell);
    figures.cells += int64_t{1} << (2 * (figures.max_quits - cell.nq));
  }
  return figures;
}

// An independent scan of the outline: for every row from the largest vertex
// row down to one above the smallest, the crossings of the edges that span it
// (an edge from (si, sj) down to (ei, ej) crosses row si - k at the column
// sj + k * (ej - sj) / (si - ei) rounded up), sorted and paired first with
// second, third with fourth; a pair (a, b) covers the columns from the
// smaller to the larger of a and b - 1. Spans are kept in scan order.
struct Span {
  int32_t row;
  int32_t first;
  int32_t last;
};

int64_t CeilDiv(int64_t num, int64_t den) {  // den > 0
  const int64_t q = num / den;
  return (num % den != 0 && num > 0) ? q + 1 : q;
}

std::vector<Span> ScanSpans(const Outline& outline) {
  struct Edge {
    int64_t si, sj, ei, ej;
  };
  std::vector<Edge> edges;
  int64_t min_i = INT64_MAX, max_i = INT64_MIN;
  const size_t n = outline.points.size();
  for (size_t v = 0; v < n; ++v) {
    const Point& a = outline.points[v];
    const Point& b = outline.points[(v + n - 1) % n];
    Edge e = a.i >= b.i ? Edge{a.i, a.j, b.i, b.j} : Edge{b.i, b.j, a.i, a.j};
    min_i = std::min(min_i, e.ei);
    max_i = std::max(max_i, e.si);
    if (e.si != e.ei) edges.push_back(e);
  }
  std::vector<Span> spans;
  std::vector<int64_t> crossings;
  for (int64_t row = max_i; row > min_i; --row) {
    crossings.clear();
    for (const Edge& e : edges) {
      if (e.ei < row && row <= e.si) {
        const int64_t di = e.si - e.ei;
        crossings.push_back(CeilDiv(e.sj * di + (e.si - row) * (e.ej - e.sj), di));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const int64_t a = crossings[k], b = crossings[k + 1] - 1;
      spans.push_back({static_cast<int32_t>(row), static_cast<int32_t>(std::min(a, b)),
                       static_cast<int32_t>(std::max(a, b))});
    }
  }
  return spans;
}

// Distinct unit cells of the spans (spans of one row may overlap); -1 when a
// cell lies outside the grid of 2^max_quits cells per side.
int64_t DistinctCells(std::vector<Span> spans, int16_t max_quits) {
  const int64_t side = int64_t{1} << max_quits;
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return a.row != b.row ? a.row < b.row : a.first < b.first;
  });
  int64_t cells = 0;
  bool inside = true;
  auto flush = [&](int64_t row, int64_t first, int64_t last) {
    if (row < 0 || row >= side || first < 0 || last >= side) inside = false;
    cells += last - first + 1;
  };
  for (size_t k = 0; k < spans.size();) {
    const int32_t row = spans[k].row;
    int64_t first = spans[k].first, last = spans[k].last;
    for (++k; k < spans.size() && spans[k].row == row; ++k) {
      if (spans[k].first > last + 1) {
        flush(row, first, last);
        first = spans[k].first;
      }
      last = std::max<int64_t>(last, spans[k].last);
    }
    flush(row, first, last);
  }
  if (!inside) return -1;
  return cells;
}

#ifdef TESSARY_BENCH_WITH_S2
// The S2 cell of face 0 at level nq whose (i, j) square is row i, column j of
// that level.
S2CellId FaceCell(int32_t i, int32_t j, int16_t nq) {
  const int32_t shift = S2CellId::kMaxLevel - nq;
  return S2CellId::FromFaceIJ(0, i << shift, j << shift).parent(nq);
}

struct S2Figures {
  double seconds = 0;
  int32_t runs = 0;
  size_t peak_bytes = 0;  // input vector and whatever the normalisation adds
  size_t input_cells = 0;
  bool match = false;
  size_t cells_out = 0;
};

S2Figures MeasureS2(const std::vector<Span>& spans, int16_t max_quits,
                    const std::vector<Cell>& nodes, double min_seconds) {
  S2Figures figures;
  std::vector<S2CellId> input;
  for (const Span& span : spans) {
    for (int32_t j = span.last; j >= span.first; --j) {
      input.push_back(FaceCell(span.row, j, max_quits));
    }
  }
  figures.input_cells = input.size();

  std::vector<double> times;
  std::vector<S2CellId> result;
  while (MoreRuns(times, min_seconds)) {
    result.clear();
    result.shrink_to_fit();
    const size_t baseline = heap::StartPeak();
    std::vector<S2CellId> ids = input;  // the copy counts as S2's input, untimed
    const Clock::time_point start = Clock::now();
    S2CellUnion cell_union(std::move(ids));
    const Clock::time_point end = Clock::now();
    figures.peak_bytes = std::max(figures.peak_bytes, heap::peak - baseline);
    times.push_back(Seconds(end - start));
    result = cell_union.Release();
  }
  figures.seconds = Median(times);
  figures.runs = static_cast<int32_t>(times.size());
  figures.cells_out = result.size();

  // The region's nodes as S2 cells, in S2's order; S2 merges the four
  // quarters into the face, the region keeps them apart.
  std::vector<S2CellId> ours;
  for (const Cell& cell : nodes) ours.push_back(FaceCell(cell.i, cell.j, cell.nq));
  std::sort(ours.begin(), ours.end());
  const size_t quarters = static_cast<size_t>(
      std::count_if(ours.begin(), ours.end(), [](S2CellId id) { return id.level() == 1; }));
  if (quarters == 4) {
    std::erase_if(ours, [](S2CellId id) { return id.level() == 1; });
    ours.push_back(S2CellId::FromFace(0));
    std::sort(ours.begin(), ours.end());
  }
  figures.match = ours == result;
  return figures;
}
#endif

struct ScaleFigures {
  int32_t scale = 0;
  double ns_per_cell = 0;
  double s2_ratio = 0;
  bool has_s2 = false;
  double peak_mib = 0;
  bool correct = false;
};

bool ParseScales(const char* text, std::vector<int32_t>& scales) {
  scales.clear();
  std::string s(text);
  size_t pos = 0;
  while (pos <= s.size()) {
    const size_t comma = std::min(s.find(',', pos), s.size());
    const std::string item = s.substr(pos, comma - pos);
    char* end = nullptr;
    const int64_t value = std::strtoll(item.c_str(), &end, 10);
    // ndiv = 128 * scale must stay within 16384
    if (item.empty() || *end != '\0' || value < 1 || value > 128) return false;
    scales.push_back(static_cast<int32_t>(value));
    pos = comma + 1;
  }
  return !scales.empty();
}

const ScaleFigures* Find(const std::vector<ScaleFigures>& all, int32_t scale) {
  for (const ScaleFigures& f : all) {
    if (f.scale == scale) return &f;
  }
  return nullptr;
}

struct Verdicts {
  int32_t pass = 0, fail = 0, skip = 0;
  void Report(const char* name, const char* figure, bool checked, bool ok) {
    const char* word = !checked ? "SKIP" : ok ? "PASS" : "FAIL";
    std::printf("target %-48s %-24s %s\n", name, figure, word);
    (!checked ? skip : ok ? pass : fail) += 1;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> scales = {1, 8, 32, 64, 128};
  double min_seconds = 1.0;
  for (int k = 1; k < argc; ++k) {
    if (std::strncmp(argv[k], "--scales=", 9) == 0) {
      if (!ParseScales(argv[k] + 9, scales)) {
        std::fprintf(stderr, "bad --scales: %s (factors 1 to 128)\n", argv[k] + 9);
        return 2;
      }
    } else if (std::strncmp(argv[k], "--min-seconds=", 14) == 0) {
      char* end = nullptr;
      min_seconds = std::strtod(argv[k] + 14, &end);
      if (*end != '\0' || !(min_seconds >= 0)) {
        std::fprintf(stderr, "bad --min-seconds: %s\n", argv[k] + 14);
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--scales=1,8,32,64,128] [--min-seconds=1]\n", argv[0]);
      return 2;
    }
  }

#ifdef TESSARY_BENCH_WITH_S2
  const bool with_s2 = true;
#else
  const bool with_s2 = false;
#endif
  std::printf("# region build of the demo outline; times are medians of runs taking together"
              " at least %.2f s (at least %d runs)\n",
              min_seconds, kMinRuns);
  std::printf("# peak_mib: most heap bytes live during the build above those live at its start"
              " (usable block sizes)\n");
  std::printf("# s2: %s\n", with_s2 ? "S2CellUnion normalisation of the same unit cells, face 0"
                                    : "not built (libs2-dev missing), comparison skipped");
  std::fflush(stdout);

  std::vector<ScaleFigures> all;
  bool all_correct = true;
  for (int32_t scale : scales) {
    Outline outline = ScaledDemo(scale);
    const BuildFigures build = MeasureBuild(outline, min_seconds);
    const std::vector<Span> spans = ScanSpans(outline);
    const int64_t scan_cells = DistinctCells(spans, build.max_quits);

    ScaleFigures f;
    f.scale = scale;
    f.ns_per_cell = build.cells > 0 ? build.seconds * 1e9 / static_cast<double>(build.cells) : 0;
    f.peak_mib = static_cast<double>(build.peak_bytes) / kMiB;
    const bool scan_match = build.quadcodes > 0 && build.normalized && scan_cells == build.cells;
    f.correct = scan_match;

    char s2_text[256];
    std::snprintf(s2_text, sizeof s2_text, "s2_ms=n/a s2_ratio=n/a s2_peak_mib=n/a s2_match=n/a");
#ifdef TESSARY_BENCH_WITH_S2
    const S2Figures s2 = MeasureS2(spans, build.max_quits, build.nodes, min_seconds);
    f.has_s2 = true;
    f.s2_ratio = build.seconds > 0 ? s2.seconds / build.seconds : 0;
    f.correct = f.correct && s2.match;
    std::snprintf(s2_text, sizeof s2_text,
                  "s2_ms=%.3f s2_runs=%d s2_ratio=%.1f s2_input=%zu s2_cells=%zu s2_peak_mib=%.2f "
                  "s2_match=%s",
                  s2.seconds * 1e3, s2.runs, f.s2_ratio, s2.input_cells, s2.cells_out,
                  static_cast<double>(s2.peak_bytes) / kMiB, s2.match ? "yes" : "no");
#endif
    all_correct = all_correct && f.correct;
    std::printf("scale=%d ndiv=%d cells=%" PRId64 " quadcodes=%d ns_per_cell=%.3f build_ms=%.3f "
                "runs=%d peak_mib=%.2f scan_match=%s %s\n",
                scale, outline.ndiv, build.cells, build.quadcodes, f.ns_per_cell,
                build.seconds * 1e3, build.runs, f.peak_mib, scan_match ? "yes" : "no", s2_text);
    std::fflush(stdout);
    all.push_back(f);
  }

  Verdicts verdicts;
  char figure[64];
  const ScaleFigures* x64 = Find(all, 64);

  std::snprintf(figure, sizeof figure, "%.3f ns", x64 ? x64->ns_per_cell : 0.0);
  verdicts.Report("x64 build <= 5 ns per unit cell", x64 ? figure : "x64 not run", x64 != nullptr,
                  x64 && x64->ns_per_cell <= 5.0);

  std::snprintf(figure, sizeof figure, "%.1fx", x64 ? x64->s2_ratio : 0.0);
  const bool ratio_checked = x64 && x64->has_s2;
  verdicts.Report("x64 at least 10x faster than S2 normalisation",
                  ratio_checked ? figure : (x64 ? "S2 not built" : "x64 not run"), ratio_checked,
                  ratio_checked && x64->s2_ratio >= 10.0);

  // Cost per unit cell may not grow: every scale from x8 up costs at most
  // twice as much per cell as x8.
  const ScaleFigures* x8 = Find(all, 8);
  double worst = 0;
  int32_t worst_scale = 0;
  size_t later = 0;
  for (const ScaleFigures& f : all) {
    if (!x8 || f.scale <= 8 || f.scale > 128) continue;
    ++later;
    const double growth = f.ns_per_cell / x8->ns_per_cell;
    if (growth > worst) {
      worst = growth;
      worst_scale = f.scale;
    }
  }
  std::snprintf(figure, sizeof figure, "worst x%d/x8 = %.2f", worst_scale, worst);
  double lowest = 0, highest = 0;
  for (const ScaleFigures& f : all) {
    if (f.scale < 8 || f.scale > 128) continue;
    lowest = lowest == 0 ? f.ns_per_cell : std::min(lowest, f.ns_per_cell);
    highest = std::max(highest, f.ns_per_cell);
  }
  if (lowest > 0) {
    std::printf("# ns per unit cell over x8..x128: %.3f to %.3f, largest / smallest %.1f"
                " (the build follows the outline's rows and edges, not its area)\n",
                lowest, highest, highest / lowest);
  }
  const bool growth_checked = x8 != nullptr && later > 0 && x8->ns_per_cell > 0;
  verdicts.Report("ns per unit cell x8..x128 within 2x of x8",
                  growth_checked ? figure : "x8 and a larger scale needed", growth_checked,
                  growth_checked && worst <= 2.0);

  std::snprintf(figure, sizeof figure, "%.2f MiB", x64 ? x64->peak_mib : 0.0);
  verdicts.Report("x64 peak memory of the build < 64 MiB", x64 ? figure : "x64 not run",
                  x64 != nullptr, x64 && x64->peak_mib < 64.0);

  verdicts.Report("results checked (scan cells, S2 cells)", all_correct ? "all scales" : "mismatch",
                  true, all_correct);

  std::printf("targets: %d pass, %d fail, %d skipped\n", verdicts.pass, verdicts.fail,
              verdicts.skip);
  return verdicts.fail > 0 ? 1 : 0;
}
