// The scan build on one thread: a depth-first descent of the quadtree in ascending code
// order.
//
// Each block carries, per outline, the outline's parity at the block's first
// cell (row r0, column c0: the number of crossings <= c0 in row r0, mod 2)
// and the outline's edges that come near the block. The parity at any other
// point of the block follows from those edges alone: along a row it changes
// at each crossing, and between two rows at column c + 1/2 it changes for
// each edge whose rounded-up column passes from <= c to > c or back, and for
// each horizontal edge across (a closed ring adds up to exactly the change of
// the row's crossing count). An outline whose edges all stay out of the
// block's interior columns, touching its two border columns at most once
// each (so that no pair of equal crossings can reach inside), is uniform
// over the block: it holds every cell or none. A block that some uniform
// outline holds is full; one without outlines is empty; others are split,
// down to tiles of 64 x 64 cells, which are scanned row by row
// (scan_tile.h).
//
// Codes go out through a small stack of held full blocks: a full block is
// held until its three siblings are known, four full siblings become their
// parent, and anything else releases what is held, in order.
#ifndef TESSARY_CORE_SCAN_BUILD_H_
#define TESSARY_CORE_SCAN_BUILD_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cover/code_output.h"
#include "cover/ordered_jobs.h"
#include "cover/progress_meter.h"
#include "cover/scan/scan_edges.h"
#include "cover/scan/scan_tile.h"
#include "tessary/cell_code.h"
#include "tessary/grid.h"

namespace tessary::scan_build {

inline constexpr int kTileLevels = 6;  // tiles of 2^6 = kTileBits cells per side
static_assert(int64_t{1} << kTileLevels == kTileBits);

// Blocks and what reaches them.

struct Span {
  int64_t first;
  int64_t last;
};

struct Block {
  int64_t row;     // first row
  int64_t column;  // first column
  int level;
  int64_t size;

  Span Rows() const { return {row, row + size - 1}; }
  Span Columns() const { return {column, column + size - 1}; }
  Block Child(int quit) const {
    const int64_t half = size / 2;
    return {row + (quit >> 1) * half, column + (quit & 1) * half, level + 1, half};
  }
};

// How an edge meets a block: not at all (or only from outside its columns,
// which the parity carries), on one of the two columns just outside or on
// the block's first column from the left (where it can only take part in a
// pair of equal crossings), or inside.
enum class Reach { kNone, kLeftBorder, kRightBorder, kInside };

inline Reach ReachOfColumns(int64_t low, int64_t high, Span columns) {
  if (high < columns.first || low > columns.last + 1) return Reach::kNone;
  if (high == columns.first) return Reach::kLeftBorder;
  if (low == columns.last + 1) return Reach::kRightBorder;
  return Reach::kInside;
}

// Columns of one edge at a few rows, each worked out once.
class EdgeColumns {
 public:
  explicit EdgeColumns(const CoverEdge& edge) : edge_(edge) {}

  int64_t At(int64_t h) {
    if (h == edge_.top_row) return edge_.top_column;
    if (h == edge_.bottom_row) return edge_.bottom_column;
    for (int k = 0; k < known_; ++k) {
      if (rows_[k] == h) return columns_[k];
    }
    const int64_t column = ColumnAt(edge_, h);
    if (known_ < kKept) {
      rows_[known_] = h;
      columns_[known_] = column;
      ++known_;
    }
    return column;
  }

