// Region builds under injected allocation failures: the k-th nothrow
// allocation of a build returns null, and the build must end as aborted,
// holding only what its destructor frees.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "demo_outline.h"
#include "qcreg.h"

namespace {

int64_t allocations_until_failure = -1;  // negative: never fail
int64_t nothrow_allocations = 0;

void* CountedNothrowNew(std::size_t size, void* (*allocate)(std::size_t)) {
  ++nothrow_allocations;
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) return nullptr;
  return allocate(size);
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedNothrowNew(size, [](std::size_t n) { return ::operator new(n); });
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedNothrowNew(size, [](std::size_t n) { return ::operator new[](n); });
}

namespace {

int16_t NeverAbort(int16_t) { return 0; }

struct DemoBuild {
  std::vector<Point> points{demo_outline, demo_outline + demo_outline_length};
  PointListHeader header{demo_outline_length, demo_outline_ndiv, points.data()};
};

TEST(RegionAllocationFailure, EveryFailedAllocationEndsTheBuildAsAborted) {
  SetRegionYieldFunc(NeverAbort);
  DemoBuild demo;
  nothrow_allocations = 0;
  { Region reg(demo.header); }
  const int64_t total = nothrow_allocations;
  ASSERT_GT(total, 482);
  // The edge buffer, the first nodes, and then a spread of later ones.
  std::vector<int64_t> failing{1, 2, 3, 4, 5, total / 3, total / 2, total - 1, total};
  for (int64_t k : failing) {
    SCOPED_TRACE(k);
    allocations_until_failure = k;
    Region reg(demo.header);
    allocations_until_failure = -1;
    EXPECT_EQ(reg.aborted, 1);
    EXPECT_EQ(reg.NumQC(), 0);
  }
  SetRegionYieldFunc(DefaultRegionYieldFunc);
}

}  // namespace
