// Covers ended by exceptions: from the sink, the output iterator, the
// progress callback, a failed allocation on the calling thread or on a
// worker, and a worker thread that cannot be started. Each must reach the
// caller as it was thrown, after the sink's Finish(false), once, with the
// codes delivered a prefix of the cover, on one thread and on several, in
// every mode.
//
// The program replaces the global operator new so that the n-th allocation
// of the calling thread, or of the other threads together, can be made to
// fail while the others go on.
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "recording_sink.h"
#include "shapes.h"
#include "tessary/cover.h"

namespace tessary {
namespace {

// --- Allocations that fail on one side -------------------------------------

enum class Side { kCaller, kWorkers };

struct AllocationWatch {
  std::atomic<bool> armed{false};
  std::thread::id caller;  // set while not armed
  std::atomic<int64_t> counts[2] = {0, 0};
  std::atomic<int64_t> fail_at[2] = {0, 0};  // 0: none
  std::atomic<bool> fired{false};
};

AllocationWatch watch;

int SideOf(std::thread::id thread) {
  return static_cast<int>(thread == watch.caller ? Side::kCaller : Side::kWorkers);
}

// Counts the allocations of each side from now on, and makes the n-th one
// of `side` fail (n = 0: none).
void Arm(Side side, int64_t n) {
  watch.caller = std::this_thread::get_id();
  for (std::atomic<int64_t>& count : watch.counts) count = 0;
  for (std::atomic<int64_t>& at : watch.fail_at) at = 0;
  watch.fail_at[static_cast<int>(side)] = n;
  watch.fired = false;
  watch.armed.store(true, std::memory_order_release);
}

void Disarm() { watch.armed.store(false, std::memory_order_release); }

int64_t Allocations(Side side) { return watch.counts[static_cast<int>(side)]; }

// Out of line, so that the compiler does not see free() applied to memory
// from operator new once the replaced operator delete is inlined.
[[gnu::noinline]] void Free(void* p) { std::free(p); }

}  // namespace
}  // namespace tessary

