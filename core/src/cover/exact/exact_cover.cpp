#include "cover/exact/exact_cover.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "cover/cover_input.h"
#include "cover/exact/exact_geometry.h"
#include "cover/ordered_jobs.h"
#include "cover/progress_meter.h"
#include "cover/real/real_geometry.h"
#include "cover/tile_blocks.h"
#include "tessary/cover.h"
#include "tessary/normal_form.h"

namespace tessary {
namespace {

using real_internal::RealEdge;
using Writer = normal_form_internal::NormalFormWriter<cover_internal::SinkInserter>;

constexpr int kQuarters = 4;

// The predicates of integer outlines (exact_geometry.h), in the form that
// the build takes from its geometry; RealGeometry (real_geometry.h) is the
// other one.
class IntegerGeometry {
 public:
  using Edge = ExactEdge;
  using Judge = CellJudge;
  struct Bands {
    int64_t first;
    int64_t end;
  };

  // Every edge of the rings that enclose something, outline by outline.
  std::vector<ExactEdge> CollectEdges(std::span<const Outline> outlines) const {
    return tessary::CollectEdges<ExactEdge>(outlines,
                                            [](const Vertex& a, const Vertex& b, uint32_t outline) {
                                              return MakeExactEdge(a.i, a.j, b.i, b.j, outline);
                                            });
  }
  bool MeetsBlock(const ExactEdge& e, int64_t row, int64_t column, int64_t size) const {
    return CrossesOpenSquare(e, row, column, size);
  }
  GridBox BoxOf(const ExactEdge& e) const { return tessary::BoxOf(e); }
  bool CrossesRowLeftOf(const ExactEdge& e, int64_t i, int64_t j) const {
    return tessary::CrossesRowLeftOf(e, i, j);
  }
  bool CrossesRowBetween(const ExactEdge& e, int64_t i, int64_t ja, int64_t jb) const {
    return tessary::CrossesRowBetween(e, i, ja, jb);
  }
  bool CrossesColumnBetween(const ExactEdge& e, int64_t j, int64_t ia, int64_t ib) const {
    return tessary::CrossesColumnBetween(e, j, ia, ib);
  }
  std::optional<int64_t> ColumnCrossingRow(const ExactEdge& e, int64_t j) const {
    return tessary::ColumnCrossingRow(e, j);
  }
  uint64_t CrossedCells(const ExactEdge& e, int64_t side) const {
    return JobPlan::CrossedCells(std::abs(e.i1 - e.i0), std::abs(e.j1 - e.j0), side);
  }
  // Between integer vertices an edge spans the bands of its rows.
  Bands BandsOf(const ExactEdge& e) const { return {e.i0, e.i1}; }
  // An edge along a column line meets no open square.
  std::optional<int64_t> BorderColumn(const ExactEdge& e) const {
    if (e.j0 != e.j1) return std::nullopt;
    return e.j0;
  }
  BandStepper StepperAt(const ExactEdge& e, int64_t band, bool) const {
    return BandStepper(e, band);
  }
  bool Covered(CellJudge& judge, int64_t row, int64_t column, const CellChords& chords,
               CellRule rule) const {
    return judge.Covered(row, column, chords, rule);
  }
  // The scan's pairs of equal crossings: the integer scan has its own build.
  bool PairsEqualCrossings() const { return false; }
};

class RealModeGeometry : public real_internal::RealGeometry {
 public:
  RealModeGeometry(const Extent& extent, const CoverOptions& options)
      : RealGeometry(extent, options.grid.Divisions(),
                     options.mode == ContainmentMode::kScan ? real_internal::Sampling::kScanCorner
                                                            : real_internal::Sampling::kCentre),
        scan_(options.mode == ContainmentMode::kScan) {}
  // In grid units, rounded out (only the plan of jobs asks).
  uint64_t CrossedCells(const RealEdge& e, int64_t side) const {
    const auto extent = [](const real_internal::Ball& a, const real_internal::Ball& b) {
      return static_cast<int64_t>(std::min(std::ceil(std::abs(b.mid - a.mid)), 0x1p40));
    };
    return JobPlan::CrossedCells(extent(e.v0, e.v1), extent(e.u0, e.u1), side);
  }
  bool PairsEqualCrossings() const { return scan_; }

