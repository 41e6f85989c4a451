// Thousands of region builds of random outlines, some aborted by the hook at
// a random row and some by a failed allocation: every build must free all it
// allocated once the region is destroyed. The count of live allocations
// checks this in any build; under LeakSanitizer the sanitizer run checks it
// too.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "counting_allocator.h"
#include "tessary/qcreg.h"

namespace tessary {
namespace {

int64_t hook_calls = 0;
int64_t abort_at_call = 0;  // 0: never

int16_t AbortingHook(int16_t) { return ++hook_calls == abort_at_call ? 1 : 0; }

// Random outlines of three kinds: inside the grid limits (built from block
// streams), with columns far outside the grid, and with rows that leave a
// small grid and wrap (built cell by cell where they wrap onto rows scanned
// before).
std::vector<Point> RandomOutline(std::mt19937& rng, int32_t& ndiv) {
  const int kind = static_cast<int>(rng() % 3);
  ndiv = 1 + static_cast<int32_t>(rng() % (kind == 2 ? 16 : 128));
  std::vector<Point> points(rng() % 24);
  for (Point& p : points) {
    switch (kind) {
      case 0:
        p = {static_cast<int32_t>(rng() % ndiv), static_cast<int32_t>(rng() % (ndiv + 1))};
        break;
      case 1:
        p = {static_cast<int32_t>(rng() % ndiv), static_cast<int32_t>(rng())};
        break;
      default:
        p = {static_cast<int32_t>(rng() % 48) - 16, static_cast<int32_t>(rng() % 64) - 24};
        break;
    }
  }
  return points;
}

TEST(RegionLeaks, RandomBuildsAndAbortsFreeEverything) {
  SetRegionYieldFunc(AbortingHook);
  std::mt19937 rng(20240607);
  int aborted_by_hook = 0, aborted_by_allocation = 0, finished = 0;
  for (int n = 0; n < 4000; ++n) {
    int32_t ndiv = 1;
    std::vector<Point> points = RandomOutline(rng, ndiv);
    int64_t rows = 0;
    if (!points.empty()) {
      const auto [lo, hi] = std::minmax_element(
          points.begin(), points.end(), [](const Point& a, const Point& b) { return a.i < b.i; });
      rows = int64_t{hi->i} - lo->i;
    }
    hook_calls = 0;
    abort_at_call = rng() % 2 == 0 ? 0 : 1 + static_cast<int64_t>(rng() % (rows + 1));
    const int64_t fail_at = rng() % 4 == 0 ? 1 + static_cast<int64_t>(rng() % 400) : 0;
    PointListHeader header{static_cast<int16_t>(points.size()), ndiv, points.data()};

    std::optional<Region> reg;
    const int64_t live_before = counting_allocator::Live();
    counting_allocator::FailAllocation(fail_at);
    reg.emplace(header);
    const bool failed = counting_allocator::FailureFired();
    counting_allocator::FailAllocation(0);
    const bool hook_aborted = abort_at_call != 0 && hook_calls == abort_at_call;
    const int16_t aborted = reg->aborted;
    const int32_t num_qc = reg->NumQC();
    reg.reset();
    const int64_t leaked = counting_allocator::Live() - live_before;

    ASSERT_EQ(leaked, 0) << "build " << n;
    ASSERT_EQ(aborted, (hook_aborted || failed) ? 1 : 0) << "build " << n;
    if (aborted) {
      ASSERT_EQ(num_qc, 0) << "build " << n;
    }
    if (failed) {
      ++aborted_by_allocation;
    } else if (hook_aborted) {
      ++aborted_by_hook;
    } else {
      ++finished;
    }
  }
  // The mix really covers all three endings.
  EXPECT_GT(aborted_by_hook, 500);
  EXPECT_GT(aborted_by_allocation, 100);
  EXPECT_GT(finished, 500);
  SetRegionYieldFunc(DefaultRegionYieldFunc);
}

}  // namespace
}  // namespace tessary
