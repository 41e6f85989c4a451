// Covers: the quadtree cells of outlines of any size, on grids of up to
// 2^30 divisions per side, streamed in ascending order or gathered into one
// sorted array of CellCodes.
//
//   tessary::Outline square;
//   const tessary::Vertex ring[] = {{1, 1}, {1, 5}, {5, 5}, {5, 1}};
//   square.AddRing(ring);
//   tessary::CoverOptions options;
//   options.grid = tessary::Grid(8);
//   tessary::Cover cover;
//   tessary::MakeCover({&square, 1}, options, cover);  // throws CoverError
//   for (tessary::CellCode code : cover.codes) std::puts(code.ToString().c_str());
//
// This is the library's own interface beside the Region class: it takes
// many rings and long rings, clips to the grid instead of wrapping round,
// and never builds a linked list.
//
// Real coordinates. Outlines may hold positions of the data's own plane
// (doubles: longitudes and latitudes, metres), with CoverOptions::extent
// telling which rectangle the grid divides:
//
//   const tessary::Position islet[] = {{7.1, 43.2}, {7.7, 43.2}, {7.7, 43.8}};
//   tessary::Outline land;
//   land.AddRing(islet);
//   options.grid = tessary::Grid(4096);
//   options.extent = tessary::Extent{-180, 90, 180, -90};  // north at row 0
//   options.mode = tessary::ContainmentMode::kOverlap;
//   tessary::MakeCover({&land, 1}, options, cover);
//
// Each double is taken as the exact rational it is, and so is every grid
// line; every mode decides every cell exactly, with no rounding of vertices
// (a floating-point filter answers where it can prove its answer, exact
// arithmetic where it cannot). Integer outlines without an extent are the
// special case of the grid's own extent and keep their cells bit for bit.
//
// Cells. The cell at row i, column j belongs to an outline by the rule of
// the Region build: the outline's non-horizontal edges are scanned row by
// row (an edge is read at the row lines i with its least row < i <= its
// greatest), each edge's column at a row is its exact position rounded up, the
// crossings of a row are sorted and paired first with second, third with
// fourth and so on, and a pair (l, r) gives the cells l .. r - 1, or l - 1
// and l when l == r. Within one Outline all rings are scanned together
// (even-odd); several Outlines combine by union. Only the grid's own cells
// (rows and columns 0 .. divisions - 1, grid.h) are kept; vertices may lie
// outside.
//
// Codes. The unit cells have grid.Quits() quits. A cover is the set of
// largest quadtree cells of at least one quit (of zero quits only on the
// grid of one division) all of whose unit cells belong, in ascending
// CellCode order: exactly the list that a finished Region build of the same
// single ring gives, where that build stays inside the grid, and the normal
// form of cover_algebra.h.
//
// Errors (cover_error.h). Bad input throws a CoverError before any code is
// delivered; a cancel is the report's status.
#ifndef TESSARY_CORE_COVER_H_
#define TESSARY_CORE_COVER_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover_error.h"
#include "tessary/grid.h"

namespace tessary {

// A grid point: row i, column j. Coordinates must lie in the 32-bit signed
// range; they are 64-bit so that a caller's wider values can be refused
// rather than cut.
struct Vertex {
  int64_t i;
  int64_t j;

  friend bool operator==(const Vertex&, const Vertex&) = default;
};

// A position in the data's own plane, as binary64 doubles: x across the
// columns, y along the rows. Each double is taken as the exact rational it
// is; nothing is rounded. Both must be finite.
struct Position {
  double x;
  double y;

