/*
 * Covers the union of several outlines with cells picked by a containment mode, descending from
 * one square of 2^nquits cells a side into quarters. Each block keeps, outline by outline, just
 * the edges that meet it and a parity, both derived from its parent, so the work shrinks with
 * depth. A block that one outline fills is written whole, a block no outline meets is dropped, and
 * a unit cell that edges still meet is decided by the mode. Runs go through the writer and the
 * batcher to the sink, and a completed build finishes the writer before the batcher.
 */
#include "mode_cover.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exact_geometry.h"
#include "tessary/cover_algebra.h"

namespace tessary {
namespace {

using Writer = cover_algebra_internal::NormalFormWriter<CoverSinkInserter>;

constexpr int kPercent = 100;
constexpr size_t kMinRingVertices = 3;
constexpr int kQuarters = 4;

// Every edge of every ring of at least three vertices; edges of no length
// are left out.
std::vector<ExactEdge> CollectEdges(std::span<const Outline> outlines) {
  std::vector<ExactEdge> edges;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      const std::span<const Vertex> ring = outlines[o].Ring(r);
      if (ring.size() < kMinRingVertices) continue;
      for (size_t v = 0; v < ring.size(); ++v) {
        const Vertex& a = ring[v];
        // The modulo joins the last vertex to the first, so a ring need not repeat its start. One
        // that does gives an edge of no length here, which the next line drops.
        const Vertex& b = ring[(v + 1) % ring.size()];
        if (a.i == b.i && a.j == b.j) continue;
        // The outline's index stays with the edge because parity is counted per outline: where two
        // outlines overlap, their crossings must not cancel each other.
        edges.push_back(MakeExactEdge(a.i, a.j, b.i, b.j, static_cast<uint32_t>(o)));
      }
    }
  }
  return edges;
}

// kFull is returned as soon as one outline fills the block, which leaves that level's groups
// incomplete, so they may be read after kPartial only.
enum class Fill { kEmpty, kFull, kPartial };

// Serves a single run: the progress count and the cancelled flag are never reset. The options and
// the writer are held by reference and must outlive it.
class ModeBuild {
 public:
  ModeBuild(std::span<const Outline> outlines, const CoverOptions& options, int nquits,
            Writer& writer)
      : edges_(CollectEdges(outlines)),
        outline_count_(outlines.size()),
        nquits_(nquits),
        ndiv_(options.ndiv),
        mode_(options.mode),
        progress_(options.progress),
        writer_(writer),
        levels_(static_cast<size_t>(nquits_) + 1),
        total_cells_(uint64_t{1} << (CellCode::kQuitBits * nquits_)) {}

  // Runs the whole build; false when it was cancelled.
  bool Run() {
    const int64_t side = int64_t{1} << nquits_;
    const Fill root = MakeRoot(side);
    if (root == Fill::kFull) EmitClipped(0, 0, 0);
    if (root == Fill::kPartial) {
      // A square of one cell has no quarters, and Visit would shift by a negative count, so the
      // root is decided as a unit cell.
      if (nquits_ == 0) {
        if (UnitCellBelongs(0, 0, 0)) EmitClipped(0, 0, 0);
      } else {
        Visit(0, 0, 0);
      }
    }
    return !cancelled_;
  }

 private:
  // The outlines that meet a block's open square: their edges and their
  // parity at the block's reference point.
  struct Group {
    uint32_t outline;
    bool parity;
    size_t first;  // into Level::edges
    size_t end;
  };

  struct Level {
    std::vector<Group> groups;
    std::vector<size_t> edges;  // into edges_
  };

  int64_t SideAt(int level) const { return int64_t{1} << (nquits_ - level); }

