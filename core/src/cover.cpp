// The cover build: a depth-first descent of the quadtree in ascending code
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
// (cover_tile.h).
//
// Codes go out through a small stack of held full blocks: a full block is
// held until its three siblings are known, four full siblings become their
// parent, and anything else releases what is held, in order.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cover_edges.h"
#include "cover_tile.h"
#include "mode_cover.h"
#include "tessary/cover.h"

namespace tessary {
namespace {

constexpr int kTileLevels = 6;  // tiles of 2^6 = kTileBits cells per side
static_assert(int64_t{1} << kTileLevels == kTileBits);
constexpr size_t kBatchCodes = 4096;  // codes handed to the sink at once
constexpr int kPercent = 100;

// ---------------------------------------------------------------------------
// Input checks and edges.

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// True when every vertex of the ring lies on the line through its first
// vertex and the first vertex apart from it: the ring encloses nothing.
bool AllOnOneLine(std::span<const Vertex> ring) {
  const Vertex& a = ring[0];
  const Vertex* b = nullptr;
  for (const Vertex& v : ring) {
    if (v.i == a.i && v.j == a.j) continue;
    if (b == nullptr) {
      b = &v;
      continue;
    }
    const __int128 cross = static_cast<__int128>(b->i - a.i) * (v.j - a.j) -
                           static_cast<__int128>(b->j - a.j) * (v.i - a.i);
    if (cross != 0) return false;
  }
  return true;
}

constexpr size_t kMinRingVertices = 3;

bool RingEncloses(std::span<const Vertex> ring) {
  return ring.size() >= kMinRingVertices && !AllOnOneLine(ring);
}

// The first thing wrong with the input, if any.
std::optional<std::string> InputError(std::span<const Outline> outlines, int64_t ndiv) {
  if (ndiv < 1 || ndiv > kMaxDivisions) {
    return "ndiv " + std::to_string(ndiv) + " is outside 1 .. " + std::to_string(kMaxDivisions);
  }
  if (outlines.size() > std::numeric_limits<uint32_t>::max()) {
    return "more than 2^32 - 1 outlines";
  }
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      for (const Vertex& v : outlines[o].Ring(r)) {
        if (!FitsInt32(v.i) || !FitsInt32(v.j)) {
          return "outline " + std::to_string(o) + ", ring " + std::to_string(r) + ": vertex (" +
                 std::to_string(v.i) + ", " + std::to_string(v.j) +
                 ") lies outside the 32-bit range";
        }
      }
    }
  }
  return std::nullopt;
}

// Every edge of the rings that enclose something, outline by outline;
// edges of no length are left out.
std::vector<CoverEdge> CollectEdges(std::span<const Outline> outlines) {
  std::vector<CoverEdge> edges;
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (uint64_t r = 0; r < outlines[o].RingCount(); ++r) {
      const std::span<const Vertex> ring = outlines[o].Ring(r);
      if (!RingEncloses(ring)) continue;
      for (size_t v = 0; v < ring.size(); ++v) {
        const Vertex& a = ring[v];
        const Vertex& b = ring[v == 0 ? ring.size() - 1 : v - 1];
        if (a.i == b.i && a.j == b.j) continue;
        edges.push_back(MakeCoverEdge(a.i, a.j, b.i, b.j, static_cast<uint32_t>(o)));
      }
    }
  }
  return edges;
}