  // The same point: -0.0 equals 0.0.
  friend bool operator==(const Position&, const Position&) = default;
};

// The rectangle of the data's plane that the grid divides: (x0, y0) is the
// corner at column 0, row 0 and (x1, y1) the one at column N, row N, where N
// is the grid's divisions. Column line k lies at x0 + k (x1 - x0) / N and row
// line k at y0 + k (y1 - y0) / N, exactly. x1 may be below x0 and y1 below
// y0 (north at row 0, say); all four must be finite, x1 != x0 and y1 != y0.
struct Extent {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

// One outline: any number of rings, each closed by the edge from its last
// vertex back to its first, combined by the even-odd rule (the same cells as
// the rings joined into one ring by horizontal bridges). Rings of fewer than
// three vertices, or whose vertices all lie on one line (no area), contribute
// nothing.
//
// A ring is given either as grid points (Vertex) or as positions of the
// data's plane (Position). An outline holds one kind: once a ring of
// positions is added, the outline keeps all its rings as positions (a vertex
// (i, j) becomes the position x = j, y = i, exactly), and later rings of
// vertices are kept that way too.
class Outline {
 public:
  // Appends a ring. O(vertices).
  void AddRing(std::span<const Vertex> ring);
  void AddRing(std::span<const Position> ring);

  uint64_t RingCount() const { return ring_ends_.size(); }
  uint64_t VertexCount() const { return HoldsPositions() ? positions_.size() : vertices_.size(); }
  // Whether the rings are kept as positions.
  bool HoldsPositions() const { return !positions_.empty(); }

  // The vertices of ring r of an outline of grid points. Throws
  // std::out_of_range unless r < RingCount(), std::logic_error for an
  // outline that holds positions.
  std::span<const Vertex> Ring(uint64_t r) const;
  // The positions of ring r of an outline that holds positions; the same
  // errors the other way round.
  std::span<const Position> PositionRing(uint64_t r) const;

 private:
  std::vector<Vertex> vertices_;
  std::vector<Position> positions_;
  std::vector<uint64_t> ring_ends_;  // one past each ring's last vertex
};

// Called on the building thread with the fraction of the grid's area done,
// in the order the codes go out (0 .. 1], never decreasing: each time a new
// whole percent is reached (at most 100 times a build), and besides, with
// the fraction unchanged, after every 2^20 steps of work within one percent
// (some milliseconds; a step is one edge looked at for a block or carried
// across one row of a tile), so that a build whose work lies in a small part
// of a large grid still hears from it. Returning false cancels the build;
// after that the callback is not called again.
using CoverProgress = std::function<bool(double fraction_done)>;

// Which cells belong, besides the scan's rule above. The unit cell (i, j) is
// the closed square from (i, j) to (i + 1, j + 1) in grid units (its image
// under the extent in the data's plane); the region is the set that the rule
// of the head gives (even-odd within an outline, union across outlines). Each
// of the other modes is exact for every outline, of grid points or of
// positions: edges along cell borders or through cell corners, vertices
// inside cells, spikes and spurs of no width (which cover nothing) included.
//  - kScan: the rule of the head. It samples each cell at the point (i, j),
//    not at its centre (the square from (0, 0) to (4, 4) gives rows 1 to 4,
//    columns 0 to 3), so it is not a subset of kOverlap.
//  - kCentre: the cells whose centre (i + 1/2, j + 1/2) lies in the region.
//    A centre that lies exactly on an edge goes with the side of larger
//    columns: along each row the region's spans are half-open, [left,
//    right), as in common rasterizers; one on a horizontal edge (which only
//    positions can put there) goes with the side of larger rows.
//  - kOverlap: the cells whose square shares a positive area with the
//    region (touching along an edge or at a corner does not count): a cover
//    that contains the region.
//  - kInside: the cells whose square lies wholly in the region (up to an area
//    of zero): a cover that the region contains.
//  - kBoundary: the cells of kOverlap that are not in kInside: those that an
//    edge of the region crosses. It streams like the other exact modes, in
//    one pass that judges each cell that edges meet by both rules; neither
//    cover is held.
// kInside is a subset of kCentre, and kCentre of kOverlap. Every mode, on
// grid points and on positions, takes threads as CoverOptions::threads says;
// the cost of the exact modes
// follows the cells that the edges cross times the levels of the grid, plus
// the codes; on positions each test costs a few times more, and a cell whose
// answer hangs on a grid line within rounding of a vertex or crossing takes
// the exact path (microseconds).
enum class ContainmentMode { kScan, kCentre, kOverlap, kInside, kBoundary };

struct CoverOptions {
  Grid grid;  // valid: 1 .. kMaxDivisions divisions
  // 0: one for each 2^20 rows of the grid that the outlines' edges cross
  // (an edge counted for each row it crosses), at most 8 and at most the
  // machine's threads: a build whose edges cross fewer than 2^21 rows starts
  // no thread; 1: the calling thread only; n: up to
  // n workers (with the calling thread passing their codes on, and one more
  // thread planning their blocks). A build starts no thread on a grid of 2^8
  // divisions or fewer or where the whole grid is decided at once (the
  // whole grid, say), and no more workers than there are blocks to look
  // into (of 256 cells a side or more). Negative: refused.
  int threads = 0;
  CoverProgress progress;  // may be empty
  ContainmentMode mode = ContainmentMode::kScan;
  // The data rectangle that the grid divides. Without one, coordinates are
  // grid units: the extent is the grid itself, (0, 0) to (N, N), so that a
  // position (x, y) is column x, row y and a Vertex (i, j) keeps its meaning.
  // With one, every outline's coordinates (vertices and positions alike) are
  // the data's.
  std::optional<Extent> extent;
};

// Where a streamed cover goes. Put receives the codes in ascending order, in
// batches of a few thousand (never empty), while the build runs; Finish is
// called once at the end, with complete false after a cancelled or refused
// build or one ended by an exception.
class CoverSink {
 public:
  virtual ~CoverSink() = default;
  virtual void Put(std::span<const CellCode> codes) = 0;
  virtual void Finish(bool complete) = 0;
};

enum class CoverStatus {
  kComplete,   // every code was delivered
  kCancelled,  // the progress callback said stop; the codes delivered are a prefix
};

struct CoverReport {
  CoverStatus status = CoverStatus::kComplete;
  uint64_t codes = 0;  // codes delivered
};

// A cover of one grid in normal form (cover_algebra.h): what MakeCover
// gives and the set operations take.
struct Cover {
  Grid grid;
  std::vector<CellCode> codes;