 private:
  bool scan_;
};

enum class Fill { kEmpty, kFull, kPartial };

// Blocks of at most kTileBits cells per side are swept row by row, one bit
// a cell.
using tile_blocks_internal::LowBits;

// Bits x .. 63 (all for x <= 0, none for x >= 64).
uint64_t BitsFrom(int64_t x) {
  const int64_t from = std::clamp<int64_t>(x, 0, kTileBits);
  return from == kTileBits ? 0 : ~uint64_t{0} << from;
}

// Where a build's cells go: through the normal form writer to the sink in
// batches, the positions written counted so that a job can tell that its
// block turned out full.
class ModeOutput {
 public:
  ModeOutput(CoverSink& sink, Grid grid)
      : nquits_(grid.Quits()),
        ndiv_(grid.Divisions()),
        batcher_(sink),
        writer_(cover_internal::SinkInserter(batcher_), grid) {}

  // A code that no neighbour can merge with.
  void PutFinal(CellCode code) {
    covered_ += Positions(code);
    writer_.PutFinal(code);
    pending_ = false;
  }

  // The cells of the block of `level` at (row, column) that lie in the grid.
  void PutBlock(int64_t row, int64_t column, int level) {
    const int64_t side = int64_t{1} << (nquits_ - level);
    if (row >= ndiv_ || column >= ndiv_) return;
    if (row + side <= ndiv_ && column + side <= ndiv_) {
      const normal_form_internal::Run run = normal_form_internal::RunOf(CodeOf(row, column, level));
      covered_ += run.end - run.begin;
      writer_.Put(run);
      pending_ = true;
      return;
    }
    const int64_t half = side / 2;
    for (int quit = 0; quit < kQuarters; ++quit) {
      PutBlock(row + (quit >> 1) * half, column + (quit & 1) * half, level + 1);
    }
  }

  // Final codes made elsewhere, after those put so far: the first ends
  // what the writer holds.
  void PutDirect(std::span<const CellCode> codes) {
    if (pending_) {
      PutFinal(codes.front());
      codes = codes.subspan(1);
    }
    if (!codes.empty()) batcher_.PutDirect(codes);
  }

  // Where the codes of a tile that is not full go (TileBlocks::Emit),
  // after those put so far: no block that holds the whole tile is full, so
  // they never merge with a neighbour, and the block of a job that holds
  // them is not whole.
  cover_internal::SinkBatcher& MixedTile() {
    writer_.EndRuns();
    pending_ = false;
    mixed_ = true;
    return batcher_;
  }

  // Whether the cells put so far make up the whole block of `level` at
  // (row, column): they are then all held, none written.
  bool Whole(int64_t row, int64_t column, int level) const {
    return !mixed_ && covered_ == Positions(CodeOf(row, column, level));
  }

  // Writes out what is held and hands everything to the sink.
  void Finish() {
    writer_.Finish();
    batcher_.Flush();
  }

  uint64_t Delivered() const { return batcher_.Delivered(); }

 private:
  CellCode CodeOf(int64_t row, int64_t column, int level) const {
    const int shift = nquits_ - level;
    return CellCode::FromCell(static_cast<uint32_t>(row >> shift),
                              static_cast<uint32_t>(column >> shift), level);
  }

  static uint64_t Positions(CellCode code) {
    const normal_form_internal::Run run = normal_form_internal::RunOf(code);
    return run.end - run.begin;
  }

  const int nquits_;
  const int64_t ndiv_;
  cover_internal::SinkBatcher batcher_;
  Writer writer_;
  uint64_t covered_ = 0;  // unit positions put, but those of mixed tiles
  bool pending_ = false;  // the writer holds a run
  bool mixed_ = false;    // a mixed tile was put
};

static_assert(kMostBlockCodes <= cover_internal::SinkBatcher::kRoomCodes);

// What every build of one cover reads and none changes, so that threads
// share it: the geometry, the edges with their boxes, and the options.
template <typename Geometry>
struct ModeInput {
  ModeInput(const Geometry& geometry_in, std::span<const Outline> outlines,
            const CoverOptions& options)
      : geometry(geometry_in),
        edges(geometry.CollectEdges(outlines)),
        boxes(BoxesOf(geometry, edges)),
        outline_count(outlines.size()),
        grid(options.grid),
        mode(options.mode) {}

