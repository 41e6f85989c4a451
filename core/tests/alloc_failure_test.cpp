// Region builds under injected allocation failures: for every k from the
// first allocation a build makes to the last (the edge buffer, the block
// streams' vectors, the nodes), the build in which the k-th allocation fails
// must end as aborted, report no nodes, and leave nothing allocated once the
// region is destroyed.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "counting_allocator.h"
#include "tessary/demo_outline.h"
#include "tessary/qcreg.h"

namespace tessary {
namespace {

int16_t NeverAbort(int16_t) { return 0; }

struct FailureCase {
  const char* name;
  std::vector<Point> points;
  int32_t ndiv;
  int32_t finished_nodes;  // NumQC of the build without failures
};

// The demo outline builds from block streams; the second outline's rows leave
// its grid of 4 and wrap, so it builds cell by cell with one node per cell.
const std::vector<FailureCase>& Cases() {
  static const std::vector<FailureCase> cases = {
      {"demo outline", {demo_outline, demo_outline + demo_outline_length}, demo_outline_ndiv, 482},
      {"wrapping square", {{-3, 0}, {-3, 6}, {6, 6}, {6, 0}}, 4, 4},
  };
  return cases;
}

struct BuildResult {
  int64_t allocations;  // made by the constructor
  bool failure_fired;
  int16_t aborted;
  int32_t num_qc;
  int64_t leaked;  // allocations still live after the region was destroyed
};

// Builds the outline with the k-th allocation failing (k = 0: none).
BuildResult Build(const FailureCase& c, int64_t k) {
  std::vector<Point> points = c.points;
  PointListHeader header{static_cast<int16_t>(points.size()), c.ndiv, points.data()};
  std::optional<Region> reg;
  const int64_t live_before = counting_allocator::Live();
  const int64_t allocations_before = counting_allocator::Allocations();
  counting_allocator::FailAllocation(k);
  reg.emplace(header);
  BuildResult result{counting_allocator::Allocations() - allocations_before,
                     counting_allocator::FailureFired(), reg->aborted, reg->NumQC(), 0};
  counting_allocator::FailAllocation(0);
  reg.reset();
  result.leaked = counting_allocator::Live() - live_before;
  return result;
}

TEST(RegionAllocationFailure, EveryFailedAllocationEndsTheBuildAsAborted) {
  SetRegionYieldFunc(NeverAbort);
  for (const FailureCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const BuildResult clean = Build(c, 0);
    const int64_t total = clean.allocations;
    ASSERT_EQ(clean.aborted, 0);
    ASSERT_EQ(clean.num_qc, c.finished_nodes);
    ASSERT_EQ(clean.leaked, 0);
    // At least the edge buffer and one allocation per node of the result.
    ASSERT_GT(total, c.finished_nodes);

    for (int64_t k = 1; k <= total; ++k) {
      const BuildResult failed = Build(c, k);
      ASSERT_TRUE(failed.failure_fired) << "allocation " << k << " of " << total;
      ASSERT_EQ(failed.aborted, 1) << "allocation " << k << " of " << total;
      ASSERT_EQ(failed.num_qc, 0) << "allocation " << k << " of " << total;
      ASSERT_EQ(failed.leaked, 0) << "allocation " << k << " of " << total;
    }
    // One past the last allocation never comes: the build finishes.
    const BuildResult past = Build(c, total + 1);
    EXPECT_FALSE(past.failure_fired);
    EXPECT_EQ(past.aborted, 0);
    EXPECT_EQ(past.num_qc, c.finished_nodes);
  }
  SetRegionYieldFunc(DefaultRegionYieldFunc);
}

// Where allocations go, so that the compiler cannot leave them out.
int* volatile sink[3];

// The allocator itself: a failure fires once, at the chosen allocation, in
// the throwing and the nothrow forms, and live allocations are counted.
TEST(CountingAllocator, FailsTheChosenAllocationOnceAndCountsLiveOnes) {
  const int64_t live = counting_allocator::Live();
  counting_allocator::FailAllocation(2);
  sink[0] = new (std::nothrow) int(1);
  sink[1] = new (std::nothrow) int(2);
  sink[2] = new int[4];
  const bool fired = counting_allocator::FailureFired();
  const int64_t live_with_two = counting_allocator::Live();
  delete sink[0];
  delete[] sink[2];
  const int64_t live_after = counting_allocator::Live();
  EXPECT_NE(sink[0], nullptr);
  EXPECT_EQ(sink[1], nullptr);
  EXPECT_NE(sink[2], nullptr);
  EXPECT_TRUE(fired);
  EXPECT_EQ(live_with_two, live + 2);
  EXPECT_EQ(live_after, live);

  counting_allocator::FailAllocation(1);
  bool threw = false;
  try {
    sink[0] = new int(5);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  counting_allocator::FailAllocation(0);
  EXPECT_TRUE(threw);
}

// Bytes: a block counts its usable size while it lives, and the peak since
// StartPeak keeps it after the block is freed.
TEST(CountingAllocator, CountsLiveAndPeakBytes) {
  constexpr std::size_t kBlockBytes = 1000;
  const std::size_t baseline = counting_allocator::StartPeak();
  EXPECT_EQ(baseline, counting_allocator::LiveBytes());
  char* volatile block = new char[kBlockBytes];
  const std::size_t live_with_block = counting_allocator::LiveBytes();
  delete[] block;
  EXPECT_GE(live_with_block, baseline + kBlockBytes);
  EXPECT_EQ(counting_allocator::LiveBytes(), baseline);
  EXPECT_EQ(counting_allocator::PeakBytes(), live_with_block);
}

}  // namespace
}  // namespace tessary