  friend bool operator==(const Cover&, const Cover&) = default;
};

// Errors. Bad input throws a CoverError (below); cancelling is reported in
// the CoverReport; any other exception raised during a build reaches the
// caller of StreamCover or MakeCover as it was thrown: one from the sink's Put, the output
// iterator, the progress callback, a failed allocation (std::bad_alloc) on the calling thread or on
// a worker, or a worker thread that cannot be started (std::system_error). The build then stops its
// workers and waits for them, calls the sink's Finish(false) once (an exception from that Finish is
// dropped: the first error wins) and rethrows the first error raised on any
// thread. The codes delivered before it are a prefix of the cover; MakeCover
// leaves `codes` empty. An exception from Finish(true) goes on to the caller
// as well, without a second Finish.
//
// Streams the cover of the union of `outlines` into `sink`. The build walks
// the quadtree depth first; each block carries the edges that come near it,
// blocks that no edge reaches are decided whole, and blocks of 64 x 64 cells
// that edges do reach are scanned row by row. Memory: the edges (28 bytes
// each, 56 in the exact modes with their boxes, 136 on positions) and, per open quadtree
// level, the indices of the edges near that level's blocks; never the
// cover. With threads, besides: per worker the same open levels (and in the
// exact modes the crossings of one tile's rows with its edges), and the
// codes built ahead of those being passed on, at most 3.6 MiB in all plus
// 65 KiB a worker (batches of 32 KiB, each gathered in 32.5: 96 for the
// blocks ahead, 16 for the one being passed on); and the plan, at most 16 blocks a thread ahead of
// the one being passed on, each with the indices of the edges that reach
// it. Time grows with the edges, the rows and blocks they cross within the
// grid, and the codes. Refuses, before delivering anything, an invalid
// grid, a negative thread count, vertex coordinates outside the 32-bit
// range, positions that are not finite and an extent that is not finite or
// has zero width or height: calls the sink's Finish(false), then throws a
// CoverError with the reason.
CoverReport StreamCover(std::span<const Outline> outlines, const CoverOptions& options,
                        CoverSink& sink);

// The same cover as one sorted array, replacing `cover`'s contents (its
// grid becomes options.grid); 8 bytes a code. After a cancelled or refused
// build `cover.codes` is empty.
CoverReport MakeCover(std::span<const Outline> outlines, const CoverOptions& options, Cover& cover);

// Streams the cover through an output iterator of CellCodes (a back
// inserter, a stream iterator of a file, ...), code by code in ascending
// order while the build runs. Whether the codes written are the whole cover
// is the report's status: after a cancelled build they are a prefix of it;
// a refused one writes none and throws. An exception from the iterator ends
// the build and reaches the caller (see Errors above).
template <std::output_iterator<CellCode> Out>
CoverReport StreamCover(std::span<const Outline> outlines, const CoverOptions& options, Out out) {
  class IteratorSink final : public CoverSink {
   public:
    explicit IteratorSink(Out& out) : out_(out) {}
    void Put(std::span<const CellCode> codes) override {
      out_ = std::copy(codes.begin(), codes.end(), out_);
    }
    void Finish(bool) override {}

   private:
    Out& out_;
  };
  IteratorSink sink(out);
  return StreamCover(outlines, options, static_cast<CoverSink&>(sink));
}

namespace cover_internal {

// Tells the sink that a build ended by an exception is incomplete, before
// that exception goes on: Finish(false), dropping any exception of its own so
// that the first error is the one the caller sees.
void FinishAfterError(CoverSink& sink) noexcept;

// Throws a CoverError unless the grid is valid.
void CheckGrid(Grid grid);

// Gathers final codes into batches of kBatchCodes for a sink.
class SinkBatcher {
 public:
  static constexpr std::size_t kBatchCodes = 4096;
  // Codes that may be written at Tail() at once.
  static constexpr std::size_t kRoomCodes = 64;