  // The rows of the grid that the edges cross, counted once per edge.
  int64_t EdgeRowsInGrid() const {
    int64_t rows = 0;
    for (const typename Geometry::Edge& edge : edges) {
      const auto bands = geometry.BandsOf(edge);
      rows += std::max<int64_t>(
          std::min<int64_t>(bands.end, grid.Divisions()) - std::max<int64_t>(bands.first, 0), 0);
    }
    return rows;
  }

  static std::vector<GridBox> BoxesOf(const Geometry& geometry,
                                      const std::vector<typename Geometry::Edge>& edges) {
    std::vector<GridBox> boxes;
    boxes.reserve(edges.size());
    for (const typename Geometry::Edge& edge : edges) boxes.push_back(geometry.BoxOf(edge));
    return boxes;
  }

  Geometry geometry;
  std::vector<typename Geometry::Edge> edges;
  std::vector<GridBox> boxes;  // per edge
  size_t outline_count;
  Grid grid;
  ContainmentMode mode;
};

template <typename Geometry>
class ModeBuild {
 public:
  using Edge = typename Geometry::Edge;

  // The outlines that meet a block's open square: their edges, a box that
  // holds those edges, and their parity at the block's reference point.
  struct Group {
    uint32_t outline;
    bool parity;
    size_t first;  // into Level::edges
    size_t end;
    GridBox box;
  };

  struct Level {
    std::vector<Group> groups;
    std::vector<size_t> edges;  // into edges_
  };

  explicit ModeBuild(const ModeInput<Geometry>& input)
      : geometry_(input.geometry),
        edges_(input.edges),
        boxes_(input.boxes),
        outline_count_(input.outline_count),
        nquits_(input.grid.Quits()),
        ndiv_(input.grid.Divisions()),
        mode_(input.mode),
        levels_(static_cast<size_t>(nquits_) + 1) {}

  // Whether the root needs looking into, with work that threads can share.
  bool RootIsPartial() { return MakeRoot(int64_t{1} << nquits_) == Fill::kPartial; }

  // Runs the whole build; false when it was cancelled.
  bool Run(ModeOutput& output, AreaMeter& meter) {
    Attach(output, meter);
    const Fill root = MakeRoot(int64_t{1} << nquits_);
    if (root == Fill::kFull) output.PutBlock(0, 0, 0);
    if (root == Fill::kPartial) Resolve(0, 0, 0);
    return !cancelled_;
  }

  // Walks the blocks below a partial root (RootIsPartial) as Run would,
  // splitting the partial ones while `plan` says so, and gives each block
  // decided on the way and each partial one left (a job) to add(level, row,
  // column, fill, level's groups), in order. The work goes to `meter`.
  template <typename Add>
  void Plan(const JobPlan& plan, AreaMeter& meter, Add add) {
    meter_ = &meter;
    MakeRoot(int64_t{1} << nquits_);
    PlanChildren(plan, 0, 0, 0, add);
  }

  // Builds the partial block of `level` at (row, column) whose groups are
  // `groups`, a job of the plan; true when it turned out full, all of it
  // then held in the output and nothing written.
  bool RunJob(int level, int64_t row, int64_t column, const Level& groups, ModeOutput& output,
              AreaMeter& meter) {
    Attach(output, meter);
    levels_[static_cast<size_t>(level)] = groups;
    Visit(level, row, column);
    if (output.Whole(row, column, level)) return true;
    output.Finish();
    return false;
  }

 private:
  // A chord of some cells of one row of a tile.
  struct RowChord {
    size_t group;
    const Edge* edge;
    uint64_t cells;  // the row's cells whose open squares it meets
  };

  int64_t SideAt(int level) const { return int64_t{1} << (nquits_ - level); }

  void Attach(ModeOutput& output, AreaMeter& meter) {
    output_ = &output;
    meter_ = &meter;
    cancelled_ = false;
  }

