// Region builds of arbitrary outlines, aborted by the hook at a chosen row or
// left to finish.
//
// Input: a mode byte, ndiv (u16), the hook call that aborts (u16, 0 for
// none), the vertex count (u8), a row and a column offset (i32 each), then a
// row and a column (u16 each) per vertex. The mode decides how these map to
// coordinates:
//   0  rows -1 .. side - 1, columns -2 .. side + 2, ndiv 1 .. 256
//   1  rows as 0, columns anywhere in 32 bits
//   2  ndiv 1 .. 32, 65 rows from a 16-bit offset, columns near another
//   3  as 2 with 32-bit offsets and far-apart columns
// where side = 2^MaxQuits(). Every build scans at most a few hundred rows;
// outlines whose rows hold more than kMaxUnitCells unit cells in all are
// passed over, which keeps builds (cell by cell ones above all) and the
// model short without narrowing the grids, codes or shapes explored.
//
// The list must be node for node the one the plain model of the list
// process gives (ListProcess): after the rows scanned when the hook aborts,
// after the closing passes when it does not.
//
// While the rows stay inside 0 .. side - 1 the list must be strictly
// ascending, no node may contain another, the unit cells covered must be
// exactly the unit cells of the rows scanned (once each), and a finished
// build must leave no block of one or more quits that could still merge.
// Rows outside the grid wrap onto each other, so a cell may lie in two nodes
// and blocks may stay unmerged; there the nodes together must still cover
// exactly the wrapped unit cells of the rows scanned.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "scan_model.h"
#include "tessary/qcreg.h"

// The checks below are kept out of the coverage the fuzzer steers by, so
// that it looks for new paths through the engine rather than the checker.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

namespace {

constexpr int64_t kMaxUnitCells = 8192;

struct HookState {
  int64_t calls = 0;
  int64_t abort_at = 0;  // 0: never
  int16_t last_pct = 0;
  bool pct_in_order = true;
};

HookState hook;

int16_t FuzzHook(int16_t pct_complete) {
  ++hook.calls;
  if (pct_complete < hook.last_pct || pct_complete > 100) hook.pct_in_order = false;
  hook.last_pct = pct_complete;
  return hook.calls == hook.abort_at ? 1 : 0;
}

int16_t QuitsFor(int32_t ndiv) {
  int16_t n = 0;
  while ((int64_t{1} << n) < ndiv) ++n;
  return n;
}

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}

struct Outline {
  std::vector<Point> points;
  int32_t ndiv = 1;
  uint16_t abort_raw = 0;
};

Outline ReadOutline(FuzzInput& in) {
  Outline outline;
  const int mode = in.U8() % 4;
  const uint16_t ndiv_raw = in.U16();
  outline.abort_raw = in.U16();
  const uint8_t count_raw = in.U8();
  const int32_t row_offset = static_cast<int32_t>(in.U32());
  const int32_t col_offset = static_cast<int32_t>(in.U32());
  const bool small_grid = mode >= 2;
  outline.ndiv = 1 + ndiv_raw % (small_grid ? 32 : 256);
  const int64_t side = int64_t{1} << QuitsFor(outline.ndiv);
  const int count = count_raw % (small_grid ? 33 : 65);
  for (int v = 0; v < count; ++v) {
    const uint16_t ri = in.U16();
    const uint16_t rj = in.U16();
    const int16_t sj = static_cast<int16_t>(rj);
    Point p{};
    switch (mode) {
      case 0:
        p.i = static_cast<int32_t>(-1 + ri % (side + 1));
        p.j = static_cast<int32_t>(-2 + rj % (side + 5));
        break;
      case 1:
        p.i = static_cast<int32_t>(-1 + ri % (side + 1));
        p.j = Clamp32(int64_t{sj} * 65536 + (rj & 0xFF));
        break;
      case 2:
        p.i = static_cast<int16_t>(row_offset) + ri % 65;
        p.j = static_cast<int16_t>(col_offset) + rj % 201 - 100;
        break;
      default:
        p.i = Clamp32(int64_t{row_offset} + ri % 65);
        p.j = Clamp32(int64_t{col_offset} + int64_t{sj} * 1024);
        break;
    }
    outline.points.push_back(p);
  }
  return outline;
}

NO_COVERAGE std::string Text(const QuadCode& qc) {
  std::ostringstream out;
  out << qc;
  return out.str();
}

