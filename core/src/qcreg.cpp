#include "tessary/qcreg.h"

#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "block_cover.h"
#include "row_spans.h"

namespace {

// The global edge table (edges not yet reached, by descending start row) and
// the active edge table (edges crossing the current row, by column). Only one
// build runs at a time, so one pair serves the process.
EdgeState* GETptr = nullptr;
EdgeState* AETptr = nullptr;

RegionHook RegionYieldFunc = DefaultRegionYieldFunc;

// True when `edge` belongs after `other` in the global edge table.
bool GoesAfterInGET(const EdgeState& edge, const EdgeState& other) {
  return other.start_i > edge.start_i || (other.start_i == edge.start_i && other.j < edge.j);
}

void InsertIntoGET(EdgeState* edge) {
  EdgeState** link = &GETptr;
  while (*link != nullptr && GoesAfterInGET(*edge, **link)) link = &(*link)->next_edge;
  edge->next_edge = *link;
  *link = edge;
}

// Fills `edge` for the edge from (start_i, start_j) down to (end_i, end_j),
// start_i > end_i: its column at each row is the exact position rounded up.
void InitEdge(EdgeState& edge, int32_t start_i, int32_t start_j, int32_t end_i, int32_t end_j) {
  const int64_t delta_i = int64_t{start_i} - end_i;
  const int64_t delta_j = int64_t{end_j} - start_j;
  const int64_t width = delta_j < 0 ? -delta_j : delta_j;
  edge.jdirection = delta_j > 0 ? 1 : -1;
  edge.j = start_j;
  edge.start_i = start_i;
  edge.count = delta_i;
  edge.error_term_adj_down = delta_i;
  edge.error_term = delta_j >= 0 ? 0 : 1 - delta_i;
  if (delta_i >= width) {
    edge.whole_pixel_jmove = 0;
    edge.error_term_adj_up = width;
  } else {
    edge.whole_pixel_jmove = edge.jdirection * (width / delta_i);
    edge.error_term_adj_up = width % delta_i;
  }
}

// Builds the GET from the outline into the buffer at next_free_edge and sets
// min_i and max_i to the smallest and largest vertex rows.
void BuildGET(PointListHeader& vertex_list, EdgeState* next_free_edge, int32_t& min_i,
              int32_t& max_i) {
  GETptr = nullptr;
  min_i = INT32_MAX;
  max_i = INT32_MIN;
  const Point* points = vertex_list.pointptr;
  for (int v = 0; v < vertex_list.length; ++v) {
    Point start = points[v];
    Point end = points[v == 0 ? vertex_list.length - 1 : v - 1];
    if (end.i > start.i) std::swap(start, end);
    if (end.i < min_i) min_i = end.i;
    if (start.i > max_i) max_i = start.i;
    if (start.i == end.i) continue;  // horizontal edges cross no row level
    InitEdge(*next_free_edge, start.i, start.j, end.i, end.j);
    InsertIntoGET(next_free_edge++);
  }
}

// Moves the edges that start at row i_to_move into the AET, each before the
// first active edge at or right of its column. The GET hands them over in
// ascending column order, so the search goes on from the last insertion.
void MoveJSortedToAET(int32_t i_to_move) {
  EdgeState** insertion = &AETptr;
  while (GETptr != nullptr && GETptr->start_i == i_to_move) {
    while (*insertion != nullptr && (*insertion)->j < GETptr->j) {
      insertion = &(*insertion)->next_edge;
    }
    EdgeState* moved = GETptr;
    GETptr = moved->next_edge;
    moved->next_edge = *insertion;
    *insertion = moved;
    insertion = &moved->next_edge;
  }
}

void StepEdge(EdgeState& edge) {
  int64_t j = int64_t{edge.j} + edge.whole_pixel_jmove;
  edge.error_term += edge.error_term_adj_up;
  if (edge.error_term > 0) {
    j += edge.jdirection;
    edge.error_term -= edge.error_term_adj_down;
  }
  edge.j = static_cast<int32_t>(j);  // stays between the edge's end columns
}

// Counts every active edge down, drops the finished ones and steps the
// others to the next row.
void AdvanceAET() {
  EdgeState** link = &AETptr;
  while (*link != nullptr) {
    EdgeState* edge = *link;
    if (--edge->count == 0) {
      *link = edge->next_edge;
      continue;
    }
    StepEdge(*edge);
    link = &edge->next_edge;
  }
}

// Stable sort of the AET by column with adjacent exchanges; a table that is
// still in order costs one pass.
void JSortAET() {
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (EdgeState** link = &AETptr; *link != nullptr && (*link)->next_edge != nullptr;
         link = &(*link)->next_edge) {
      EdgeState* first = *link;
      EdgeState* second = first->next_edge;
      if (first->j <= second->j) continue;
      first->next_edge = second->next_edge;
      second->next_edge = first;
      *link = second;
      exchanged = true;
    }
  }
}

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
  for (const EdgeState* left = AETptr; left != nullptr && left->next_edge != nullptr;
       left = left->next_edge->next_edge) {
    pair(int64_t{left->j}, int64_t{left->next_edge->j});
  }
}

int64_t SpanWidth(int64_t left_j, int64_t right_j) {
  return right_j >= left_j ? right_j - left_j : left_j - right_j;
}

