/*
 * Times a bare row scan of a shape's edges followed by the allocation of a linked list. BareEdges
 * sorts the edges by descending start row, which lets ScanRows take them up with one forward index
 * as it walks down the rows. TimeFloor keeps the edge preparation and the freeing of the list
 * outside the clock.
 */
#include "floor.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace tessary::bench {
namespace {

struct BareEdge {
  int64_t start_i;
  int64_t j;
  int64_t count;
  int64_t whole_step;
  int64_t error_term;
  int64_t adj_up;
  int64_t adj_down;
  int64_t direction;
};

struct BareNode {
  uint64_t code;
  int64_t nquits;
  BareNode* next;
};
static_assert(sizeof(BareNode) == 24);

// The edges of the outline, by descending start row.
std::vector<BareEdge> BareEdges(const Shape& shape, int64_t& min_i, int64_t& max_i) {
  std::vector<BareEdge> edges;
  const auto& points = shape.points;
  min_i = INT64_MAX;
  max_i = INT64_MIN;
  for (size_t v = 0; v < points.size(); ++v) {
    Point start = points[v], end = points[v == 0 ? points.size() - 1 : v - 1];
    if (end.i > start.i) std::swap(start, end);
    min_i = std::min<int64_t>(min_i, end.i);
    max_i = std::max<int64_t>(max_i, start.i);
    const int64_t di = int64_t{start.i} - end.i, dj = int64_t{end.j} - start.j;
    // A horizontal edge has already widened the row range but crosses no row; skipping it also
    // keeps di from being a zero divisor below.
    if (di == 0) continue;
    const int64_t width = dj < 0 ? -dj : dj, direction = dj > 0 ? 1 : -1;
    // Stepping rounds j up in both directions. With di 3, dj 5 has whole step 1 and error terms 0,
    // 2, 3, so j moves by 0, 2, 4 from its start; dj -5 starts the error at -2 and gives 0, -1,
    // -3.
    edges.push_back({start.i, start.j, di, direction * (width / di), dj >= 0 ? 0 : 1 - di,
                     width % di, di, direction});
  }
  std::sort(edges.begin(), edges.end(),
            [](const BareEdge& a, const BareEdge& b) { return a.start_i > b.start_i; });
  return edges;
}

[[gnu::noinline]] int RowHook(int pct_complete) { return pct_complete > 100 ? 1 : 0; }

// Volatile makes each call load the pointer afresh, so the compiler cannot assume its target; the
// volatile sink likewise keeps the checksum from being discarded.
int (*volatile row_hook)(int) = RowHook;
volatile int64_t sink;

void ScanRows(const std::vector<BareEdge>& edges, std::vector<BareEdge>& active, int64_t min_i,
              int64_t max_i) {
  int64_t checksum = 0;
  size_t next = 0;
  const double span = static_cast<double>(max_i - min_i);
  for (int64_t row = max_i; row > min_i; --row) {
    while (next < edges.size() && edges[next].start_i == row) active.push_back(edges[next++]);
    for (size_t k = 0; k < active.size();) {
      BareEdge& e = active[k];
      checksum += e.j;
      if (--e.count == 0) {
        // The last edge fills the gap and k stays, so the moved edge is still stepped in this row.
        e = active.back();
        active.pop_back();
        continue;
      }
      e.j += e.whole_step;
      e.error_term += e.adj_up;
      if (e.error_term > 0) {
        e.j += e.direction;
        e.error_term -= e.adj_down;
      }
      ++k;
    }
    // The hook gets the percentage done, as the build's hook does.
    checksum += row_hook(static_cast<int>(100.0 * static_cast<double>(max_i - row + 1) / span));
  }
  sink = checksum;
}

BareNode* LinkNodes(int64_t nodes) {
  BareNode* head = nullptr;
  for (int64_t n = 0; n < nodes; ++n) head = new BareNode{static_cast<uint64_t>(n), 1, head};
  return head;
}

void FreeNodes(BareNode* head) {
  while (head != nullptr) {
    BareNode* next = head->next;
    delete head;
    head = next;
  }
}

}  // namespace

double TimeFloor(const Shape& shape, int64_t nodes) {
  int64_t min_i = 0, max_i = 0;
  const std::vector<BareEdge> edges = BareEdges(shape, min_i, max_i);
  std::vector<BareEdge> active;
  // Room for every edge up front keeps push_back from reallocating during the timed scan.
  active.reserve(edges.size());
  const auto start = std::chrono::steady_clock::now();
  ScanRows(edges, active, min_i, max_i);
  BareNode* head = LinkNodes(nodes);
  const auto end = std::chrono::steady_clock::now();
  FreeNodes(head);
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace tessary::bench
