#include "tessary/qcreg.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <ostream>
#include <span>
#include <vector>

#include "region/block_stream.h"
#include "region/edge_scan.h"
#include "tessary/grid.h"

namespace {

using tessary::BlockStream;
using tessary::ColumnSpan;
using tessary::EdgeScan;

// The global and the active edge table. Only one build runs at a time, so
// one scan serves the process.
EdgeScan edge_scan;

RegionHook RegionYieldFunc = DefaultRegionYieldFunc;

// A merging pass is due whenever more columns than this were added since
// the last one.
constexpr int64_t kColumnsPerPass = 100;

// A row built cell by cell calls the hook between its cells too whenever
// this many steps (a cell, a node passed on the way to its place) were made
// since the last call: such a row can hold 2^30 cells.
constexpr int64_t kStepsPerRowHook = int64_t{1} << 20;

// Outlines that cannot be read give an empty region. An outline of no
// vertices is read like any other: it has no edges.
bool IsUnreadableOutline(const PointListHeader& vertex_list) {
  return vertex_list.ndiv < 1 || vertex_list.length < 0 ||
         (vertex_list.length > 0 && vertex_list.pointptr == nullptr);
}

// Unlinks and frees the three nodes after `first`, which becomes their
// parent.
void MergeGroup(QCNode* first) {
  QCNode* member = first->next;
  for (int k = 0; k < 3; ++k) {
    QCNode* following = member->next;
    delete member;
    member = following;
  }
  first->MakeParent();
  first->next = member;
}

bool StartsGroupOfFour(const QCNode* qcn) {
  if (qcn->nquits < 2) return false;
  const QCNode* member = qcn;
  for (int k = 0; k < 3; ++k) {
    if (!member->Sibling(member->next)) return false;
    member = member->next;
  }
  return true;
}

// Calls pair(left_j, right_j) for the crossings of the current row, first
// with second, third with fourth, and so on (even-odd rule).
template <typename Pair>
void ForEachCrossingPair(Pair pair) {
  const std::span<const int32_t> columns = edge_scan.ActiveColumns();
  for (std::size_t k = 0; k + 1 < columns.size(); k += 2) {
    pair(int64_t{columns[k]}, int64_t{columns[k + 1]});
  }
}

int64_t SpanWidth(int64_t left_j, int64_t right_j) {
  return right_j >= left_j ? right_j - left_j : left_j - right_j;
}

// Inserts the unit cell into the list at its place in QuadCode order, unless
// the list holds it already, as AddQC does; returns the nodes passed on the
// way.
int64_t InsertCell(Region& reg, int32_t i, int32_t j, int16_t nquits) {
  QCNode* new_qcn = new (std::nothrow) QCNode(i, j, nquits);
  if (new_qcn == nullptr) {
    reg.aborted = 1;
    return 0;
  }
  int64_t passed = 0;
  QCNode* prev = nullptr;
  QCNode* qcn = reg.first_qcnode;
  while (qcn != nullptr) {
    if (*new_qcn <= *qcn) {
      if (*new_qcn == *qcn) {
        delete new_qcn;
        return passed;
      }
      break;
    }
    prev = qcn;
    qcn = qcn->next;
    ++passed;
  }
  new_qcn->next = qcn;
  (prev == nullptr ? reg.first_qcnode : prev->next) = new_qcn;
  return passed;
}

// Adds the cells of row i from column j1 to j2 as AddRow does, calling
// step(nodes) after each cell with the nodes passed to insert it.
template <typename Step>
void AddRowCells(Region& reg, int32_t i, int64_t j1, int64_t j2, int16_t nquits, Step step) {
  const int64_t jmin = j1 < j2 ? j1 : j2;
  int64_t jmax = j1 < j2 ? j2 : j1;
  const int64_t distinct_columns = int64_t{1} << nquits;
  if (jmax - jmin >= distinct_columns) jmax = jmin + distinct_columns - 1;
  for (int64_t j = jmax; j >= jmin && !reg.aborted; --j) {
    step(InsertCell(reg, i, static_cast<int32_t>(j), nquits));  // keeps the low 32 bits
  }
}

// The row loop of a build, from `row` down while the edge tables hold
// edges. read_row(row, columns, fresh) adds the row's cells and the columns
// they span; `fresh` is false when the row crosses the edges where the row
// before did. pass() is due whenever more than kColumnsPerPass columns were
// added since the last one; after every row, go_on() says whether to go on.
// Returns false when go_on() stopped the loop.
template <typename ReadRow, typename Pass, typename GoOn>
bool ScanRows(int32_t& row, ReadRow read_row, Pass pass, GoOn go_on) {
  int64_t nqc_compress = 0;
  while (!edge_scan.Finished()) {
    edge_scan.MoveJSortedToAET(row);
    const int64_t steady_rows = edge_scan.SteadyRows(row);
    for (int64_t k = 0; k < steady_rows; ++k) {
      read_row(row, nqc_compress, k == 0);
      --row;
      if (nqc_compress > kColumnsPerPass) {
        nqc_compress = 0;
        pass();
      }
      if (!go_on()) return false;
    }
    edge_scan.AdvanceRows(steady_rows);
  }
  return true;
}

// How the rows from max_i down to min_i + 1 land in a grid of `side` rows:
// their low bits run down from the top row's, and below row 0 on from
// side - 1, so they form one run or two.
struct RowRuns {
  bool collide;  // some grid row is scanned twice: rows wrap onto rows
  bool touch;    // two runs meet: a block could span both
};

RowRuns LayOutRows(int32_t min_i, int32_t max_i, int64_t side) {
  const int64_t rows = int64_t{max_i} - min_i;
  const int64_t top = int64_t{max_i} & (side - 1);
  const bool wraps = rows > top + 1;
  return {rows > side, wraps && rows == side};
}

// The spans of the current row, from the AET, with the columns wrapped to
// the grid as cell codes keep them, ascending and joined.
class RowReader {
 public:
  explicit RowReader(int64_t side) : side_(side) {}

