// Cover algebra benchmark.
//
// For pairs of covers of one grid, times in the same run
//  - the bare merge of the two sorted code arrays (std::merge), the floor
//    of any operation that reads both inputs once and writes in order;
//  - union, intersection, difference and symmetric difference through the
//    streaming Combine, each writing into a reserved array like the merge;
//  - Contains for unit cells at random, per lookup.
// Times are medians of repeated runs; the table gives nanoseconds per
// input code and each operation's time over the merge's. The union is
// checked against Normalized() of both inputs' codes together, and every
// result must be in normal form; a failed check exits with status 1.
//
// Pairs: two overlapping discs at 2^12, 2^16 and 2^20 divisions (codes
// along the border, large cells inside), two random half-filled grids of
// 2^9 (unit cells, few merges), and two sets of random cells of every
// level on the grid of 2^30.
//
// Build and run: cmake --build build-bench --target tessary_cover_algebra_bench
// (Release), then build-bench/bench/tessary_cover_algebra_bench [--min-seconds=S].
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tessary/cover_algebra.h"

namespace {

using tessary::CellCode;
using tessary::Cover;
using tessary::SetOperation;
using Clock = std::chrono::steady_clock;

constexpr int kMinRuns = 5;
constexpr int kMaxRuns = 1000;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median seconds of `step`, run until the runs took min_seconds together.
double MedianSeconds(const std::function<void()>& step, double min_seconds) {
  std::vector<double> times;
  double total = 0;
  while (static_cast<int>(times.size()) < kMinRuns ||
         (total < min_seconds && static_cast<int>(times.size()) < kMaxRuns)) {
    const Clock::time_point start = Clock::now();
    step();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    total += times.back();
  }
  return Median(times);
}

struct Disc {
  double ci, cj, radius;
  bool Holds(double i, double j) const {
    return (i - ci) * (i - ci) + (j - cj) * (j - cj) <= radius * radius;
  }
};

// The cells of a disc by subdivision: a cell whose corners all lie in the
// disc is taken whole, one whose nearest point lies outside is dropped, unit
// cells count when their centre lies in it.
void AddDiscCells(const Disc& disc, CellCode cell, int nquits, std::vector<CellCode>& codes) {
  const double size = static_cast<double>(uint64_t{1} << (nquits - cell.Level()));
  const double i0 = cell.Row() * size;
  const double j0 = cell.Column() * size;
  const double i1 = i0 + size;
  const double j1 = j0 + size;
  if (cell.Level() == nquits) {
    if (disc.Holds(i0 + 0.5, j0 + 0.5)) codes.push_back(cell);
    return;
  }
  const double nearest_i = std::clamp(disc.ci, i0, i1);
  const double nearest_j = std::clamp(disc.cj, j0, j1);
  if (!disc.Holds(nearest_i, nearest_j)) return;
  if (disc.Holds(i0, j0) && disc.Holds(i0, j1) && disc.Holds(i1, j0) && disc.Holds(i1, j1)) {
    codes.push_back(cell);
    return;
  }
  for (int quit = 0; quit < 4; ++quit) AddDiscCells(disc, cell.Child(quit), nquits, codes);
}

Cover DiscCover(const Disc& disc, int nquits) {
  std::vector<CellCode> codes;
  AddDiscCells(disc, CellCode::Root(), nquits, codes);
  return tessary::Normalized(tessary::Grid::OfQuits(nquits), std::move(codes));
}

Cover HalfFilled(int nquits, uint64_t seed) {
  std::mt19937_64 random(seed);
  const uint32_t side = uint32_t{1} << nquits;
  std::vector<CellCode> codes;
  for (uint32_t i = 0; i < side; ++i) {
    for (uint32_t j = 0; j < side; ++j) {
      if (random() % 2 == 0) codes.push_back(CellCode::FromCell(i, j, nquits));
    }
  }
  return tessary::Normalized(tessary::Grid::OfQuits(nquits), std::move(codes));
}

Cover RandomCells(int count, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<CellCode> codes;
  for (int k = 0; k < count; ++k) {
    constexpr int kCoarsest = 12;  // sparse enough that few cells merge
    const int level =
        kCoarsest + static_cast<int>(random() % (CellCode::kMaxLevel - kCoarsest + 1));
    codes.push_back(CellCode::FromCell(static_cast<uint32_t>(random()),
                                       static_cast<uint32_t>(random()), level));
  }
  return tessary::Normalized(tessary::Grid::OfQuits(CellCode::kMaxLevel), std::move(codes));
}

struct Pair {
  std::string name;
  Cover a;
  Cover b;
};

std::vector<Pair> Pairs() {
  std::vector<Pair> pairs;
  for (int nquits : {12, 16, 20}) {
    const double side = static_cast<double>(uint64_t{1} << nquits);
    pairs.push_back({"discs_2^" + std::to_string(nquits),
                     DiscCover({side * 0.40, side * 0.40, side * 0.33}, nquits),
                     DiscCover({side * 0.55, side * 0.60, side * 0.30}, nquits)});
  }
  pairs.push_back({"half_filled_2^9", HalfFilled(9, 1), HalfFilled(9, 2)});
  pairs.push_back({"random_cells_2^30", RandomCells(200000, 3), RandomCells(200000, 4)});
  return pairs;
}

struct Operation {
  const char* name;
  SetOperation operation;
};

constexpr Operation kOperations[] = {{"union", SetOperation::kUnion},
                                     {"intersection", SetOperation::kIntersection},
                                     {"difference", SetOperation::kDifference},
                                     {"xor", SetOperation::kSymmetricDifference}};

}  // namespace