// Unit cells the rows of the outline add to the list, duplicates counted:
// per span the columns from the left crossing to one before the right one
// (both ends when they are equal), at most side.
NO_COVERAGE int64_t UnitCellsAdded(const std::vector<Point>& points, int64_t side) {
  int64_t cells = 0;
  for (const tessary::model::RowCrossings& row : tessary::model::Crossings(points)) {
    for (std::size_t k = 0; k + 1 < row.columns.size(); k += 2) {
      const int64_t left = row.columns[k], right = row.columns[k + 1];
      cells += std::min(std::abs(right - 1 - left) + 1, side);
    }
  }
  return cells;
}

// The list, node for node, against the plain model of the list process.
NO_COVERAGE void CheckListProcess(const Region& reg, const Outline& outline, int16_t nquits,
                                  bool aborted, int64_t rows_scanned) {
  tessary::model::ListProcess process(nquits);
  process.RunRows(outline.points, aborted ? rows_scanned : -1);
  FUZZ_CHECK(tessary::model::ListCodes(reg) == process.list());
}

// Unit cells of the rows scanned (all rows for row_limit < 0), by the plain
// crossing model, as a side x side map; rows and columns keep their low
// bits as codes do.
// The side x side maps below are kept from one input to the next, so that
// each run reuses their memory instead of faulting in fresh pages.
NO_COVERAGE std::vector<uint8_t>& ClearedMap(std::vector<uint8_t>& map, int64_t side) {
  map.assign(static_cast<std::size_t>(side * side), 0);
  return map;
}

NO_COVERAGE const std::vector<uint8_t>& ExpectedCells(const std::vector<Point>& points,
                                                      int64_t side, int64_t row_limit) {
  static std::vector<uint8_t> map;
  std::vector<uint8_t>& cells = ClearedMap(map, side);
  for (const tessary::model::RowCrossings& row : tessary::model::Crossings(points, row_limit)) {
    for (std::size_t k = 0; k + 1 < row.columns.size(); k += 2) {
      int64_t first = row.columns[k], last = row.columns[k + 1] - 1;
      if (first > last) std::swap(first, last);  // equal crossings: c - 1 and c
      if (last - first >= side) last = first + side - 1;
      for (int64_t j = first; j <= last; ++j) {
        cells[static_cast<std::size_t>((row.row & (side - 1)) * side + (j & (side - 1)))] = 1;
      }
    }
  }
  return cells;
}

// True when every cell of the block of the given side at (r0, c0) is
// expected.
NO_COVERAGE bool BlockFull(const std::vector<uint8_t>& cells, int64_t side, int64_t r0, int64_t c0,
                           int64_t block_side) {
  for (int64_t r = r0; r < r0 + block_side; ++r) {
    for (int64_t c = c0; c < c0 + block_side; ++c) {
      if (!cells[static_cast<std::size_t>(r * side + c)]) return false;
    }
  }
  return true;
}

NO_COVERAGE void CheckInsideGrid(Region& reg, const Outline& outline, int16_t nquits, bool aborted,
                                 int64_t rows_scanned) {
  const int64_t side = int64_t{1} << nquits;
  const std::vector<uint8_t>& expected =
      ExpectedCells(outline.points, side, aborted ? rows_scanned : -1);
  static std::vector<uint8_t> map;
  std::vector<uint8_t>& covered = ClearedMap(map, side);

  // Strictly ascending, no code containing another, no group of four left.
  FUZZ_CHECK(tessary::IsNormalizedRegion(reg));
  int64_t nodes = 0;
  std::vector<std::string> codes;
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    ++nodes;
    FUZZ_CHECK(nodes <= side * side);
    codes.push_back(Text(*qcn));

    int32_t bi = 0, bj = 0;
    int16_t nq = 0;
    qcn->ToIJ(bi, bj, nq);
    FUZZ_CHECK(nq == qcn->nquits && nq <= nquits && (nquits == 0 || nq >= 1));
    const int m = nquits - nq;
    const int64_t block_side = int64_t{1} << m;
    const int64_t r0 = int64_t{static_cast<uint32_t>(bi)} << m;
    const int64_t c0 = int64_t{static_cast<uint32_t>(bj)} << m;
    for (int64_t r = r0; r < r0 + block_side; ++r) {
      for (int64_t c = c0; c < c0 + block_side; ++c) {
        uint8_t& count = covered[static_cast<std::size_t>(r * side + c)];
        FUZZ_CHECK(count == 0);  // no cell in two nodes
        count = 1;
      }
    }
    // A finished build merges every block of one or more quits it can.
    if (!aborted && nq >= 2) {
      const int64_t parent_side = block_side * 2;
      const int64_t pr = r0 & ~(parent_side - 1), pc = c0 & ~(parent_side - 1);
      FUZZ_CHECK(!BlockFull(expected, side, pr, pc, parent_side));
    }
  }
  FUZZ_CHECK(covered == expected);
  FUZZ_CHECK(reg.NumQC() == (aborted ? 0 : nodes));

  // Membership of unit cells answers the same, aborted or not.
  uint32_t probe = static_cast<uint32_t>(nodes * 2654435761u + outline.points.size());
  for (int n = 0; n < 16; ++n) {
    probe = probe * 1664525u + 1013904223u;
    const int64_t r = (probe >> 8) & (side - 1), c = (probe >> 20) & (side - 1);
    const QuadCode cell(static_cast<int32_t>(r), static_cast<int32_t>(c), nquits);
    FUZZ_CHECK(reg.InRegion(cell) == expected[static_cast<std::size_t>(r * side + c)]);
  }

  // On small grids, the finished list is the model's set of largest blocks.
  if (!aborted && nquits >= 1 && side <= 32) {
    FUZZ_CHECK(codes == tessary::model::LargestBlocks(
                            tessary::model::ScanCells(outline.points, nquits), nquits));
  }
}