 private:
  static constexpr int kKept = 4;
  const CoverEdge& edge_;
  // Only the first known_ entries are ever read; zeroed all the same, as
  // some optimisers cannot see that.
  std::array<int64_t, kKept> rows_{};
  std::array<int64_t, kKept> columns_{};
  int known_ = 0;
};

// How a non-horizontal edge meets the block of the given rows and columns:
// its rounded-up columns over the rows it is read at there, and at the row
// below when it ends there (the parity between rows needs that one too).
inline Reach ReachOfSloped(const CoverEdge& edge, EdgeColumns& columns, Span rows,
                           Span block_columns) {
  if (edge.bottom_row >= rows.last || edge.top_row < rows.first) return Reach::kNone;
  const Reach rough = ReachOfColumns(edge.LeftColumn(), edge.RightColumn(), block_columns);
  if (rough == Reach::kNone) return rough;
  const bool rough_inside =
      edge.LeftColumn() > block_columns.first && edge.RightColumn() <= block_columns.last;
  if (rough_inside) return Reach::kInside;
  const int64_t lo = std::max<int64_t>(edge.bottom_row, rows.first);
  const int64_t hi = std::min<int64_t>(edge.top_row, rows.last);
  const int64_t a = columns.At(lo);
  const int64_t b = columns.At(hi);
  return ReachOfColumns(std::min(a, b), std::max(a, b), block_columns);
}

// A horizontal edge matters to a block when it lies between two of its rows
// and across the columns c + 1/2 of its cells.
inline Reach ReachOfLevel(const CoverEdge& edge, Span rows, Span columns) {
  const int64_t h = edge.top_row;
  const bool between_rows = h >= rows.first && h < rows.last;
  const bool across = edge.LeftColumn() <= columns.last && edge.RightColumn() > columns.first;
  return between_rows && across ? Reach::kInside : Reach::kNone;
}

// What one outline brings into a block: how many of its edges reach the
// inside and the two borders. Uniform when nothing reaches inside and no
// border is touched twice.
struct ReachCount {
  uint64_t inside = 0;
  uint64_t left = 0;
  uint64_t right = 0;

  void Add(Reach reach) {
    inside += reach == Reach::kInside;
    left += reach == Reach::kLeftBorder;
    right += reach == Reach::kRightBorder;
  }
  bool Uniform() const { return inside == 0 && left <= 1 && right <= 1; }
};

// The descent.

struct Group {
  uint32_t outline;
  bool parity;  // at the block's first cell
  size_t begin;
  size_t end;
};

template <typename EdgeIndex>
struct BlockEdges {
  std::vector<EdgeIndex> edges;
  std::vector<Group> groups;  // each outline's edges: edges[begin .. end)
  bool covered = false;       // some uniform outline holds every cell

  void Clear() {
    edges.clear();
    groups.clear();
    covered = false;
  }

  // Opens a group for `outline`; CloseGroup ends it, dropping it when the
  // outline turned out uniform over the block.
  void OpenGroup(uint32_t outline) { groups.push_back({outline, false, edges.size(), 0}); }
  void CloseGroup(bool parity, const ReachCount& count) {
    Group& group = groups.back();
    if (count.Uniform()) {
      edges.resize(group.begin);
      groups.pop_back();
      covered = covered || parity;
      return;
    }
    group.parity = parity;
    group.end = edges.size();
  }
};

enum class Fill { kFull, kPartial };

template <typename EdgeIndex>
class CoverBuild {
 public:
  CoverBuild(const std::vector<CoverEdge>& edges, int nquits, int64_t ndiv, AreaMeter& meter,
             CodeOutput& output)
      : edges_(edges),
        nquits_(nquits),
        ndiv_(ndiv),
        meter_(meter),
        output_(output),
        levels_(static_cast<size_t>(nquits) + 1) {}

  Block Root() const { return {0, 0, 0, int64_t{1} << nquits_}; }

  // Runs the whole build; false when it was cancelled.
  bool Run() {
    BlockEdges<EdgeIndex> root_edges;
    CollectRoot(root_edges);
    return Finish(Visit(Root(), root_edges));
  }

  // Ends a build whose root gave `fill`; false when it was cancelled.
  bool Finish(Fill fill) {
    if (cancelled_) return false;
    if (fill == Fill::kFull) HoldFullRoot();
    output_.Release();
    return true;
  }

  bool Cancelled() const { return cancelled_; }
  void Cancel() { cancelled_ = true; }