  // The children of the partial block of `level` at (row, column), whose
  // groups are levels_[level], as Plan says.
  template <typename Add>
  void PlanChildren(const JobPlan& plan, int level, int64_t row, int64_t column, Add add) {
    const int64_t half = SideAt(level + 1);
    for (int quit = 0; quit < kQuarters; ++quit) {
      const int64_t child_row = row + (quit >> 1) * half;
      const int64_t child_column = column + (quit & 1) * half;
      const Level& child = levels_[static_cast<size_t>(level) + 1];
      if (child_row >= ndiv_ || child_column >= ndiv_) {
        add(level + 1, child_row, child_column, Fill::kEmpty, child);
        continue;
      }
      const Fill fill = MakeChild(level, row, column, quit);
      const auto crossed = [&](int64_t side) {
        uint64_t cells = 0;
        for (const size_t e : child.edges) cells += geometry_.CrossedCells(edges_[e], side);
        return cells;
      };
      if (fill == Fill::kPartial && plan.Split(level + 1, half, crossed)) {
        PlanChildren(plan, level + 1, child_row, child_column, add);
      } else {
        add(level + 1, child_row, child_column, fill, child);
      }
    }
  }

  // A block and its closed square. MeetsBlock takes the edges that meet
  // the open square, or (for the scan) that square a cell wider on every
  // side; a box of whole grid lines meets the latter only when it meets the
  // closed square.
  struct BlockPlace {
    int64_t row;
    int64_t column;
    int64_t side;
    GridBox square;
  };

  static BlockPlace BlockAt(int64_t row, int64_t column, int64_t side) {
    return {row, column, side, GridBox::Lines(row, column, row + side, column + side)};
  }

  // MeetsBlock for the edge `e`, from its box where that settles it.
  bool Meets(size_t e, const BlockPlace& block) const {
    const GridBox& box = boxes_[e];
    if (!box.Meets(block.square)) return false;
    return box.WithinOpen(block.square) ||
           geometry_.MeetsBlock(edges_[e], block.row, block.column, block.side);
  }

  // A block that an outline without edges in it holds: full, but for
  // kBoundary empty, as no edge meets its cells: each lies in both the
  // kOverlap and the kInside cover.
  Fill HeldWhole() const {
    return mode_ == ContainmentMode::kBoundary ? Fill::kEmpty : Fill::kFull;
  }

  Fill MakeRoot(int64_t side) {
    const BlockPlace root_place = BlockAt(0, 0, side);
    // The crossings that CrossesRowLeftOf(edge, 0, 0) finds lie here.
    const GridBox first_row = GridBox::Lines(0, -GridBox::kFar, 1, 1);
    std::vector<std::vector<size_t>> meeting(outline_count_);
    std::vector<bool> parity(meeting.size(), false);
    std::vector<GridBox> boxes(meeting.size(), GridBox::Empty());
    for (size_t e = 0; e < edges_.size(); ++e) {
      const Edge& edge = edges_[e];
      if (boxes_[e].Meets(first_row) && geometry_.CrossesRowLeftOf(edge, 0, 0)) {
        parity[edge.outline] = !parity[edge.outline];
      }
      if (Meets(e, root_place)) {
        meeting[edge.outline].push_back(e);
        boxes[edge.outline] = boxes[edge.outline].Union(boxes_[e]);
      }
    }
    Level& root = levels_[0];
    for (uint32_t o = 0; o < meeting.size(); ++o) {
      if (meeting[o].empty()) {
        if (parity[o]) return HeldWhole();
        continue;
      }
      root.groups.push_back(
          {o, parity[o], root.edges.size(), root.edges.size() + meeting[o].size(), boxes[o]});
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
        output_->PutBlock(child_row, child_column, level + 1);
      } else if (fill == Fill::kPartial && half > kTileBits) {
        Visit(level + 1, child_row, child_column);
        continue;  // the descent counted its own cells
      } else if (fill == Fill::kPartial) {
        SweepTile(level + 1, child_row, child_column);
      }
      Done(level + 1);
    }
  }