int QuitsFor(int64_t ndiv) {
  int n = 0;
  while ((int64_t{1} << n) < ndiv) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Output.

// Holds full blocks until their siblings are known and hands the codes to
// the sink in batches.
class CodeOutput {
 public:
  explicit CodeOutput(CoverSink& sink) : sink_(sink) { batch_.reserve(kBatchCodes); }

  void Hold(CellCode code) { held_.push_back(code); }

  // The last four held blocks are siblings; they give way to their parent,
  // which the caller holds in turn.
  void DropLastFour() { held_.resize(held_.size() - 4); }

  // Every held block is final: out with them, in order.
  void Release() {
    for (const CellCode code : held_) {
      batch_.push_back(code);
      if (batch_.size() == kBatchCodes) PutBatch();
    }
    held_.clear();
  }

  // Hands over what is final; held blocks are not.
  void PutBatch() {
    if (batch_.empty()) return;
    sink_.Put(batch_);
    delivered_ += batch_.size();
    batch_.clear();
  }

  uint64_t Delivered() const { return delivered_; }

 private:
  CoverSink& sink_;
  std::vector<CellCode> held_;  // at most three per open level, plus four
  std::vector<CellCode> batch_;
  uint64_t delivered_ = 0;
};

// ---------------------------------------------------------------------------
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

Reach ReachOfColumns(int64_t low, int64_t high, Span columns) {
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
  std::array<int64_t, kKept> rows_{};
  std::array<int64_t, kKept> columns_{};
  int known_ = 0;
};

// How a non-horizontal edge meets the block of the given rows and columns:
// its rounded-up columns over the rows it is read at there, and at the row
// below when it ends there (the parity between rows needs that one too).
Reach ReachOfSloped(const CoverEdge& edge, EdgeColumns& columns, Span rows, Span block_columns) {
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
Reach ReachOfLevel(const CoverEdge& edge, Span rows, Span columns) {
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

// ---------------------------------------------------------------------------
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
  CoverBuild(const std::vector<CoverEdge>& edges, int nquits, int64_t ndiv,
             const CoverProgress& progress, CodeOutput& output)
      : edges_(edges),
        nquits_(nquits),
        ndiv_(ndiv),
        progress_(progress),
        output_(output),
        levels_(static_cast<size_t>(nquits) + 1) {}

  // Runs the whole build; false when it was cancelled.
  bool Run() {
    const Block root{0, 0, 0, int64_t{1} << nquits_};
    BlockEdges<EdgeIndex> root_edges;
    CollectRoot(root, root_edges);
    const Fill fill = Visit(root, root_edges);
    if (cancelled_) return false;
    if (fill == Fill::kFull) HoldFullRoot(root);
    output_.Release();
    return true;
  }

 private:
  // The root's outlines, their parity at cell (0, 0) and their edges that
  // reach the grid.
  void CollectRoot(const Block& root, BlockEdges<EdgeIndex>& mine) {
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
  void HoldFullRoot(const Block& root) {
    if (nquits_ == 0) {
      output_.Hold(CellCode::Root());
      return;
    }
    for (int quit = 0; quit < 4; ++quit) output_.Hold(CodeOf(root.Child(quit)));
  }

  CellCode CodeOf(const Block& block) const {
    const int shift = nquits_ - block.level;
    return CellCode::FromCell(static_cast<uint32_t>(block.row >> shift),
                              static_cast<uint32_t>(block.column >> shift), block.level);
  }

  Fill Visit(const Block& block, const BlockEdges<EdgeIndex>& mine) {
    if (block.row >= ndiv_ || block.column >= ndiv_) return Done(block, Fill::kPartial);
    const bool in_grid = block.row + block.size <= ndiv_ && block.column + block.size <= ndiv_;
    if (mine.covered && in_grid) return Done(block, Fill::kFull);
    if (!mine.covered && mine.groups.empty()) return Done(block, Fill::kPartial);
    if (block.size <= kTileBits) return Done(block, SweepTile(block, mine));

    std::array<BlockEdges<EdgeIndex>, 4>& children = levels_[static_cast<size_t>(block.level)];
    Split(block, mine, children);
    int full = 0;
    for (int quit = 0; quit < 4; ++quit) {
      const Block child = block.Child(quit);
      const Fill fill = Visit(child, children[static_cast<size_t>(quit)]);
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

  // Counts the block as done for the progress report.
  Fill Done(const Block& block, Fill fill) {
    area_done_ += static_cast<uint64_t>(block.size) * static_cast<uint64_t>(block.size);
    const uint64_t side = uint64_t{1} << nquits_;
    const double fraction = static_cast<double>(area_done_) / static_cast<double>(side * side);
    const int percent = static_cast<int>(fraction * kPercent);
    if (percent > percent_reported_) {
      percent_reported_ = percent;
      if (progress_ && !progress_(fraction)) cancelled_ = true;
    }
    return fill;
  }

  // The four children's outlines, parities and edges.
  void Split(const Block& block, const BlockEdges<EdgeIndex>& mine,
             std::array<BlockEdges<EdgeIndex>, 4>& children) {
    for (BlockEdges<EdgeIndex>& child : children) {
      child.Clear();
      child.covered = mine.covered;
    }
    if (mine.covered) return;  // every cell of the block is held already
    for (const Group& group : mine.groups) SplitGroup(block, mine, group, children);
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
      EdgeColumns at(edge);
      if (edge.Horizontal()) {
        up_first_column ^= edge.top_row >= block.row && edge.top_row < mid_row &&
                           edge.LeftColumn() <= block.column && block.column < edge.RightColumn();
        for (int quit = 0; quit < 4; ++quit) {
          const Reach reach = ReachOfLevel(edge, rows[quit >> 1], columns[quit & 1]);
          Keep(children[static_cast<size_t>(quit)], e, reach, counts[static_cast<size_t>(quit)]);
        }
        continue;
      }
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

  // True when the edge is read at row h with its column in first + 1 ..
  // last: it changes the parity between cells (h, first) and (h, last).
  static bool CrossesBetween(const CoverEdge& edge, EdgeColumns& at, int64_t h, int64_t first,
                             int64_t last) {
    if (!edge.ActiveAt(h) || edge.RightColumn() <= first || edge.LeftColumn() > last) return false;
    const int64_t column = at.At(h);
    return column > first && column <= last;
  }

  Fill SweepTile(const Block& block, const BlockEdges<EdgeIndex>& mine) {
    TileSweep sweep(block.row, block.column, static_cast<int>(block.size), ndiv_, ndiv_);
    if (mine.covered) {
      sweep.FillAll();
      return EmitTileBlock(sweep.Rows(), block, 0, 0, block.size);
    }
    for (const Group& group : mine.groups) {
      for (size_t k = group.begin; k < group.end; ++k) {
        sweep.AddEdge(edges_[static_cast<size_t>(mine.edges[k])]);
      }
      sweep.FinishOutline(group.parity);
    }
    return EmitTileBlock(sweep.Rows(), block, 0, 0, block.size);
  }

  // The blocks of the tile's cells rows r .. r + size - 1, columns k ..
  // k + size - 1 (relative to the tile).
  Fill EmitTileBlock(const TileRows& cells, const Block& tile, int r, int k, int64_t size) {
    const uint64_t mask = (size >= kTileBits ? ~uint64_t{0} : (uint64_t{1} << size) - 1) << k;
    uint64_t all = ~uint64_t{0};
    uint64_t any = 0;
    for (int row = r; row < r + size; ++row) {
      all &= cells[static_cast<size_t>(row)];
      any |= cells[static_cast<size_t>(row)];
    }
    if ((all & mask) == mask) return Fill::kFull;
    if ((any & mask) == 0) return Fill::kPartial;
    const int half = static_cast<int>(size / 2);
    const int level = tile.level + CountLevels(tile.size / size);
    for (int quit = 0; quit < 4; ++quit) {
      const int child_r = r + (quit >> 1) * half;
      const int child_k = k + (quit & 1) * half;
      if (EmitTileBlock(cells, tile, child_r, child_k, half) == Fill::kFull) {
        output_.Hold(CodeOf({tile.row + child_r, tile.column + child_k, level + 1, half}));
      } else {
        output_.Release();
      }
    }
    return Fill::kPartial;
  }

  static int CountLevels(int64_t ratio) {
    int levels = 0;
    while ((int64_t{1} << levels) < ratio) ++levels;
    return levels;
  }

  const std::vector<CoverEdge>& edges_;
  const int nquits_;
  const int64_t ndiv_;
  const CoverProgress& progress_;
  CodeOutput& output_;
  // Per level: the children of the block being split there.
  std::vector<std::array<BlockEdges<EdgeIndex>, 4>> levels_;
  uint64_t area_done_ = 0;
  int percent_reported_ = 0;
  bool cancelled_ = false;
};

template <typename EdgeIndex>
bool RunBuild(const std::vector<CoverEdge>& edges, int nquits, int64_t ndiv,
              const CoverProgress& progress, CodeOutput& output) {
  CoverBuild<EdgeIndex> build(edges, nquits, ndiv, progress, output);
  return build.Run();
}

// Gathers the codes into a vector.
class VectorSink : public CoverSink {
 public:
  explicit VectorSink(std::vector<CellCode>& codes) : codes_(codes) {}
  void Put(std::span<const CellCode> codes) override {
    codes_.insert(codes_.end(), codes.begin(), codes.end());
  }
  void Finish(bool complete) override {
    if (!complete) codes_.clear();
  }

 private:
  std::vector<CellCode>& codes_;
};

}  // namespace

CoverReport StreamCover(std::span<const Outline> outlines, const CoverOptions& options,
                        CoverSink& sink) {
  CoverReport report;
  if (std::optional<std::string> error = InputError(outlines, options.ndiv)) {
    report.status = CoverStatus::kBadInput;
    report.error = *error;
    sink.Finish(false);
    return report;
  }
  report.nquits = QuitsFor(options.ndiv);
  if (options.mode != ContainmentMode::kScan) {
    return StreamModeCover(outlines, options, report.nquits, sink);
  }
  const std::vector<CoverEdge> edges = CollectEdges(outlines);
  CodeOutput output(sink);
  const bool small = edges.size() <= std::numeric_limits<uint32_t>::max();
  const bool complete =
      small ? RunBuild<uint32_t>(edges, report.nquits, options.ndiv, options.progress, output)
            : RunBuild<uint64_t>(edges, report.nquits, options.ndiv, options.progress, output);
  output.PutBatch();
  report.codes = output.Delivered();
  report.status = complete ? CoverStatus::kComplete : CoverStatus::kCancelled;
  sink.Finish(complete);
  return report;
}

CoverReport MakeCover(std::span<const Outline> outlines, const CoverOptions& options,
                      std::vector<CellCode>& codes) {
  codes.clear();
  VectorSink sink(codes);
  return StreamCover(outlines, options, sink);
}

}  // namespace tessary