  // The root's outlines, their parity at cell (0, 0) and their edges that
  // reach the grid.
  void CollectRoot(BlockEdges<EdgeIndex>& mine) const {
    const Block root = Root();
    size_t e = 0;
    while (e < edges_.size()) {
      const uint32_t outline = edges_[e].outline;
      mine.OpenGroup(outline);
      ReachCount count;
      bool parity = false;
      for (; e < edges_.size() && edges_[e].outline == outline; ++e) {
        const CoverEdge& edge = edges_[e];
        EdgeColumns columns(edge);
        parity ^= edge.ActiveAt(root.row) && CrossesAtOrBefore(edge, columns, root.row, 0);
        const Reach reach = edge.Horizontal()
                                ? ReachOfLevel(edge, root.Rows(), root.Columns())
                                : ReachOfSloped(edge, columns, root.Rows(), root.Columns());
        Keep(mine, e, reach, count);
      }
      mine.CloseGroup(parity, count);
    }
  }

  // The block's fill when it is decided without looking inside: outside
  // the grid, held whole by a uniform outline, or reached by no outline.
  std::optional<Fill> Resolve(const Block& block, const BlockEdges<EdgeIndex>& mine) const {
    if (block.row >= ndiv_ || block.column >= ndiv_) return Fill::kPartial;
    const bool in_grid = block.row + block.size <= ndiv_ && block.column + block.size <= ndiv_;
    if (mine.covered && in_grid) return Fill::kFull;
    if (!mine.covered && mine.groups.empty()) return Fill::kPartial;
    return std::nullopt;
  }

  // Sends the block's codes, or returns kFull and sends nothing.
  Fill Visit(const Block& block, const BlockEdges<EdgeIndex>& mine) {
    if (cancelled_) return Fill::kPartial;
    if (const std::optional<Fill> fill = Resolve(block, mine)) return Done(block, *fill);
    if (block.size <= kTileBits) return Done(block, SweepTile(block, mine));
    std::array<BlockEdges<EdgeIndex>, 4>& children = Split(block, mine);
    return VisitChildren(block, [&](int quit, const Block& child) {
      return Visit(child, children[static_cast<size_t>(quit)]);
    });
  }

  // The block's four children in order through visit(quit, child): a full
  // child is held, anything else releases what is held; four full
  // children make the block full.
  template <typename VisitChild>
  Fill VisitChildren(const Block& block, VisitChild visit) {
    int full = 0;
    for (int quit = 0; quit < 4; ++quit) {
      const Block child = block.Child(quit);
      const Fill fill = visit(quit, child);
      if (cancelled_) return Fill::kPartial;
      if (fill == Fill::kFull) {
        output_.Hold(CodeOf(child));
        ++full;
      } else {
        output_.Release();
      }
    }
    if (full < 4) return Fill::kPartial;
    output_.DropLastFour();
    return Fill::kFull;
  }

  // Walks the blocks as Visit would, splitting while `plan` says so, and
  // gives each block decided on the way, and each block left to be looked
  // into (a job), to add(block, fill or nothing, edges), in order.
  template <typename Add>
  void Plan(const Block& block, const BlockEdges<EdgeIndex>& mine, const JobPlan& plan, Add add) {
    if (const std::optional<Fill> fill = Resolve(block, mine)) {
      add(block, fill, mine);
      return;
    }
    const auto crossed = [&](int64_t side) {
      uint64_t cells = 0;
      for (const EdgeIndex e : mine.edges) {
        const CoverEdge& edge = edges_[static_cast<size_t>(e)];
        cells += JobPlan::CrossedCells(edge.top_row - edge.bottom_row,
                                       edge.RightColumn() - edge.LeftColumn(), side);
      }
      return cells;
    };
    if (!plan.Split(block.level, block.size, crossed)) {
      add(block, std::nullopt, mine);
      return;
    }
    std::array<BlockEdges<EdgeIndex>, 4>& children = Split(block, mine);
    for (int quit = 0; quit < 4; ++quit) {
      Plan(block.Child(quit), children[static_cast<size_t>(quit)], plan, add);
    }
  }

 private:
  // True when the edge's column at row h is <= column.
  static bool CrossesAtOrBefore(const CoverEdge& edge, EdgeColumns& columns, int64_t h,
                                int64_t column) {
    if (edge.RightColumn() <= column) return true;
    if (edge.LeftColumn() > column) return false;
    return columns.At(h) <= column;
  }