  // Child `quit` of the block of `level` at (parent_row, parent_column),
  // and where an edge that changes the parity between the two blocks'
  // reference points can lie. The parity is carried along the parent's
  // first row to the child's column, then down that column; the crossings
  // that CrossesRowBetween and CrossesColumnBetween find lie on that path's
  // lines through the reference points (the cells' middles, or for the
  // scan their first row and column lines), so in these strips one cell
  // wide.
  struct ChildPlace {
    int64_t parent_row;
    int64_t parent_column;
    BlockPlace block;
    GridBox along_row;    // the path's part along the parent's first row
    GridBox down_column;  // its part down the child's column
  };

  ChildPlace PlaceOf(int level, int64_t row, int64_t column, int quit) const {
    const int64_t half = SideAt(level + 1);
    const int64_t child_row = row + (quit >> 1) * half;
    const int64_t child_column = column + (quit & 1) * half;
    return {
        row, column, BlockAt(child_row, child_column, half),
        (quit & 1) != 0 ? GridBox::Lines(row, column, row + 1, child_column + 1) : GridBox::Empty(),
        (quit & 2) != 0 ? GridBox::Lines(row, child_column, child_row + 1, child_column + 1)
                        : GridBox::Empty()};
  }

  // Fills levels_[level + 1] with the groups of child `quit` of the block
  // of `level` at (row, column).
  Fill MakeChild(int level, int64_t row, int64_t column, int quit) {
    const Level& parent = levels_[static_cast<size_t>(level)];
    Level& child = levels_[static_cast<size_t>(level) + 1];
    child.groups.clear();
    child.edges.clear();
    const ChildPlace place = PlaceOf(level, row, column, quit);
    for (const Group& group : parent.groups) {
      const Group carried = CarryGroup(group, parent.edges, place, child.edges);
      if (carried.first == carried.end) {
        if (carried.parity) return HeldWhole();
        continue;
      }
      child.groups.push_back(carried);
    }
    return child.groups.empty() ? Fill::kEmpty : Fill::kPartial;
  }

  // The group of `group`'s outline in the child at `place`: its parity at
  // the child's reference point, and its edges that meet the child, put at
  // the end of `edges`. The group's box settles both when it lies off the
  // path of the parity and either apart from the child or inside its open
  // square (every edge then meets the child); else the edges are looked at,
  // each through its own box first.
  Group CarryGroup(const Group& group, const std::vector<size_t>& parent_edges,
                   const ChildPlace& place, std::vector<size_t>& edges) {
    const bool on_path = group.box.Meets(place.along_row) || group.box.Meets(place.down_column);
    const bool all_meet = group.box.WithinOpen(place.block.square);
    const bool some_meet = !all_meet && group.box.Meets(place.block.square);
    Group carried{group.outline, group.parity, edges.size(), edges.size(), group.box};
    if (all_meet) {
      const auto from = parent_edges.begin();
      edges.insert(edges.end(), from + static_cast<std::ptrdiff_t>(group.first),
                   from + static_cast<std::ptrdiff_t>(group.end));
    }
    if (on_path || some_meet) {
      Steps(group.end - group.first);
      if (some_meet) carried.box = GridBox::Empty();
      for (size_t k = group.first; k < group.end; ++k) {
        const size_t e = parent_edges[k];
        if (on_path && Separates(e, place)) carried.parity = !carried.parity;
        if (some_meet && Meets(e, place.block)) {
          edges.push_back(e);
          carried.box = carried.box.Union(boxes_[e]);
        }
      }
    }
    carried.end = edges.size();
    return carried;
  }

  // Whether the edge `e` separates the reference points of the parent's and
  // the child's first cells: crosses the parent's first row on the way to
  // the child's column, or that column on the way down to the child's row.
  bool Separates(size_t e, const ChildPlace& place) const {
    const GridBox& box = boxes_[e];
    const Edge& edge = edges_[e];
    const BlockPlace& child = place.block;
    const bool across =
        box.Meets(place.along_row) &&
        geometry_.CrossesRowBetween(edge, place.parent_row, place.parent_column, child.column);
    const bool down =
        box.Meets(place.down_column) &&
        geometry_.CrossesColumnBetween(edge, child.column, place.parent_row, child.row);
    return across != down;
  }