// Outlines whose rows leave the grid: the union of the nodes' cells.
NO_COVERAGE void CheckWrapped(Region& reg, const Outline& outline, int16_t nquits, bool aborted,
                              int64_t rows_scanned) {
  const int64_t side = int64_t{1} << nquits;
  const std::vector<uint8_t>& expected =
      ExpectedCells(outline.points, side, aborted ? rows_scanned : -1);
  static std::vector<uint8_t> map;
  std::vector<uint8_t>& covered = ClearedMap(map, side);
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    int32_t bi = 0, bj = 0;
    int16_t nq = 0;
    qcn->ToIJ(bi, bj, nq);
    const int m = nquits - nq;
    const int64_t r0 = int64_t{static_cast<uint32_t>(bi)} << m;
    const int64_t c0 = int64_t{static_cast<uint32_t>(bj)} << m;
    for (int64_t r = r0; r < r0 + (int64_t{1} << m); ++r) {
      for (int64_t c = c0; c < c0 + (int64_t{1} << m); ++c) {
        covered[static_cast<std::size_t>(r * side + c)] = 1;
      }
    }
  }
  FUZZ_CHECK(covered == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Outline outline = ReadOutline(in);

  int64_t min_i = 0, max_i = 0;
  for (std::size_t v = 0; v < outline.points.size(); ++v) {
    min_i = v == 0 ? outline.points[v].i : std::min<int64_t>(min_i, outline.points[v].i);
    max_i = v == 0 ? outline.points[v].i : std::max<int64_t>(max_i, outline.points[v].i);
  }
  const int64_t rows = max_i - min_i;
  if (UnitCellsAdded(outline.points, int64_t{1} << QuitsFor(outline.ndiv)) > kMaxUnitCells) {
    return -1;  // not kept in the corpus
  }
  hook = HookState{};
  if (outline.abort_raw != 0) hook.abort_at = 1 + (outline.abort_raw - 1) % (rows + 1);
  const bool aborted = hook.abort_at >= 1 && hook.abort_at <= rows;

  SetRegionYieldFunc(FuzzHook);
  PointListHeader header{static_cast<int16_t>(outline.points.size()), outline.ndiv,
                         outline.points.data()};
  Region reg(header);
  const int16_t nquits = reg.MaxQuits();
  FUZZ_CHECK(nquits == QuitsFor(outline.ndiv));

  // The hook runs once per row until it aborts, with progress in order.
  FUZZ_CHECK(reg.aborted == (aborted ? 1 : 0));
  FUZZ_CHECK(hook.calls == (aborted ? hook.abort_at : rows));
  FUZZ_CHECK(hook.pct_in_order);
  if (!aborted && rows > 0) FUZZ_CHECK(hook.last_pct == 100);
  if (aborted) FUZZ_CHECK(reg.NumQC() == 0);

  // Nodes are unit cells or blocks merged from them, whatever the rows.
  int64_t nodes = 0;
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    ++nodes;
    FUZZ_CHECK(qcn->nquits <= nquits && (nquits == 0 || qcn->nquits >= 1));
  }
  if (!aborted) FUZZ_CHECK(reg.NumQC() == nodes);
  if (rows == 0) FUZZ_CHECK(reg.first_qcnode == nullptr);

  CheckListProcess(reg, outline, nquits, aborted, hook.calls);
  const int64_t side = int64_t{1} << nquits;
  if (rows > 0 && min_i + 1 >= 0 && max_i <= side - 1) {
    CheckInsideGrid(reg, outline, nquits, aborted, hook.calls);
  } else if (rows > 0 && side <= 32) {
    CheckWrapped(reg, outline, nquits, aborted, hook.calls);
  }
  SetRegionYieldFunc(DefaultRegionYieldFunc);
  return 0;
}