  static void Keep(BlockEdges<EdgeIndex>& block, size_t e, Reach reach, ReachCount& count) {
    if (reach == Reach::kNone) return;
    block.edges.push_back(static_cast<EdgeIndex>(e));
    count.Add(reach);
  }

  // The root's four quarters never merge into the whole grid (a grid of
  // one cell has only the root).
  void HoldFullRoot() {
    if (nquits_ == 0) {
      output_.Hold(CellCode::Root());
      return;
    }
    for (int quit = 0; quit < 4; ++quit) output_.Hold(CodeOf(Root().Child(quit)));
  }

  CellCode CodeOf(const Block& block) const {
    const int shift = nquits_ - block.level;
    return CellCode::FromCell(static_cast<uint32_t>(block.row >> shift),
                              static_cast<uint32_t>(block.column >> shift), block.level);
  }

  // Counts the block as done for the progress report.
  Fill Done(const Block& block, Fill fill) {
    if (!meter_.Add(static_cast<uint64_t>(block.size) * static_cast<uint64_t>(block.size))) {
      cancelled_ = true;
    }
    return fill;
  }

  // Counts the work on a block, for the progress report.
  void Steps(size_t steps) {
    if (!meter_.AddSteps(steps)) cancelled_ = true;
  }

  // The four children's outlines, parities and edges, kept for the
  // block's level until the next block of that level is split.
  std::array<BlockEdges<EdgeIndex>, 4>& Split(const Block& block,
                                              const BlockEdges<EdgeIndex>& mine) {
    std::array<BlockEdges<EdgeIndex>, 4>& children = levels_[static_cast<size_t>(block.level)];
    for (BlockEdges<EdgeIndex>& child : children) {
      child.Clear();
      child.covered = mine.covered;
    }
    if (mine.covered) return children;  // every cell of the block is held already
    for (const Group& group : mine.groups) SplitGroup(block, mine, group, children);
    Steps(mine.edges.size());
    return children;
  }

  void SplitGroup(const Block& block, const BlockEdges<EdgeIndex>& mine, const Group& group,
                  std::array<BlockEdges<EdgeIndex>, 4>& children) {
    const int64_t half = block.size / 2;
    const int64_t mid_row = block.row + half;
    const int64_t mid_column = block.column + half;
    std::array<Span, 2> rows{Span{block.row, mid_row - 1}, Span{mid_row, block.Rows().last}};
    std::array<Span, 2> columns{Span{block.column, mid_column - 1},
                                Span{mid_column, block.Columns().last}};
    std::array<ReachCount, 4> counts;
    for (BlockEdges<EdgeIndex>& child : children) child.OpenGroup(group.outline);
    // Parity changes from the block's first cell to the children's: along
    // row r0 to column mid, up column c0 + 1/2 to row mid, and along row
    // mid to column mid.
    bool along_first_row = false;
    bool up_first_column = false;
    bool along_mid_row = false;
    for (size_t k = group.begin; k < group.end; ++k) {
      const size_t e = static_cast<size_t>(mine.edges[k]);
      const CoverEdge& edge = edges_[e];
      if (edge.Horizontal()) {
        up_first_column ^= edge.top_row >= block.row && edge.top_row < mid_row &&
                           edge.LeftColumn() <= block.column && block.column < edge.RightColumn();
        for (int quit = 0; quit < 4; ++quit) {
          const Reach reach = ReachOfLevel(edge, rows[quit >> 1], columns[quit & 1]);
          Keep(children[static_cast<size_t>(quit)], e, reach, counts[static_cast<size_t>(quit)]);
        }
        continue;
      }
      if (const std::optional<int> quit = OnlyChild(edge, block, mid_row, mid_column)) {
        // Wholly inside one child: it changes no parity on the way there.
        Keep(children[static_cast<size_t>(*quit)], e, Reach::kInside,
             counts[static_cast<size_t>(*quit)]);
        continue;
      }
      EdgeColumns at(edge);
      along_first_row ^= CrossesBetween(edge, at, block.row, block.column, mid_column);
      along_mid_row ^= CrossesBetween(edge, at, mid_row, block.column, mid_column);
      const int64_t lo = std::max<int64_t>(edge.bottom_row, block.row);
      const int64_t hi = std::min<int64_t>(edge.top_row, mid_row);
      if (lo < hi) {
        up_first_column ^= CrossesAtOrBefore(edge, at, lo, block.column) !=
                           CrossesAtOrBefore(edge, at, hi, block.column);
      }
      for (int quit = 0; quit < 4; ++quit) {
        const Reach reach = ReachOfSloped(edge, at, rows[quit >> 1], columns[quit & 1]);
        Keep(children[static_cast<size_t>(quit)], e, reach, counts[static_cast<size_t>(quit)]);
      }
    }
    const bool p = group.parity;
    const std::array<bool, 4> parities{p, p != along_first_row, p != up_first_column,
                                       (p != up_first_column) != along_mid_row};
    for (int quit = 0; quit < 4; ++quit) {
      children[static_cast<size_t>(quit)].CloseGroup(parities[static_cast<size_t>(quit)],
                                                     counts[static_cast<size_t>(quit)]);
    }
  }

