#include "cover/exact/exact_cover.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "cover/cover_input.h"
#include "cover/exact/exact_geometry.h"
#include "cover/progress_meter.h"
#include "cover/tile_blocks.h"
#include "tessary/cover.h"
#include "tessary/normal_form.h"

namespace tessary {
namespace {

using Writer = normal_form_internal::NormalFormWriter<cover_internal::SinkInserter>;

constexpr int kQuarters = 4;

// Every edge of the rings that enclose something, outline by outline.
std::vector<ExactEdge> CollectExactEdges(std::span<const Outline> outlines) {
  return CollectEdges<ExactEdge>(outlines, [](const Vertex& a, const Vertex& b, uint32_t outline) {
    return MakeExactEdge(a.i, a.j, b.i, b.j, outline);
  });
}

enum class Fill { kEmpty, kFull, kPartial };

// Blocks of at most kTileBits cells per side are swept row by row, one bit
// a cell.
using tile_blocks_internal::LowBits;

// Bits x .. 63 (all for x <= 0, none for x >= 64).
uint64_t BitsFrom(int64_t x) {
  if (x <= 0) return ~uint64_t{0};
  return x >= kTileBits ? 0 : ~uint64_t{0} << x;
}

// Hands the codes of a tile that is not full on to the writer: no block
// that holds the whole tile is full, so they never merge with a neighbour.
struct TileOutput {
  Writer& writer;
  void Emit(CellCode code) { writer.PutFinal(code); }
};

class ModeBuild {
 public:
  ModeBuild(std::span<const Outline> outlines, const CoverOptions& options, Writer& writer)
      : edges_(CollectExactEdges(outlines)),
        outline_count_(outlines.size()),
        nquits_(options.grid.Quits()),
        ndiv_(options.grid.Divisions()),
        mode_(options.mode),
        meter_(options.progress, options.grid),
        writer_(writer),
        levels_(static_cast<size_t>(nquits_) + 1) {}

  // Runs the whole build; false when it was cancelled.
  bool Run() {
    const int64_t side = int64_t{1} << nquits_;
    const Fill root = MakeRoot(side);
    if (root == Fill::kFull) EmitClipped(0, 0, 0);
    if (root == Fill::kPartial) Resolve(0, 0, 0);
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

  // A chord of some cells of one row of a tile.
  struct RowChord {
    size_t group;
    const ExactEdge* edge;
    uint64_t cells;  // the row's cells whose open squares it meets
  };

  int64_t SideAt(int level) const { return int64_t{1} << (nquits_ - level); }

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
      root.groups.push_back(
          {o, parity[o], root.edges.size(), root.edges.size() + meeting[o].size()});
      root.edges.insert(root.edges.end(), meeting[o].begin(), meeting[o].end());
    }
    return root.groups.empty() ? Fill::kEmpty : Fill::kPartial;
  }

  // A partial block of `level` at (row, column), whose groups are
  // levels_[level]: split further, or swept row by row once small.
  void Resolve(int level, int64_t row, int64_t column) {
    if (SideAt(level) > kTileBits) {
      Visit(level, row, column);
    } else {
      SweepTile(level, row, column);
      Done(level);
    }
  }

  // The block of `level` at (row, column), whose groups are levels_[level].
  void Visit(int level, int64_t row, int64_t column) {
    const int64_t half = SideAt(level + 1);
    for (int quit = 0; quit < kQuarters && !cancelled_; ++quit) {
      const int64_t child_row = row + (quit >> 1) * half;
      const int64_t child_column = column + (quit & 1) * half;
      if (child_row >= ndiv_ || child_column >= ndiv_) {
        Done(level + 1);
        continue;
      }
      const Fill fill = MakeChild(level, row, column, quit);
      if (fill == Fill::kFull) {
        EmitClipped(child_row, child_column, level + 1);
      } else if (fill == Fill::kPartial && half > kTileBits) {
        Visit(level + 1, child_row, child_column);
        continue;  // the descent counted its own cells
      } else if (fill == Fill::kPartial) {
        SweepTile(level + 1, child_row, child_column);
      }
      Done(level + 1);
    }
  }