// The row loop of a build, from the largest row down. read_row(i, columns)
// adds the current row's cells and the columns they span, and returns false
// when it could not; a merging pass (pass()) is due whenever more than 100
// columns were added since the last one. After every row the hook is asked
// whether to go on. Returns false when the build was stopped.
template <typename ReadRow, typename Pass>
bool ScanRows(Region& reg, ReadRow read_row, Pass pass) {
  int64_t nqc_compress = 0;
  while (GETptr != nullptr || AETptr != nullptr) {
    MoveJSortedToAET(reg.current_i);
    if (!read_row(reg.current_i, nqc_compress)) return false;
    AdvanceAET();
    JSortAET();
    --reg.current_i;
    if (nqc_compress > 100) {
      nqc_compress = 0;
      pass();
    }
    if (RegionYieldFunc(reg.PctComplete()) != 0) return false;
  }
  return true;
}

// Makes the list, one node per block in order, at `first`; false when a node
// could not be allocated (the nodes made so far stay linked).
bool LinkBlocks(const std::vector<CoverBlock>& blocks, QCNode*& first) {
  QCNode** tail = &first;
  for (const CoverBlock& block : blocks) {
    *tail = new (std::nothrow) QCNode(block.i, block.j, block.nquits);
    if (*tail == nullptr) return false;
    tail = &(*tail)->next;
  }
  return true;
}

// The rows from max_i down to min_i + 1 lie inside the grid, so no two of
// them share cells and a row never lands inside a block merged before it.
bool RowsInsideGrid(int32_t min_i, int32_t max_i, int16_t nquits) {
  return nquits >= 1 && int64_t{min_i} + 1 >= 0 && int64_t{max_i} < (int64_t{1} << nquits);
}

}  // namespace

void Region::ScanOutAET(int32_t i_to_scan, int64_t& nqc_compress, int16_t nquits) {
  ForEachCrossingPair([&](int64_t left_j, int64_t right_j) {
    if (aborted) return;
    AddRow(i_to_scan, left_j, right_j - 1, nquits);
    nqc_compress += SpanWidth(left_j, right_j);
  });
}

void Region::AddRow(int32_t i, int64_t j1, int64_t j2, int16_t nquits) {
  const int64_t jmin = j1 < j2 ? j1 : j2;
  int64_t jmax = j1 < j2 ? j2 : j1;
  const int64_t distinct_columns = int64_t{1} << nquits;
  if (jmax - jmin >= distinct_columns) jmax = jmin + distinct_columns - 1;
  for (int64_t j = jmax; j >= jmin && !aborted; --j) {
    AddQC(i, static_cast<int32_t>(j), nquits);  // keeps the low 32 bits
  }
}

void Region::AddQC(int32_t i, int32_t j, int16_t nquits) {
  QCNode* new_qcn = new (std::nothrow) QCNode(i, j, nquits);
  if (new_qcn == nullptr) {
    aborted = 1;
    return;
  }
  QCNode* prev = nullptr;
  QCNode* qcn = first_qcnode;
  while (qcn != nullptr) {
    if (*new_qcn <= *qcn) {
      if (*new_qcn == *qcn) {
        delete new_qcn;
        return;
      }
      break;
    }
    prev = qcn;
    qcn = qcn->next;
  }
  new_qcn->next = qcn;
  (prev == nullptr ? first_qcnode : prev->next) = new_qcn;
}

int16_t Region::MaxQuits() const {
  int16_t n = 0;
  while ((int64_t{1} << n) < ndiv) ++n;
  return n;
}

int16_t Region::PctComplete() {
  if (min_i >= max_i) return 0;
  const double done = double(max_i) - double(current_i);
  const double span = double(max_i) - double(min_i);
  return static_cast<int16_t>(100.0 * done / span);
}

Region::Region()
    : first_qcnode(nullptr), ndiv(0), min_i(0), max_i(0), current_i(0), aborted(0) {}

Region::Region(PointListHeader& vertex_list) : Region() {
  ndiv = vertex_list.ndiv;
  if (IsUnreadableOutline(vertex_list)) return;
  const int16_t nquits = MaxQuits();
  EdgeState* edge_table_buf = new (std::nothrow) EdgeState[vertex_list.length];
  if (edge_table_buf == nullptr) {
    aborted = 1;
    return;
  }
  BuildGET(vertex_list, edge_table_buf, min_i, max_i);
  AETptr = nullptr;
  current_i = max_i;  // the first GET edge starts at the largest vertex row
  if (RowsInsideGrid(min_i, max_i, nquits)) {
    BuildFromRowSpans(nquits);
  } else {
    BuildCellByCell(nquits);
  }
  delete[] edge_table_buf;
}

void Region::BuildCellByCell(int16_t nquits) {
  const bool finished = ScanRows(
      *this,
      [&](int32_t i, int64_t& nqc_compress) {
        ScanOutAET(i, nqc_compress, nquits);
        return aborted == 0;
      },
      [&] { Compress(); });
  if (!finished) {
    aborted = 1;
    return;
  }
  while (Compress()) {
  }
}

void Region::BuildFromRowSpans(int16_t nquits) {
  try {
    RowSpans rows(max_i, nquits);
    int64_t passes_made = 0;
    const bool finished = ScanRows(
        *this,
        [&](int32_t, int64_t& nqc_compress) {
          rows.BeginRow(passes_made);
          ForEachCrossingPair([&](int64_t left_j, int64_t right_j) {
            rows.AddSpan(left_j, right_j - 1);
            nqc_compress += SpanWidth(left_j, right_j);
          });
          rows.EndRow();
          return true;
        },
        [&] { ++passes_made; });
    if (!finished) aborted = 1;
    std::vector<CoverBlock> blocks;
    CollectCoverBlocks(rows, nquits, finished ? -1 : passes_made, blocks);
    if (!LinkBlocks(blocks, first_qcnode)) aborted = 1;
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