  std::span<const ColumnSpan> Read(int64_t& nqc_compress) {
    spans_.clear();
    bool ordered = true;
    ForEachCrossingPair([&](int64_t left_j, int64_t right_j) {
      AddSpan(std::min(left_j, right_j - 1), std::max(left_j, right_j - 1), ordered);
      nqc_compress += SpanWidth(left_j, right_j);
    });
    if (!ordered) SortAndJoin();
    return spans_;
  }

 private:
  // Appends the span, joined to the last one where they meet.
  void Push(ColumnSpan span, bool& ordered) {
    if (!spans_.empty()) {
      ColumnSpan& last = spans_.back();
      if (span.begin < last.begin) {
        ordered = false;
      } else if (span.begin <= last.end) {
        last.end = std::max(last.end, span.end);
        return;
      }
    }
    spans_.push_back(span);
  }

  // The columns first .. last, as AddRow adds them: a span of a row's
  // width or more holds every column.
  void AddSpan(int64_t first, int64_t last, bool& ordered) {
    const int64_t width = last - first + 1;
    if (width >= side_) return Push({0, side_}, ordered);
    const int64_t begin = first & (side_ - 1);
    if (begin + width <= side_) return Push({begin, begin + width}, ordered);
    Push({begin, side_}, ordered);
    Push({0, begin + width - side_}, ordered);
  }

  void SortAndJoin() {
    std::sort(spans_.begin(), spans_.end(),
              [](const ColumnSpan& a, const ColumnSpan& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < spans_.size(); ++k) {
      if (kept > 0 && spans_[k].begin <= spans_[kept - 1].end) {
        spans_[kept - 1].end = std::max(spans_[kept - 1].end, spans_[k].end);
      } else {
        spans_[kept++] = spans_[k];
      }
    }
    spans_.resize(kept);
  }

  int64_t side_;
  std::vector<ColumnSpan> spans_;
};

// Two block streams, one for each run of grid rows, fed from the AET.
class RunStreams {
 public:
  RunStreams(int16_t nquits, int64_t passes_made)
      : side_(int64_t{1} << nquits),
        reader_(side_),
        runs_{{nquits, passes_made}, {nquits, passes_made}} {}