  // Fills levels_[level + 1] with the groups of child `quit` of the block
  // of `level` at (row, column).
  Fill MakeChild(int level, int64_t row, int64_t column, int quit) {
    const Level& parent = levels_[static_cast<size_t>(level)];
    Level& child = levels_[static_cast<size_t>(level) + 1];
    child.groups.clear();
    child.edges.clear();
    Steps(parent.edges.size());
    const int64_t half = SideAt(level + 1);
    const int64_t child_row = row + (quit >> 1) * half;
    const int64_t child_column = column + (quit & 1) * half;
    for (const Group& group : parent.groups) {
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

  // The member cells of a small partial block, whose groups are
  // levels_[level], row by row into masks; then its codes (none when the
  // build is cancelled on the way).
  void SweepTile(int level, int64_t row, int64_t column) {
    const Level& tile = levels_[static_cast<size_t>(level)];
    const int side = static_cast<int>(SideAt(level));
    const int rows = static_cast<int>(std::min<int64_t>(side, ndiv_ - row));
    const uint64_t in_grid = LowBits(std::min<int64_t>(side, ndiv_ - column));
    const bool exact_area = mode_ != ContainmentMode::kCentre;
    for (auto& chords : row_chords_) chords.clear();
    TileRows covered{};       // by the parity at the reference points
    TileRows uniform_in{};    // by an outline without chords there
    TileRows chords_once{};   // at least one chord
    TileRows chords_twice{};  // at least two
    group_parities_.resize(tile.groups.size());
    for (size_t g = 0; g < tile.groups.size(); ++g) {
      TileRows& parity = group_parities_[g];
      TileRows chords{};
      parity.fill(0);
      const Group& group = tile.groups[g];
      uint64_t left_flips = 0;  // rows whose first reference point differs from the row above's
      for (size_t k = group.first; k < group.end; ++k) {
        const ExactEdge& edge = edges_[tile.edges[k]];
        if (const std::optional<int64_t> flip = ColumnCrossingRow(edge, column)) {
          if (*flip > row && *flip < row + rows) left_flips ^= uint64_t{1} << (*flip - row);
        }
        const int64_t first_band = std::max(edge.i0, row);
        const int64_t end_band = std::min(edge.i1, row + rows);
        if (first_band >= end_band) continue;
        if (!Steps(static_cast<uint64_t>(end_band - first_band))) return;
        if (edge.j0 == edge.j1) {
          // Along a cell border: it meets no open square and lies left of
          // the reference points from its own column on.
          if (edge.j0 > column) {
            const uint64_t right = BitsFrom(edge.j0 - column);
            for (int64_t band = first_band; band < end_band; ++band) {
              parity[static_cast<size_t>(band - row)] ^= right;
            }
          }
          continue;
        }
        BandStepper stepper(edge, first_band);
        for (int64_t band = first_band; band < end_band; ++band, stepper.Next()) {
          const BandCrossing crossing = stepper.Crossing();
          const size_t r = static_cast<size_t>(band - row);
          // Edges left of the first column's reference point are in its
          // parity already.
          if (crossing.right_of > column) parity[r] ^= BitsFrom(crossing.right_of - column);
          const uint64_t mask =
              BitsFrom(crossing.first - column) & ~BitsFrom(crossing.last + 1 - column);
          if (mask == 0) continue;
          chords_twice[r] |= chords_once[r] & mask;
          chords_once[r] |= mask;
          chords[r] |= mask;
          if (exact_area) row_chords_[r].push_back({g, &edge, mask});
        }
      }
      bool left = group.parity;
      for (int r = 0; r < rows; ++r) {
        const size_t at = static_cast<size_t>(r);
        left = left != (((left_flips >> r) & 1) != 0);
        if (left) parity[at] = ~parity[at];
        parity[at] &= LowBits(side);
        covered[at] |= parity[at];
        uniform_in[at] |= parity[at] & ~chords[at];
      }
    }
    TileRows members{};
    for (int r = 0; r < rows; ++r) {
      const size_t at = static_cast<size_t>(r);
      if (!exact_area) {
        members[at] = covered[at] & in_grid;
        continue;
      }
      uint64_t row_members = uniform_in[at];
      if (mode_ == ContainmentMode::kOverlap) row_members |= chords_once[at] & ~chords_twice[at];
      uint64_t several = chords_twice[at] & ~uniform_in[at] & in_grid;
      if (several != 0) GatherCellChords(row_chords_[at], several);
      if (!Steps(row_chords_[at].size())) return;
      for (; several != 0; several &= several - 1) {
        const int c = std::countr_zero(several);
        if (ChordsCover(row + r, column + c, at, c)) row_members |= uint64_t{1} << c;
      }
      members[at] = row_members & in_grid;
    }
    EmitTile(members, row, column, level);
  }

  // Puts the chords of the row's cells in `several` into cell_chords_, in
  // the order of their groups.
  void GatherCellChords(const std::vector<RowChord>& chords, uint64_t several) {
    for (uint64_t cells = several; cells != 0; cells &= cells - 1) {
      cell_chords_[static_cast<size_t>(std::countr_zero(cells))].clear();
    }
    for (const RowChord& chord : chords) {
      for (uint64_t cells = chord.cells & several; cells != 0; cells &= cells - 1) {
        cell_chords_[static_cast<size_t>(std::countr_zero(cells))].push_back(&chord);
      }
    }
  }

  // Whether the outlines with chords in the unit cell (band, column), the
  // cell at bit `bit` of tile row r whose chords are in cell_chords_[bit],
  // cover it by the mode.
  bool ChordsCover(int64_t band, int64_t column, size_t r, int bit) {
    chord_edges_.clear();
    chord_outlines_.clear();
    chord_parities_.clear();
    const uint64_t cell = uint64_t{1} << bit;
    const RowChord* previous = nullptr;
    for (const RowChord* chord : cell_chords_[static_cast<size_t>(bit)]) {
      if (previous == nullptr || chord->group != previous->group) {
        chord_parities_.push_back((group_parities_[chord->group][r] & cell) != 0 ? 1 : 0);
      }
      previous = chord;
      chord_edges_.push_back(chord->edge);
      chord_outlines_.push_back(static_cast<uint32_t>(chord_parities_.size() - 1));
    }
    const CellRule rule =
        mode_ == ContainmentMode::kOverlap ? CellRule::kSomeArea : CellRule::kAllArea;
    return judge_.Covered(band, column, {chord_edges_, chord_outlines_, chord_parities_}, rule);
  }

  // Writes the member cells of the tile of `level` at (row, column) as the
  // largest cells that hold only members.
  void EmitTile(const TileRows& members, int64_t row, int64_t column, int level) {
    switch (tile_blocks_.Summarize(members, static_cast<int>(SideAt(level)))) {
      case TileBlocks::Content::kEmpty:
        return;
      case TileBlocks::Content::kFull:
        EmitClipped(row, column, level);
        return;
      case TileBlocks::Content::kMixed: {
        TileOutput output{writer_};
        tile_blocks_.Emit(
            members,
            CellCode::FromCell(static_cast<uint32_t>(row), static_cast<uint32_t>(column), nquits_),
            output);
        return;
      }
    }
  }

  // Writes the block's cells that lie in the grid.
  void EmitClipped(int64_t row, int64_t column, int level) {
    const int64_t side = SideAt(level);
    if (row >= ndiv_ || column >= ndiv_) return;
    if (row + side <= ndiv_ && column + side <= ndiv_) {
      const int shift = nquits_ - level;
      writer_.Put(normal_form_internal::RunOf(CellCode::FromCell(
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
    if (!meter_.AddArea(uint64_t{1} << (CellCode::kQuitBits * (nquits_ - level)))) {
      cancelled_ = true;
    }
  }

  // Counts steps of work for the progress report; false once the build is
  // cancelled.
  bool Steps(uint64_t steps) {
    if (!meter_.AddSteps(steps)) cancelled_ = true;
    return !cancelled_;
  }

  std::vector<ExactEdge> edges_;
  size_t outline_count_;
  int nquits_;
  int64_t ndiv_;
  ContainmentMode mode_;
  ProgressMeter meter_;
  Writer& writer_;
  std::vector<Level> levels_;
  bool cancelled_ = false;
  // Scratch of SweepTile.
  std::vector<TileRows> group_parities_;                     // per group: at each reference point
  std::array<std::vector<RowChord>, kTileBits> row_chords_;  // per tile row, in group order
  std::array<std::vector<const RowChord*>, kTileBits> cell_chords_;  // per cell of one row
  std::vector<const ExactEdge*> chord_edges_;
  std::vector<uint32_t> chord_outlines_;
  std::vector<uint8_t> chord_parities_;
  CellJudge judge_;
  TileBlocks tile_blocks_;
};

}  // namespace

CoverReport StreamExactCover(std::span<const Outline> outlines, const CoverOptions& options,
                             CoverSink& sink) {
  CoverReport report;
  cover_internal::SinkBatcher batcher(sink);
  Writer writer(cover_internal::SinkInserter(batcher), options.grid);
  ModeBuild build(outlines, options, writer);
  const bool complete = build.Run();
  if (complete) {
    writer.Finish();
    batcher.Flush();
  }
  report.status = complete ? CoverStatus::kComplete : CoverStatus::kCancelled;
  report.codes = batcher.Delivered();
  return report;
}

}  // namespace tessary