  // The member cells of a small partial block, whose groups are
  // levels_[level], row by row into masks; then its codes (none when the
  // build is cancelled on the way).
  void SweepTile(int level, int64_t row, int64_t column) {
    const Level& tile = levels_[static_cast<size_t>(level)];
    const int side = static_cast<int>(SideAt(level));
    const int rows = static_cast<int>(std::min<int64_t>(side, ndiv_ - row));
    const uint64_t in_grid = LowBits(std::min<int64_t>(side, ndiv_ - column));
    const bool exact_area = mode_ != ContainmentMode::kScan && mode_ != ContainmentMode::kCentre;
    const bool pairs = geometry_.PairsEqualCrossings();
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
      if (pairs) {
        for (auto& crossings : row_crossings_) crossings.clear();
      }
      for (size_t k = group.first; k < group.end; ++k) {
        const Edge& edge = edges_[tile.edges[k]];
        if (const std::optional<int64_t> flip = geometry_.ColumnCrossingRow(edge, column)) {
          if (*flip > row && *flip < row + rows) left_flips ^= uint64_t{1} << (*flip - row);
        }
        const auto bands = geometry_.BandsOf(edge);
        const int64_t first_band = std::max(bands.first, row);
        const int64_t end_band = std::min(bands.end, row + rows);
        if (first_band >= end_band) continue;
        if (!Steps(static_cast<uint64_t>(end_band - first_band))) return;
        if (const std::optional<int64_t> border = geometry_.BorderColumn(edge)) {
          // Along a cell border: it meets no open square and lies left of
          // the reference points from its own column on.
          if (*border > column) {
            const uint64_t right = BitsFrom(*border - column);
            for (int64_t band = first_band; band < end_band; ++band) {
              parity[static_cast<size_t>(band - row)] ^= right;
            }
          }
          continue;
        }
        auto stepper = geometry_.StepperAt(edge, first_band, exact_area);
        for (int64_t band = first_band; band < end_band; ++band, stepper.Next()) {
          const BandCrossing crossing = stepper.Crossing();
          const size_t r = static_cast<size_t>(band - row);
          // Edges left of the first column's reference point are in its
          // parity already.
          if (crossing.right_of > column) parity[r] ^= BitsFrom(crossing.right_of - column);
          if (pairs && crossing.right_of >= column && crossing.right_of <= column + side) {
            row_crossings_[r].push_back(crossing.right_of - column);
          }
          if (!exact_area) continue;  // the centres need the parity alone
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
        if (pairs) covered[at] |= EqualPairCells(row_crossings_[at], parity[at], side);
        uniform_in[at] |= parity[at] & ~chords[at];
      }
    }
    TileRows members{};
    uint64_t chord_steps = 0;
    for (int r = 0; r < rows; ++r) {
      const size_t at = static_cast<size_t>(r);
      if (!exact_area) {
        members[at] = covered[at] & in_grid;
        continue;
      }
      uint64_t row_members = MembersUnjudged(uniform_in[at], chords_once[at] & ~chords_twice[at]);
      uint64_t several = chords_twice[at] & ~uniform_in[at] & in_grid;
      if (several != 0) GatherCellChords(row_chords_[at], several);
      chord_steps += row_chords_[at].size();
      for (; several != 0; several &= several - 1) {
        const int c = std::countr_zero(several);
        if (ChordsCover(row + r, column + c, at, c)) row_members |= uint64_t{1} << c;
      }
      members[at] = row_members & in_grid;
    }
    if (!Steps(chord_steps)) return;  // once a tile: the meter is a virtual call
    EmitTile(members, row, column, level);
  }

  // The cells of a tile row that the area modes take without judging them,
  // of those held by an outline without chords there (`uniform_in`) and
  // those with one chord (`one_chord`), which splits the cell between in
  // and out: kOverlap takes both, kInside the first, kBoundary those of the
  // second that the first does not hold.
  uint64_t MembersUnjudged(uint64_t uniform_in, uint64_t one_chord) const {
    switch (mode_) {
      case ContainmentMode::kOverlap:
        return uniform_in | one_chord;
      case ContainmentMode::kBoundary:
        return one_chord & ~uniform_in;
      default:
        return uniform_in;
    }
  }