  // Reads the current row from the AET, or takes the spans of the row before
  // again when `fresh` is false.
  void ReadRow(int32_t i, int64_t& nqc_compress, bool fresh, int64_t passes_before) {
    const int64_t row = int64_t{i} & (side_ - 1);
    if (row > last_row_) run_ = 1;  // below row 0 the rows go on at the bottom
    last_row_ = row;
    if (fresh) {
      int64_t columns = 0;
      spans_ = reader_.Read(columns);
      columns_ = columns;
    }
    nqc_compress += columns_;
    runs_[run_].PushRow(row, spans_, passes_before);
  }

  // The list of both runs, merged into one in QuadCode order.
  QCNode* Finish() {
    QCNode* first = runs_[0].Finish();
    QCNode* second = runs_[1].Finish();
    QCNode* head = nullptr;
    QCNode** tail = &head;
    while (first != nullptr && second != nullptr) {
      QCNode*& taken = second->Compare(*first) < 0 ? second : first;
      *tail = taken;
      tail = &taken->next;
      taken = taken->next;
    }
    *tail = first != nullptr ? first : second;
    return head;
  }

 private:
  int64_t side_;
  RowReader reader_;
  BlockStream runs_[2];
  int run_ = 0;
  int64_t last_row_ = INT64_MAX;
  std::span<const ColumnSpan> spans_;  // of the last row read
  int64_t columns_ = 0;                // the columns they add to a pass
};

}  // namespace

void Region::ScanOutAET(int32_t i_to_scan, int64_t& nqc_compress, int16_t nquits) {
  int64_t steps = 0;
  const auto step = [&](int64_t nodes_passed) {
    steps += nodes_passed + 1;
    if (steps < kStepsPerRowHook) return;
    steps = 0;
    if (RegionYieldFunc(PctComplete()) != 0) aborted = 1;
  };
  ForEachCrossingPair([&](int64_t left_j, int64_t right_j) {
    if (aborted) return;
    AddRowCells(*this, i_to_scan, left_j, right_j - 1, nquits, step);
    nqc_compress += SpanWidth(left_j, right_j);
  });
}

void Region::AddRow(int32_t i, int64_t j1, int64_t j2, int16_t nquits) {
  AddRowCells(*this, i, j1, j2, nquits, [](int64_t) {});
}

void Region::AddQC(int32_t i, int32_t j, int16_t nquits) { InsertCell(*this, i, j, nquits); }

int16_t Region::MaxQuits() const { return static_cast<int16_t>(tessary::Grid::QuitsFor(ndiv)); }

int16_t Region::PctComplete() {
  if (min_i >= max_i) return 0;
  const double done = double(max_i) - double(current_i);
  const double span = double(max_i) - double(min_i);
  return static_cast<int16_t>(100.0 * done / span);
}

Region::Region() : first_qcnode(nullptr), ndiv(0), min_i(0), max_i(0), current_i(0), aborted(0) {}

Region::Region(PointListHeader& vertex_list) : Region() {
  ndiv = vertex_list.ndiv;
  if (IsUnreadableOutline(vertex_list)) return;
  const int16_t nquits = MaxQuits();
  std::byte* edge_table_buf =
      new (std::nothrow) std::byte[EdgeScan::BufferBytes(vertex_list.length)];
  if (edge_table_buf == nullptr) {
    aborted = 1;
    return;
  }
  edge_scan.BuildGET(vertex_list.pointptr, vertex_list.length, edge_table_buf, min_i, max_i);
  current_i = max_i;  // the first GET edge starts at the largest vertex row
  const RowRuns runs = LayOutRows(min_i, max_i, int64_t{1} << nquits);
  if (nquits >= 1 && !runs.collide && !runs.touch) {
    BuildFromBlockStreams(nquits, vertex_list, edge_table_buf);
  } else {
    BuildCellByCell(nquits);
  }
  delete[] edge_table_buf;
}

void Region::BuildCellByCell(int16_t nquits) {
  const bool finished = ScanRows(
      current_i,
      [&](int32_t i, int64_t& nqc_compress, bool) { ScanOutAET(i, nqc_compress, nquits); },
      [&] { Compress(); }, [&] { return aborted == 0 && RegionYieldFunc(PctComplete()) == 0; });
  if (!finished) {
    aborted = 1;
    return;
  }
  while (Compress()) {
  }
}

// The list process merges a full block once its pass has come. A finished
// build merges every one, which the streams do as the rows come; after an
// abort the rows scanned are read once more, without the hook, by streams
// that know how many passes were made.
void Region::BuildFromBlockStreams(int16_t nquits, PointListHeader& vertex_list, void* buffer) {
  try {
    int64_t passes_made = 0;
    {
      RunStreams streams(nquits, -1);
      const bool finished = ScanRows(
          current_i,
          [&](int32_t i, int64_t& nqc_compress, bool fresh) {
            streams.ReadRow(i, nqc_compress, fresh, passes_made);
          },
          [&] { ++passes_made; }, [&] { return RegionYieldFunc(PctComplete()) == 0; });
      if (finished) {
        first_qcnode = streams.Finish();
        return;
      }
    }
    aborted = 1;
    edge_scan.BuildGET(vertex_list.pointptr, vertex_list.length, buffer, min_i, max_i);
    RunStreams replay(nquits, passes_made);
    int64_t passes_before = 0;
    int32_t row = max_i;
    ScanRows(
        row,
        [&](int32_t i, int64_t& nqc_compress, bool fresh) {
          replay.ReadRow(i, nqc_compress, fresh, passes_before);
        },
        [&] { ++passes_before; }, [&] { return row > current_i; });
    first_qcnode = replay.Finish();
  } catch (const std::bad_alloc&) {
    aborted = 1;
  }
}

Region::~Region() {
  while (first_qcnode != nullptr) {
    QCNode* next = first_qcnode->next;
    delete first_qcnode;
    first_qcnode = next;
  }
}

int16_t Region::Compress() {
  int16_t changed = 0;
  for (QCNode* qcn = first_qcnode; qcn != nullptr; qcn = qcn->next) {
    if (!StartsGroupOfFour(qcn)) continue;
    MergeGroup(qcn);
    changed = 1;
  }
  return changed;
}

int16_t Region::InRegion(const QuadCode& qc) {
  for (const QCNode* qcn = first_qcnode; qcn != nullptr; qcn = qcn->next) {
    if (qcn->Contains(qc)) return 1;
    if (*qcn > qc) return 0;
  }
  return 0;
}

int32_t Region::NumQC() {
  if (aborted) return 0;
  int32_t count = 0;
  for (const QCNode* qcn = first_qcnode; qcn != nullptr; qcn = qcn->next) ++count;
  return count;
}

std::ostream& operator<<(std::ostream& stream, const Region& reg) {
  if (reg.first_qcnode == nullptr) return stream << "(empty)";
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    stream << *qcn << ' ';
  }
  return stream;
}

void SetRegionYieldFunc(RegionHook yield_func) { RegionYieldFunc = yield_func; }

int16_t DefaultRegionYieldFunc(int16_t) { return 0; }

namespace tessary {

bool IsNormalizedRegion(const Region& reg) {
  const int16_t max_quits = reg.MaxQuits();
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    if (qcn->nquits > max_quits) return false;
    if (reg.aborted == 0 && StartsGroupOfFour(qcn)) return false;
    const QCNode* next = qcn->next;
    if (next == nullptr) break;
    // In an ascending list a node containing a later one contains the node
    // right after it, so neighbours are enough.
    if (qcn->Compare(*next) >= 0 || qcn->Contains(*next)) return false;
  }
  return true;
}

}  // namespace tessary