  // The child whose rows hold the whole edge and whose columns c + 1 .. last
  // hold all its columns, if there is one: the edge reaches only its inside.
  static std::optional<int> OnlyChild(const CoverEdge& edge, const Block& block, int64_t mid_row,
                                      int64_t mid_column) {
    const int64_t last_row = block.row + block.size - 1;
    const int64_t last_column = block.column + block.size - 1;
    int quit = 0;
    if (edge.bottom_row >= block.row && edge.top_row < mid_row) {
    } else if (edge.bottom_row >= mid_row && edge.top_row <= last_row) {
      quit = 2;
    } else {
      return std::nullopt;
    }
    if (edge.LeftColumn() > block.column && edge.RightColumn() < mid_column) return quit;
    if (edge.LeftColumn() > mid_column && edge.RightColumn() <= last_column) return quit + 1;
    return std::nullopt;
  }

  // True when the edge is read at row h with its column in first + 1 ..
  // last: it changes the parity between cells (h, first) and (h, last).
  static bool CrossesBetween(const CoverEdge& edge, EdgeColumns& at, int64_t h, int64_t first,
                             int64_t last) {
    if (!edge.ActiveAt(h) || edge.RightColumn() <= first || edge.LeftColumn() > last) return false;
    const int64_t column = at.At(h);
    return column > first && column <= last;
  }

  Fill SweepTile(const Block& block, const BlockEdges<EdgeIndex>& mine) {
    sweep_.Start(block.row, block.column, static_cast<int>(block.size), ndiv_, ndiv_);
    if (mine.covered) {
      sweep_.FillAll();
      return EmitTile(sweep_, block);
    }
    for (const Group& group : mine.groups) {
      for (size_t k = group.begin; k < group.end; ++k) {
        sweep_.AddEdge(edges_[static_cast<size_t>(mine.edges[k])]);
      }
      sweep_.FinishOutline(group.parity);
    }
    Steps(mine.edges.size() * static_cast<size_t>(block.size));  // each edge across the rows
    return EmitTile(sweep_, block);
  }

  // A tile that is not full releases what is held and sends its blocks.
  Fill EmitTile(TileSweep& sweep, const Block& block) {
    const TileSweep::Content content = sweep.Summarize();
    if (content == TileSweep::Content::kFull) return Fill::kFull;
    if (content == TileSweep::Content::kMixed) {
      output_.Release();
      const CellCode first_cell = CellCode::FromCell(static_cast<uint32_t>(block.row),
                                                     static_cast<uint32_t>(block.column), nquits_);
      sweep.EmitBlocks(first_cell, output_);
    }
    return Fill::kPartial;
  }

  const std::vector<CoverEdge>& edges_;
  const int nquits_;
  const int64_t ndiv_;
  AreaMeter& meter_;
  CodeOutput& output_;
  // Per level: the children of the block being split there.
  std::vector<std::array<BlockEdges<EdgeIndex>, 4>> levels_;
  TileSweep sweep_;  // the tile being swept
  bool cancelled_ = false;
};

}  // namespace tessary::scan_build

#endif  // TESSARY_CORE_SCAN_BUILD_H_