void* operator new(std::size_t size) {
  using tessary::watch;
  if (watch.armed.load(std::memory_order_acquire)) {
    const int side = tessary::SideOf(std::this_thread::get_id());
    if (watch.counts[side].fetch_add(1) + 1 == watch.fail_at[side]) {
      watch.fired = true;
      throw std::bad_alloc();
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { tessary::Free(p); }
void operator delete(void* p, std::size_t) noexcept { tessary::Free(p); }

namespace tessary {
namespace {

// --- Shapes, sinks and throwers ---------------------------------------------

// A star of 200 spikes on a grid of 2^12: large enough for threads (16 x 16
// jobs) and several hundred thousand codes in every mode.
constexpr int64_t kNdiv = 4096;

const std::vector<Outline>& Star() {
  static const std::vector<Outline> outlines = [] {
    std::vector<Vertex> ring;
    for (const Point& p : shapes::Star(kNdiv, 200)) ring.push_back({p.i, p.j});
    std::vector<Outline> result(1);
    result[0].AddRing(ring);
    return result;
  }();
  return outlines;
}

// The whole cover of the star in each mode, built once on one thread.
const std::vector<CellCode>& WholeCover(ContainmentMode mode) {
  static std::map<ContainmentMode, Cover> covers;
  Cover& cover = covers[mode];
  if (cover.codes.empty()) {
    CoverOptions options;
    options.grid = Grid(kNdiv);
    options.threads = 1;
    options.mode = mode;
    EXPECT_EQ(MakeCover(Star(), options, cover).status, CoverStatus::kComplete);
  }
  return cover.codes;
}

using test_sinks::RecordingSink;
using test_sinks::TestError;

// Writes codes into a vector and throws instead of writing the code at
// `limit`.
class ThrowingInserter {
 public:
  using difference_type = std::ptrdiff_t;

  ThrowingInserter(std::vector<CellCode>& codes, size_t limit) : codes_(&codes), limit_(limit) {}
  ThrowingInserter& operator*() { return *this; }
  ThrowingInserter& operator=(CellCode code) {
    if (codes_->size() == limit_) throw TestError("iterator");
    codes_->push_back(code);
    return *this;
  }
  ThrowingInserter& operator++() { return *this; }
  ThrowingInserter operator++(int) { return *this; }

 private:
  std::vector<CellCode>* codes_;
  size_t limit_;
};

// The message of the TestError that `build` throws; what else happened when
// it throws none.
template <typename Build>
std::string ThrownBy(Build build) {
  try {
    build();
  } catch (const TestError& error) {
    return error.what();
  } catch (const std::exception& error) {
    return std::string("another exception: ") + error.what();
  }
  return "no exception";
}

bool IsPrefixOf(const std::vector<CellCode>& part, const std::vector<CellCode>& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

CoverOptions Options(int threads, ContainmentMode mode) {
  CoverOptions options;
  options.grid = Grid(kNdiv);
  options.threads = threads;
  options.mode = mode;
  return options;
}

const char* ModeName(ContainmentMode mode) {
  switch (mode) {
    case ContainmentMode::kScan:
      return "Scan";
    case ContainmentMode::kCentre:
      return "Centre";
    case ContainmentMode::kOverlap:
      return "Overlap";
    case ContainmentMode::kInside:
      return "Inside";
    case ContainmentMode::kBoundary:
      return "Boundary";
  }
  return "";
}

const auto kModes =
    testing::Values(ContainmentMode::kScan, ContainmentMode::kCentre, ContainmentMode::kOverlap,
                    ContainmentMode::kInside, ContainmentMode::kBoundary);

// --- What throws, threads, mode -------------------------------------------

enum class Thrower { kSink, kIterator, kProgress };

// The sink throws at this batch, the iterator at the code one kThrowAt-th
// of the way into the cover, the progress callback at this call.
constexpr int kThrowAt = 4;

using ThrowCase = std::tuple<Thrower, int, ContainmentMode>;

class CoverThrows : public testing::TestWithParam<ThrowCase> {};

TEST_P(CoverThrows, ReachesTheCallerAfterFinishWithAPrefix) {
  const auto [thrower, threads, mode] = GetParam();
  const std::vector<CellCode>& whole = WholeCover(mode);
  CoverOptions options = Options(threads, mode);
  RecordingSink sink(thrower == Thrower::kSink ? kThrowAt : 0);
  int calls = 0;
  std::vector<CellCode> written;
  std::string thrown;
  switch (thrower) {
    case Thrower::kSink:
      thrown = ThrownBy([&] { StreamCover(Star(), options, sink); });
      EXPECT_EQ(sink.puts, kThrowAt);  // none after the one that threw
      break;
    case Thrower::kIterator:
      thrown = ThrownBy([&] {
        StreamCover(Star(), options, ThrowingInserter(written, whole.size() / kThrowAt));
      });
      EXPECT_EQ(thrown, "iterator");
      EXPECT_EQ(written.size(), whole.size() / kThrowAt);
      EXPECT_TRUE(IsPrefixOf(written, whole));
      return;  // the iterator's own sink has nothing to finish
    case Thrower::kProgress:
      options.progress = [&calls](double) {
        if (++calls == kThrowAt) throw TestError("progress");
        return true;
      };
      thrown = ThrownBy([&] { StreamCover(Star(), options, sink); });
      EXPECT_EQ(calls, kThrowAt);
      break;
  }
  EXPECT_EQ(thrown, thrower == Thrower::kSink ? "sink" : "progress");
  EXPECT_EQ(sink.finishes, 1);
  EXPECT_FALSE(sink.complete);
  EXPECT_LT(sink.codes_.size(), whole.size());
  EXPECT_TRUE(IsPrefixOf(sink.codes_, whole));
}

std::string ThrowCaseName(const testing::TestParamInfo<ThrowCase>& info) {
  const auto [thrower, threads, mode] = info.param;
  const char* names[] = {"Sink", "Iterator", "Progress"};
  return names[static_cast<int>(thrower)] + ("Threads" + std::to_string(threads)) + ModeName(mode);
}

INSTANTIATE_TEST_SUITE_P(Everywhere, CoverThrows,
                         testing::Combine(testing::Values(Thrower::kSink, Thrower::kIterator,
                                                          Thrower::kProgress),
                                          testing::Values(1, 2, 8), kModes),
                         ThrowCaseName);

// The first error wins over one from Finish(false); an error from
// Finish(true) goes on without a second Finish.
TEST(CoverFinishThrows, AfterAnErrorTheFirstErrorWinsAndFinishIsCalledOnce) {
  for (const int threads : {1, 8}) {
    for (const ContainmentMode mode : {ContainmentMode::kScan, ContainmentMode::kOverlap}) {
      SCOPED_TRACE(std::string(ModeName(mode)) + " threads " + std::to_string(threads));
      const CoverOptions options = Options(threads, mode);
      RecordingSink failing(kThrowAt, true);
      EXPECT_EQ(ThrownBy([&] { StreamCover(Star(), options, failing); }), "sink");
      EXPECT_EQ(failing.finishes, 1);
      EXPECT_FALSE(failing.complete);

      RecordingSink finishing(0, true);
      EXPECT_EQ(ThrownBy([&] { StreamCover(Star(), options, finishing); }), "finish");
      EXPECT_EQ(finishing.finishes, 1);
      EXPECT_TRUE(finishing.complete);
      EXPECT_EQ(finishing.codes_, WholeCover(mode));
    }
  }
}

TEST(CoverMakeThrows, LeavesNoCodes) {
  for (const int threads : {1, 8}) {
    for (const ContainmentMode mode : {ContainmentMode::kScan, ContainmentMode::kInside}) {
      SCOPED_TRACE(std::string(ModeName(mode)) + " threads " + std::to_string(threads));
      CoverOptions options = Options(threads, mode);
      options.progress = [](double fraction) {
        if (fraction > 0.5) throw TestError("progress");
        return true;
      };
      Cover cover{Grid(kNdiv), {CellCode::Root()}};
      EXPECT_EQ(ThrownBy([&] { MakeCover(Star(), options, cover); }), "progress");
      EXPECT_TRUE(cover.codes.empty());
    }
  }
}

// --- Failed allocations -----------------------------------------------------

struct AllocationCase {
  Side side;
  int threads;
  ContainmentMode mode;
};

// A build with the n-th allocation of one side failing: bad_alloc must
// reach the caller after Finish(false), with a prefix delivered.
void ExpectAllocationFailureReachesTheCaller(const AllocationCase& c, int64_t n) {
  SCOPED_TRACE("allocation " + std::to_string(n));
  const CoverOptions options = Options(c.threads, c.mode);
  RecordingSink sink;
  bool bad_alloc = false;
  Arm(c.side, n);
  try {
    StreamCover(Star(), options, sink);
  } catch (const std::bad_alloc&) {
    bad_alloc = true;
  }
  Disarm();
  ASSERT_TRUE(watch.fired);
  EXPECT_TRUE(bad_alloc);
  EXPECT_EQ(sink.finishes, 1);
  EXPECT_FALSE(sink.complete);
  EXPECT_TRUE(IsPrefixOf(sink.codes_, WholeCover(c.mode)));
}

class CoverAllocationFails : public testing::TestWithParam<AllocationCase> {};

TEST_P(CoverAllocationFails, ReachesTheCallerAsBadAlloc) {
  const AllocationCase& c = GetParam();
  const std::vector<CellCode>& whole = WholeCover(c.mode);
  // A build without failures, to count the side's allocations.
  RecordingSink clean;
  Arm(c.side, 0);
  StreamCover(Star(), Options(c.threads, c.mode), clean);
  Disarm();
  ASSERT_EQ(clean.codes_, whole);
  const int64_t total = Allocations(c.side);
  ASSERT_GT(total, 1);
  // The first, and one half way; the count of the last varies a little
  // with the pace of the threads.
  for (const int64_t n : {int64_t{1}, total / 2}) ExpectAllocationFailureReachesTheCaller(c, n);
}

std::string AllocationCaseName(const testing::TestParamInfo<AllocationCase>& info) {
  return std::string(info.param.side == Side::kWorkers ? "Workers" : "Caller") + "Threads" +
         std::to_string(info.param.threads) + ModeName(info.param.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, CoverAllocationFails,
    testing::Values(AllocationCase{Side::kWorkers, 2, ContainmentMode::kScan},
                    AllocationCase{Side::kWorkers, 8, ContainmentMode::kScan},
                    AllocationCase{Side::kCaller, 1, ContainmentMode::kScan},
                    AllocationCase{Side::kCaller, 8, ContainmentMode::kScan},
                    AllocationCase{Side::kWorkers, 2, ContainmentMode::kCentre},
                    AllocationCase{Side::kWorkers, 8, ContainmentMode::kInside},
                    AllocationCase{Side::kCaller, 8, ContainmentMode::kOverlap},
                    AllocationCase{Side::kCaller, 1, ContainmentMode::kCentre},
                    AllocationCase{Side::kCaller, 1, ContainmentMode::kOverlap}),
    AllocationCaseName);

// --- Worker threads that cannot be started --------------------------------

// Outcomes of the child process, as its exit status.
enum ChildOutcome {
  kThrewSystemError = 0,  // after Finish(false), once
  kThrewOtherwise = 1,
  kFinishedWrongly = 2,
  kBuiltWithoutError = 3,
  kNoLimit = 4,  // the limit on threads could not be set
};

// Allows this process `tasks` tasks (itself and its threads) in all. Root,
// whom the limit does not bind, first becomes a user of its own, which has
// no other processes; any other user may have, so none may start.
bool LimitTasks(rlim_t tasks) {
  constexpr uid_t kUnusedIds = 3'000'000'000u;
  if (geteuid() == 0) {
    const uid_t id = kUnusedIds + static_cast<uid_t>(getpid());
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return false;
  } else {
    tasks = 0;
  }
  const rlimit limit{tasks, tasks};
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// In the child: an eight-thread build that can start at most three workers.
[[noreturn]] void BuildWithFewTasks(ContainmentMode mode) {
  if (!LimitTasks(4)) _exit(kNoLimit);
  RecordingSink sink;
  try {
    StreamCover(Star(), Options(8, mode), sink);
  } catch (const std::system_error&) {
    _exit(sink.finishes == 1 && !sink.complete ? kThrewSystemError : kFinishedWrongly);
  } catch (...) {
    _exit(kThrewOtherwise);
  }
  _exit(kBuiltWithoutError);
}

TEST(CoverThreadStart, FailureReachesTheCallerAsSystemError) {
  Star();  // made before the fork
  for (const ContainmentMode mode : {ContainmentMode::kScan, ContainmentMode::kOverlap}) {
    SCOPED_TRACE(ModeName(mode));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) BuildWithFewTasks(mode);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kNoLimit) GTEST_SKIP() << "no limit on threads can be set here";
    EXPECT_EQ(WEXITSTATUS(status), kThrewSystemError);
  }
}

// In the child, allowed no thread besides itself: the whole largest grid in
// every mode, asked for eight threads and for the default: four codes (none
// on the boundary), no work to share.
[[noreturn]] void BuildWholeGridAlone() {
  if (!LimitTasks(1)) _exit(kNoLimit);
  const int64_t n = kMaxDivisions;
  for (const ContainmentMode mode :
       {ContainmentMode::kScan, ContainmentMode::kCentre, ContainmentMode::kOverlap,
        ContainmentMode::kInside, ContainmentMode::kBoundary}) {
    // The scan samples each cell at its first corner, the others whole.
    const int64_t top = mode == ContainmentMode::kScan ? -1 : 0;
    const Vertex square[] = {{top, 0}, {top, n}, {top + n, n}, {top + n, 0}};
    std::vector<Outline> outlines(1);
    outlines[0].AddRing(square);
    for (const int threads : {8, 0}) {
      CoverOptions options;
      options.grid = Grid(n);
      options.mode = mode;
      options.threads = threads;
      Cover cover;
      try {
        MakeCover(outlines, options, cover);
      } catch (...) {
        _exit(kThrewOtherwise);
      }
      // No edge crosses a cell: kBoundary has none.
      const size_t codes = mode == ContainmentMode::kBoundary ? 0 : 4;
      if (cover.codes.size() != codes) _exit(kFinishedWrongly);
    }
  }
  _exit(kBuiltWithoutError);
}

TEST(CoverThreadStart, WholeGridStartsNoThread) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) BuildWholeGridAlone();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kNoLimit) GTEST_SKIP() << "no limit on threads can be set here";
  EXPECT_EQ(WEXITSTATUS(status), kBuiltWithoutError);
}

// The default threads: one for each 2^20 rows that the edges cross, so
// that a build of fewer than 2^21 starts none. In the child, allowed no
// thread besides itself: `rings` rectangles of two columns, each of
// kRectangleRows rows (two edges crossing them), on a grid of 2^20.
constexpr int64_t kRectangleRows = 700'000;

[[noreturn]] void BuildRectanglesAlone(int rings, ContainmentMode mode) {
  Outline outline;
  for (int r = 0; r < rings; ++r) {
    const int64_t left = 16 * r;
    const Vertex ring[] = {
        {0, left}, {0, left + 2}, {kRectangleRows, left + 2}, {kRectangleRows, left}};
    outline.AddRing(ring);
  }
  if (!LimitTasks(1)) _exit(kNoLimit);
  CoverOptions options;
  options.grid = Grid(int64_t{1} << 20);
  options.mode = mode;
  RecordingSink sink;
  try {
    StreamCover({&outline, 1}, options, sink);
  } catch (const std::system_error&) {
    _exit(sink.finishes == 1 && !sink.complete ? kThrewSystemError : kFinishedWrongly);
  } catch (...) {
    _exit(kThrewOtherwise);
  }
  _exit(sink.complete ? kBuiltWithoutError : kFinishedWrongly);
}

TEST(CoverThreadStart, DefaultThreadsFollowTheRowsTheEdgesCross) {
  struct Case {
    int rings;  // 1: 1.4 million edge rows; 2: 2.8 million
    bool threaded;
  };
  const bool machine_has_threads = std::thread::hardware_concurrency() > 1;
  for (const Case c : {Case{1, false}, Case{2, machine_has_threads}}) {
    for (const ContainmentMode mode : {ContainmentMode::kScan, ContainmentMode::kOverlap}) {
      SCOPED_TRACE(std::to_string(c.rings) + " rings, " + ModeName(mode));
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) BuildRectanglesAlone(c.rings, mode);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
      if (WEXITSTATUS(status) == kNoLimit) GTEST_SKIP() << "no limit on threads can be set here";
      EXPECT_EQ(WEXITSTATUS(status), c.threaded ? kThrewSystemError : kBuiltWithoutError);
    }
  }
}

}  // namespace
}  // namespace tessary