  explicit SinkBatcher(CoverSink& sink) : sink_(sink), batch_(kBatchCodes + kRoomCodes) {}

  void Add(CellCode code) {
    batch_[batched_++] = code;
    if (batched_ == kBatchCodes) Flush();
  }

  // Where up to kRoomCodes codes may be written after those added so far;
  // Extend(end) then adds those before `end`.
  CellCode* Tail() { return batch_.data() + batched_; }
  void Extend(const CellCode* end) {
    batched_ = static_cast<std::size_t>(end - batch_.data());
    if (batched_ >= kBatchCodes) PutFirstBatch();
  }

  // Codes made elsewhere, after those added so far.
  void PutDirect(std::span<const CellCode> codes) {
    Flush();
    sink_.Put(codes);
    delivered_ += codes.size();
  }

  // Delivers the codes gathered so far.
  void Flush() {
    if (batched_ == 0) return;
    sink_.Put(std::span<const CellCode>(batch_).first(batched_));
    delivered_ += batched_;
    batched_ = 0;
  }

  // Codes handed to the sink so far.
  uint64_t Delivered() const { return delivered_; }

 private:
  // Delivers the first kBatchCodes codes gathered and keeps the rest.
  void PutFirstBatch() {
    sink_.Put(std::span<const CellCode>(batch_).first(kBatchCodes));
    delivered_ += kBatchCodes;
    std::copy(batch_.begin() + kBatchCodes, batch_.begin() + static_cast<std::ptrdiff_t>(batched_),
              batch_.begin());
    batched_ -= kBatchCodes;
  }

  CoverSink& sink_;
  std::vector<CellCode> batch_;  // the first batched_ are waiting
  std::size_t batched_ = 0;
  uint64_t delivered_ = 0;
};

// An output iterator that adds each code written to a SinkBatcher.
class SinkInserter {
 public:
  using difference_type = std::ptrdiff_t;

  explicit SinkInserter(SinkBatcher& batcher) : batcher_(&batcher) {}
  SinkInserter& operator=(CellCode code) {
    batcher_->Add(code);
    return *this;
  }
  SinkInserter& operator*() { return *this; }
  SinkInserter& operator++() { return *this; }
  SinkInserter operator++(int) { return *this; }

 private:
  SinkBatcher* batcher_;
};

}  // namespace cover_internal

}  // namespace tessary

#endif  // TESSARY_CORE_COVER_H_