  // The scan's rule for a pair of equal crossings: a pair (l, l) gives the
  // cells l - 1 and l. `crossings` are one outline's crossings of one row at
  // columns l (relative to the tile) that reach the tile, 0 .. side;
  // `parity` its cells by the count of crossings at or left of them. Where
  // m crossings share a column l, some two of them pair up when m >= 3, or
  // when m == 2 and an even number lie left of l (cell l - 1 is out).
  static uint64_t EqualPairCells(std::vector<int64_t>& crossings, uint64_t parity, int side) {
    if (crossings.size() < 2) return 0;
    std::sort(crossings.begin(), crossings.end());
    uint64_t cells = 0;
    for (size_t k = 0; k < crossings.size();) {
      const int64_t l = crossings[k];
      size_t m = 1;
      while (k + m < crossings.size() && crossings[k + m] == l) ++m;
      k += m;
      if (m < 2) continue;
      // Cell l - 1 by the parity; left of the tile, from cell 0 less the m.
      const bool before =
          l > 0 ? ((parity >> (l - 1)) & 1) != 0 : ((parity & 1) != 0) != (m % 2 == 1);
      if (m == 2 && before) continue;
      if (l > 0) cells |= uint64_t{1} << (l - 1);
      if (l < side) cells |= uint64_t{1} << l;
    }
    return cells;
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
    const CellChordsOf<Edge> chords{chord_edges_, chord_outlines_, chord_parities_};
    const auto covered = [&](CellRule rule) {
      return geometry_.Covered(judge_, band, column, chords, rule);
    };
    switch (mode_) {
      case ContainmentMode::kOverlap:
        return covered(CellRule::kSomeArea);
      case ContainmentMode::kBoundary:
        return covered(CellRule::kSomeArea) && !covered(CellRule::kAllArea);
      default:
        return covered(CellRule::kAllArea);
    }
  }

  // Writes the member cells of the tile of `level` at (row, column) as the
  // largest cells that hold only members.
  void EmitTile(const TileRows& members, int64_t row, int64_t column, int level) {
    switch (tile_blocks_.Summarize(members, static_cast<int>(SideAt(level)))) {
      case TileBlocks::Content::kEmpty:
        return;
      case TileBlocks::Content::kFull:
        output_->PutBlock(row, column, level);
        return;
      case TileBlocks::Content::kMixed:
        tile_blocks_.Emit(
            members,
            CellCode::FromCell(static_cast<uint32_t>(row), static_cast<uint32_t>(column), nquits_),
            output_->MixedTile());
        return;
    }
  }

  // Counts a block of `level` as done for the progress report.
  void Done(int level) {
    if (!meter_->Add(uint64_t{1} << (CellCode::kQuitBits * (nquits_ - level)))) {
      cancelled_ = true;
    }
  }

  // Counts steps of work for the progress report; false once the build is
  // cancelled.
  bool Steps(uint64_t steps) {
    if (!meter_->AddSteps(steps)) cancelled_ = true;
    return !cancelled_;
  }

  const Geometry& geometry_;
  const std::vector<Edge>& edges_;
  const std::vector<GridBox>& boxes_;
  size_t outline_count_;
  int nquits_;
  int64_t ndiv_;
  ContainmentMode mode_;
  ModeOutput* output_ = nullptr;
  AreaMeter* meter_ = nullptr;
  std::vector<Level> levels_;
  bool cancelled_ = false;
  // Scratch of SweepTile.
  std::vector<TileRows> group_parities_;                     // per group: at each reference point
  std::array<std::vector<RowChord>, kTileBits> row_chords_;  // per tile row, in group order
  std::array<std::vector<const RowChord*>, kTileBits> cell_chords_;  // per cell of one row
  std::vector<const Edge*> chord_edges_;
  std::vector<uint32_t> chord_outlines_;
  std::vector<uint8_t> chord_parities_;
  typename Geometry::Judge judge_;
  std::array<std::vector<int64_t>, kTileBits>
      row_crossings_;  // per tile row, with the scan's pairs
  TileBlocks tile_blocks_;
};

}  // namespace

namespace {

// The build on several threads: the plan's jobs built by workers while the
// calling thread passes on, in order, the blocks decided above them and the
// jobs' codes (ordered_jobs.h).
template <typename Geometry>
class ThreadedModeBuild {
 public:
  using Level = typename ModeBuild<Geometry>::Level;