  // Parity is counted over all edges, even those that miss the square, since an edge beside it can
  // still flip the reference point. An outline with no edge inside has one parity throughout: odd
  // fills the square, even drops the outline for the whole descent.
  Fill MakeRoot(int64_t side) {
    std::vector<std::vector<size_t>> meeting(outline_count_);
    std::vector<bool> parity(meeting.size(), false);
    for (size_t e = 0; e < edges_.size(); ++e) {
      const ExactEdge& edge = edges_[e];
      if (CrossesRowLeftOf(edge, 0, 0)) parity[edge.outline] = !parity[edge.outline];
      if (CrossesOpenSquare(edge, 0, 0, side)) meeting[edge.outline].push_back(e);
    }
    Level& root = levels_[0];
    for (uint32_t o = 0; o < meeting.size(); ++o) {
      if (meeting[o].empty()) {
        if (parity[o]) return Fill::kFull;
        continue;
      }
      // The range is taken before the edges are appended: with 5 already stored and 3 meeting, the
      // group gets 5 up to but excluding 8.
      root.groups.push_back(
          {o, parity[o], root.edges.size(), root.edges.size() + meeting[o].size()});
      root.edges.insert(root.edges.end(), meeting[o].begin(), meeting[o].end());
    }
    return root.groups.empty() ? Fill::kEmpty : Fill::kPartial;
  }

  // The block of `level` at (row, column), whose groups are levels_[level].
  void Visit(int level, int64_t row, int64_t column) {
    // Requires a level below nquits_. Bit 1 of the quit selects the lower half and bit 0 the right
    // half: in the block at (8, 8) with half 4, quit 2 starts at (12, 8).
    const int64_t half = SideAt(level + 1);
    for (int quit = 0; quit < kQuarters && !cancelled_; ++quit) {
      const int64_t child_row = row + (quit >> 1) * half;
      const int64_t child_column = column + (quit & 1) * half;
      // Quarters wholly outside the grid are still counted, or the reported fraction could not
      // reach 1.
      if (child_row >= ndiv_ || child_column >= ndiv_) {
        Done(level + 1);
        continue;
      }
      const Fill fill = MakeChild(level, row, column, quit);
      if (fill == Fill::kFull) {
        EmitClipped(child_row, child_column, level + 1);
      } else if (fill == Fill::kPartial) {
        if (half == 1) {
          if (UnitCellBelongs(child_row, child_column, level + 1)) {
            EmitClipped(child_row, child_column, level + 1);
          }
        } else {
          Visit(level + 1, child_row, child_column);
          continue;  // the descent counted its own cells
        }
      }
      Done(level + 1);
    }
  }

  // Fills levels_[level + 1] with the groups of child `quit` of the block
  // of `level` at (row, column).
  Fill MakeChild(int level, int64_t row, int64_t column, int quit) {
    // Both references stay valid through the recursion because levels_ is never resized. Deeper
    // calls overwrite deeper levels only, so the parent's lists are intact for the next quarter.
    const Level& parent = levels_[static_cast<size_t>(level)];
    Level& child = levels_[static_cast<size_t>(level) + 1];
    child.groups.clear();
    child.edges.clear();
    const int64_t half = SideAt(level + 1);
    const int64_t child_row = row + (quit >> 1) * half;
    const int64_t child_column = column + (quit & 1) * half;
    for (const Group& group : parent.groups) {
      // Starts from the parent's parity and flips at each crossing on the way to the child's
      // reference point. For quit 3 both legs are walked, and an edge crossed by both flips twice,
      // leaving the parity as it was.
      bool parity = group.parity;
      const size_t first = child.edges.size();
      for (size_t k = group.first; k < group.end; ++k) {
        const size_t e = parent.edges[k];
        const ExactEdge& edge = edges_[e];
        // Along the parent's first row to the child's column, then down
        // that column to the child's row.
        if ((quit & 1) != 0 && CrossesRowBetween(edge, row, column, child_column)) parity = !parity;
        if ((quit & 2) != 0 && CrossesColumnBetween(edge, child_column, row, child_row)) {
          parity = !parity;
        }
        if (CrossesOpenSquare(edge, child_row, child_column, half)) child.edges.push_back(e);
      }
      if (child.edges.size() == first) {
        if (parity) return Fill::kFull;
        continue;
      }
      child.groups.push_back({group.outline, parity, first, child.edges.size()});
    }
    return child.groups.empty() ? Fill::kEmpty : Fill::kPartial;
  }

