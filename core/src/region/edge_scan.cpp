#include "region/edge_scan.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tessary {
namespace {

// Fills `edge` for the edge from (start_i, start_j) down to (end_i, end_j),
// start_i > end_i: its column at each row is the exact position rounded up.
void InitEdge(EdgeState& edge, Point start, Point end) {
  const int64_t delta_i = int64_t{start.i} - end.i;
  const int64_t delta_j = int64_t{end.j} - start.j;
  const int64_t width = delta_j < 0 ? -delta_j : delta_j;
  edge.jdirection = delta_j > 0 ? 1 : -1;
  edge.j = start.j;
  edge.start_i = start.i;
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

void StepEdge(EdgeState& edge) {
  int64_t j = int64_t{edge.j} + edge.whole_pixel_jmove;
  edge.error_term += edge.error_term_adj_up;
  if (edge.error_term > 0) {
    j += edge.jdirection;
    edge.error_term -= edge.error_term_adj_down;
  }
  edge.j = static_cast<int32_t>(j);  // stays between the edge's end columns
}

// True when `a` belongs before `b` in the GET.
bool GoesBeforeInGET(const EdgeState& a, const EdgeState& b) {
  return a.start_i > b.start_i || (a.start_i == b.start_i && a.j < b.j);
}

// Merges two sorted lists; on ties the edge of `first` goes first.
EdgeState* MergeGET(EdgeState* first, EdgeState* second) {
  EdgeState* head = nullptr;
  EdgeState** tail = &head;
  while (first != nullptr && second != nullptr) {
    EdgeState*& taken = GoesBeforeInGET(*second, *first) ? second : first;
    *tail = taken;
    tail = &taken->next_edge;
    taken = taken->next_edge;
  }
  *tail = first != nullptr ? first : second;
  return head;
}

// Stable merge sort of the `count` edges from `head`.
EdgeState* SortGET(EdgeState* head, std::size_t count) {
  if (count < 2) return head;
  EdgeState* last_of_first = head;
  for (std::size_t k = 1; k < count / 2; ++k) last_of_first = last_of_first->next_edge;
  EdgeState* second = last_of_first->next_edge;
  last_of_first->next_edge = nullptr;
  return MergeGET(SortGET(head, count / 2), SortGET(second, count - count / 2));
}

}  // namespace

// The AET's array has room for twice the edges: the edges that join a row
// wait at its far end while the row's merge fills it from the back.
constexpr std::size_t kActiveSlotsPerEdge = 2;

std::size_t EdgeScan::BufferBytes(int32_t length) {
  const std::size_t records = length > 0 ? static_cast<std::size_t>(length) : 0;
  return records * (sizeof(EdgeState) + kActiveSlotsPerEdge * sizeof(EdgeState*) +
                    kActiveSlotsPerEdge * sizeof(int32_t));
}

void EdgeScan::BuildGET(const Point* points, int32_t length, void* buffer, int32_t& min_i,
                        int32_t& max_i) {
  EdgeState* next_free_edge = static_cast<EdgeState*>(buffer);
  min_i = INT32_MAX;
  max_i = INT32_MIN;
  // Built edges are pushed on the front, so the list starts in reverse
  // build order and the stable sort puts a later edge first among equals.
  get_ = nullptr;
  std::size_t edges = 0;
  for (int32_t v = 0; v < length; ++v) {
    Point start = points[v];
    Point end = points[v == 0 ? length - 1 : v - 1];
    if (end.i > start.i) std::swap(start, end);
    min_i = std::min(min_i, end.i);
    max_i = std::max(max_i, start.i);
    if (start.i == end.i) continue;  // horizontal edges cross no row level
    InitEdge(*next_free_edge, start, end);
    next_free_edge->next_edge = get_;
    get_ = next_free_edge++;
    ++edges;
  }
  get_ = SortGET(get_, edges);
  const std::size_t records = length > 0 ? static_cast<std::size_t>(length) : 0;
  active_ = reinterpret_cast<EdgeState**>(static_cast<EdgeState*>(buffer) + records);
  active_capacity_ = kActiveSlotsPerEdge * records;
  columns_ = reinterpret_cast<int32_t*>(active_ + active_capacity_);
  active_count_ = 0;
}

void EdgeScan::MoveJSortedToAET(int32_t i_to_move) {
  if (get_ == nullptr || get_->start_i != i_to_move) return;
  // The joining edges, in GET order (ascending column), go to the far end
  // of the array; then one merge from the back places every edge. On equal
  // columns a joining edge goes before the active ones.
  EdgeState** const joining_end = active_ + active_capacity_;
  EdgeState** joining = joining_end;
  for (EdgeState* edge = get_; edge != nullptr && edge->start_i == i_to_move;
       edge = edge->next_edge) {
    --joining;
  }
  for (EdgeState** slot = joining; slot != joining_end; ++slot) {
    *slot = get_;
    get_ = get_->next_edge;
  }
  const std::size_t joined = static_cast<std::size_t>(joining_end - joining);
  std::size_t active = active_count_;
  std::size_t write = active + joined;
  EdgeState** next_joining = joining_end;
  while (next_joining != joining) {
    --write;
    if (active > 0 && columns_[active - 1] >= (*(next_joining - 1))->j) {
      --active;
      active_[write] = active_[active];
      columns_[write] = columns_[active];
    } else {
      active_[write] = *--next_joining;
      columns_[write] = active_[write]->j;
    }
  }
  active_count_ += joined;
}

void EdgeScan::AdvanceAET() {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < active_count_; ++k) {
    EdgeState* edge = active_[k];
    if (--edge->count == 0) continue;
    StepEdge(*edge);
    active_[kept] = edge;
    columns_[kept++] = edge->j;
  }
  active_count_ = kept;
}

void EdgeScan::JSortAET() {
  for (std::size_t k = 1; k < active_count_; ++k) {
    const int32_t column = columns_[k];
    if (columns_[k - 1] <= column) continue;
    EdgeState* edge = active_[k];
    std::size_t place = k;
    while (place > 0 && columns_[place - 1] > column) {
      active_[place] = active_[place - 1];
      columns_[place] = columns_[place - 1];
      --place;
    }
    active_[place] = edge;
    columns_[place] = column;
  }
}

int64_t EdgeScan::SteadyRows(int32_t i_scanned) const {
  int64_t rows = get_ != nullptr ? int64_t{i_scanned} - get_->start_i : INT64_MAX;
  for (std::size_t k = 0; k < active_count_ && rows > 1; ++k) {
    const EdgeState& edge = *active_[k];
    if (edge.whole_pixel_jmove != 0 || edge.error_term_adj_up != 0) return 1;
    rows = std::min(rows, edge.count);
  }
  return rows;
}

void EdgeScan::AdvanceRows(int64_t rows) {
  if (rows == 1) {
    AdvanceAET();
    JSortAET();
    return;
  }
  // Vertical edges keep their columns, so only the counts move.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < active_count_; ++k) {
    EdgeState* edge = active_[k];
    edge->count -= rows;
    if (edge->count <= 0) continue;
    active_[kept] = edge;
    columns_[kept++] = columns_[k];
  }
  active_count_ = kept;
}

}  // namespace tessary