  ThreadedModeBuild(const ModeInput<Geometry>& input, int threads, ProgressMeter& progress,
                    ModeOutput& output)
      : input_(input), threads_(threads), progress_(progress), output_(output) {}

  // False when it was cancelled; rethrows the first error of any thread.
  bool Run() {
    Jobs jobs(
        threads_, progress_,
        [this](AreaMeter& meter, const typename Jobs::Add& add) { Plan(meter, add); },
        [this] { return std::make_unique<Builder>(input_); });
    return jobs.Run([&] { return Deliver(jobs); });
  }

 private:
  // A block of the plan, in code order: decided above the jobs, or a job's.
  struct PlannedBlock {
    int level;
    int64_t row;
    int64_t column;
    Fill fill;     // kPartial: a job's
    Level groups;  // a job's
  };
  using Jobs = OrderedJobs<PlannedBlock>;

  // One worker's build, kept from job to job.
  class Builder final : public JobBuilder<PlannedBlock> {
   public:
    explicit Builder(const ModeInput<Geometry>& input) : input_(input), build_(input) {}
    bool Build(const PlannedBlock& block, CoverSink& codes, AreaMeter& meter) override {
      ModeOutput output(codes, input_.grid);
      return build_.RunJob(block.level, block.row, block.column, block.groups, output, meter);
    }

   private:
    const ModeInput<Geometry>& input_;
    ModeBuild<Geometry> build_;
  };

  void Plan(AreaMeter& meter, const typename Jobs::Add& add) {
    ModeBuild<Geometry> planner(input_);
    planner.Plan(JobPlan::For(threads_, input_.grid.Quits()), meter,
                 [&add](int level, int64_t row, int64_t column, Fill fill, const Level& groups) {
                   const bool job = fill == Fill::kPartial;
                   add({level, row, column, fill, job ? groups : Level{}}, job);
                 });
  }

  bool Deliver(Jobs& jobs) {
    while (const PlannedBlock* next = jobs.Next()) {
      const PlannedBlock block{next->level, next->row, next->column, next->fill, {}};
      const std::optional<bool> taken =
          jobs.Take([this](std::span<const CellCode> codes) { output_.PutDirect(codes); });
      if (!taken) return false;
      if (block.fill == Fill::kFull || *taken)
        output_.PutBlock(block.row, block.column, block.level);
      const int shift = CellCode::kQuitBits * (input_.grid.Quits() - block.level);
      if (!progress_.AddArea(uint64_t{1} << shift)) return false;
    }
    return true;
  }

  const ModeInput<Geometry>& input_;
  const int threads_;
  ProgressMeter& progress_;
  ModeOutput& output_;
};

template <typename Geometry>
CoverReport StreamModeCover(const Geometry& geometry, std::span<const Outline> outlines,
                            const CoverOptions& options, CoverSink& sink) {
  const ModeInput<Geometry> input(geometry, outlines, options);
  ModeOutput output(sink, options.grid);
  ProgressMeter progress(options.progress, options.grid);
  const int threads = BuildThreads(options, [&input] { return input.EdgeRowsInGrid(); });
  bool complete = false;
  if (threads > 1 && ModeBuild<Geometry>(input).RootIsPartial()) {
    ThreadedModeBuild<Geometry> build(input, threads, progress, output);
    complete = build.Run();
  } else {
    ReportingMeter meter(progress);
    ModeBuild<Geometry> build(input);
    complete = build.Run(output, meter);
  }
  if (complete) output.Finish();
  CoverReport report;
  report.status = complete ? CoverStatus::kComplete : CoverStatus::kCancelled;
  report.codes = output.Delivered();
  return report;
}

}  // namespace

CoverReport StreamExactCover(std::span<const Outline> outlines, const CoverOptions& options,
                             CoverSink& sink) {
  return StreamModeCover(IntegerGeometry{}, outlines, options, sink);
}

CoverReport StreamRealCover(std::span<const Outline> outlines, const Extent& extent,
                            const CoverOptions& options, CoverSink& sink) {
  return StreamModeCover(RealModeGeometry(extent, options), outlines, options, sink);
}

}  // namespace tessary