  // Whether the unit cell, whose groups are levels_[level], belongs by the
  // mode.
  bool UnitCellBelongs(int64_t row, int64_t column, int level) {
    const Level& cell = levels_[static_cast<size_t>(level)];
    // One outline with odd parity suffices, which gives the union of the outlines.
    if (mode_ == ContainmentMode::kCentre) {
      return std::any_of(cell.groups.begin(), cell.groups.end(),
                         [](const Group& g) { return g.parity; });
    }
    chord_edges_.clear();
    chord_outlines_.clear();
    chord_parities_.clear();
    for (uint32_t g = 0; g < cell.groups.size(); ++g) {
      const Group& group = cell.groups[g];
      chord_parities_.push_back(group.parity);
      for (size_t k = group.first; k < group.end; ++k) {
        chord_edges_.push_back(&edges_[cell.edges[k]]);
        // Stores the group's position in this cell, not the outline's number, to match
        // chord_parities_: if outlines 3 and 7 meet the cell, their edges carry 0 and 1.
        chord_outlines_.push_back(g);
      }
    }
    const CellShare share =
        ShareOfCell(row, column, {chord_edges_, chord_outlines_, chord_parities_});
    return mode_ == ContainmentMode::kOverlap ? share.some : share.all;
  }

  // Writes the block's cells that lie in the grid.
  void EmitClipped(int64_t row, int64_t column, int level) {
    const int64_t side = SideAt(level);
    if (row >= ndiv_ || column >= ndiv_) return;
    // A block that straddles the grid's edge is split further. This ends at the latest at unit
    // cells, which lie either inside or outside: with ndiv 5 and a side of 8, the quarter at (0,
    // 0) is written whole and the one at (0, 4) is split.
    if (row + side <= ndiv_ && column + side <= ndiv_) {
      const int shift = nquits_ - level;
      writer_.Put(cover_algebra_internal::RunOf(CellCode::FromCell(
          static_cast<uint32_t>(row >> shift), static_cast<uint32_t>(column >> shift), level)));
      return;
    }
    const int64_t half = side / 2;
    for (int quit = 0; quit < kQuarters; ++quit) {
      EmitClipped(row + (quit >> 1) * half, column + (quit & 1) * half, level + 1);
    }
  }

  // Counts a block of `level` as done for the progress report.
  void Done(int level) {
    done_cells_ += uint64_t{1} << (CellCode::kQuitBits * (nquits_ - level));
    const double fraction = static_cast<double>(done_cells_) / static_cast<double>(total_cells_);
    const int percent = static_cast<int>(fraction * kPercent);
    // The callback runs at most once per whole percent, and not before the first: 3 cells of 1000
    // give 0 and stay silent. A refusal at the very last block still makes the run cancelled.
    if (percent <= percent_reported_) return;
    percent_reported_ = percent;
    if (progress_ && !progress_(fraction)) cancelled_ = true;
  }

  std::vector<ExactEdge> edges_;
  size_t outline_count_;
  int nquits_;
  int64_t ndiv_;
  ContainmentMode mode_;
  const CoverProgress& progress_;
  Writer& writer_;
  // One entry per depth, reused by all blocks of that depth, so memory follows the current path
  // and not the number of blocks.
  std::vector<Level> levels_;
  uint64_t total_cells_;
  uint64_t done_cells_ = 0;
  int percent_reported_ = 0;
  bool cancelled_ = false;
  // Scratch of UnitCellBelongs.
  std::vector<const ExactEdge*> chord_edges_;
  std::vector<uint32_t> chord_outlines_;
  // Bytes instead of bool, because a vector of bool has no contiguous elements to view as a span.
  std::vector<uint8_t> chord_parities_;
};

}  // namespace

// Cells beyond 2^nquits rows or columns are never visited, so nquits must be large enough for the
// square to contain the ndiv grid.
CoverReport StreamModeCover(std::span<const Outline> outlines, const CoverOptions& options,
                            int nquits, CoverSink& sink) {
  CoverReport report;
  report.nquits = nquits;
  CoverSinkBatcher batcher(sink);
  Writer writer(CoverSinkInserter(batcher), report.nquits);
  ModeBuild build(outlines, options, report.nquits, writer);
  const bool complete = build.Run();
  // After a cancelled build the writer is left unfinished, and the batcher is told so. The
  // delivered count is read only after the batcher has finished.
  if (complete) writer.Finish();
  batcher.Finish(complete);
  report.status = complete ? CoverStatus::kComplete : CoverStatus::kCancelled;
  report.codes = batcher.Delivered();
  return report;
}

}  // namespace tessary