int main(int argc, char** argv) {
  double min_seconds = 0.5;
  for (int k = 1; k < argc; ++k) {
    constexpr const char* kMinSecondsFlag = "--min-seconds=";
    char* end = nullptr;
    if (std::strncmp(argv[k], kMinSecondsFlag, std::strlen(kMinSecondsFlag)) == 0) {
      min_seconds = std::strtod(argv[k] + std::strlen(kMinSecondsFlag), &end);
    }
    if (end == nullptr || *end != '\0' || !(min_seconds >= 0)) {
      std::fprintf(stderr, "usage: %s [--min-seconds=0.5]\n", argv[0]);
      return 2;
    }
  }
  std::printf(
      "# medians of runs taking together at least %.2f s; ns per input code (A + B);\n"
      "# x: time over the bare merge of the same two arrays\n",
      min_seconds);
  std::printf("%-20s %9s %9s %9s %8s", "pair", "codes_a", "codes_b", "result_u", "merge");
  for (const Operation& op : kOperations) std::printf(" %13s", op.name);
  std::printf(" %11s\n", "contains");

  bool all_correct = true;
  for (const Pair& pair : Pairs()) {
    const std::vector<CellCode>& a = pair.a.codes;
    const std::vector<CellCode>& b = pair.b.codes;
    const double inputs = static_cast<double>(a.size() + b.size());
    std::vector<CellCode> out;
    out.reserve(4 * (a.size() + b.size()));

    const double merge_seconds = MedianSeconds(
        [&] {
          out.clear();
          std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
        },
        min_seconds);
    std::printf("%-20s %9zu %9zu", pair.name.c_str(), a.size(), b.size());

    std::vector<CellCode> both = a;
    both.insert(both.end(), b.begin(), b.end());
    const Cover expected_union = tessary::Normalized(pair.a.grid, std::move(both));
    std::printf(" %9zu %8.3f", expected_union.codes.size(), merge_seconds * 1e9 / inputs);

    for (const Operation& op : kOperations) {
      const double seconds = MedianSeconds(
          [&] {
            out.clear();
            tessary::Combine(op.operation, pair.a.grid, a.begin(), a.end(), b.begin(), b.end(),
                             std::back_inserter(out));
          },
          min_seconds);
      const Cover result{pair.a.grid, out};
      const bool correct = tessary::IsNormalized(result) &&
                           (op.operation != SetOperation::kUnion || result == expected_union);
      all_correct = all_correct && correct;
      std::printf(" %6.3f %5.2fx%s", seconds * 1e9 / inputs, seconds / merge_seconds,
                  correct ? "" : "!");
    }

    constexpr int kLookups = 1 << 16;
    std::mt19937_64 random(9);
    std::vector<CellCode> probes;
    for (int k = 0; k < kLookups; ++k) {
      probes.push_back(CellCode::FromCell(static_cast<uint32_t>(random()),
                                          static_cast<uint32_t>(random()), pair.a.grid.Quits()));
    }
    int hits = 0;
    const double lookup_seconds = MedianSeconds(
        [&] {
          hits = 0;
          for (const CellCode probe : probes) hits += tessary::Contains(pair.a, probe) ? 1 : 0;
        },
        min_seconds);
    std::printf(" %8.1f ns\n", lookup_seconds * 1e9 / kLookups);
    std::fflush(stdout);
  }
  if (!all_correct) std::printf("FAIL: a result marked ! is wrong\n");
  return all_correct ? 0 : 1;
}
