// Region: the quadtree cells covering a polygon outline, as one ordered list
// of QCNodes.
//
// The constructor does the whole build. It scan-converts the outline with a
// global and an active edge table, rows from the largest row number down;
// pairs each row's crossings into spans (even-odd rule); turns every span
// into unit cells of MaxQuits() quits; keeps them in one list in QuadCode
// order without duplicates; and merges every complete group of four sibling
// cells into their parent. After every row it calls the process-wide build
// hook with PctComplete(); a nonzero answer aborts the build. A row built
// cell by cell (see Cost) calls it between its cells as well, about every
// 2^20 cells and list nodes passed, so that a row of up to 2^30 cells can be
// aborted too.
//
// Invariants of the list after a finished build:
//  - strictly ascending in QuadCode order, no code twice, no node containing
//    another;
//  - every unit cell the rows produced lies in exactly one node;
//  - no four nodes are the children of one cell of one or more quits (the
//    four quarters are never merged into the whole grid).
// After an aborted build the list holds the rows scanned so far (after an
// abort within a row, that row's cells added so far), merged only as far as
// the passes made during the build went, and NumQC() reports 0.
//
// Outline limits: ndiv 1 .. 2^30 (the list is the same as the literal
// process would make for any ndiv; NumQC counts in 32 bits). Vertex rows
// within 0 .. ndiv - 1 and columns within 0 .. ndiv keep the cells inside
// the grid. Cells are not clipped: rows and columns outside the grid keep
// only their low MaxQuits() bits. Any 32-bit coordinates are accepted
// without overflow; an outline with no vertices, a negative length, a null
// vertex pointer or ndiv below 1 gives an empty region.
//
// Cost: the edges are sorted once; a row costs its active edges, their order
// changes and its spans; the list's nodes are made once each, in order, so
// the build follows the outline's edges and the list, not the grid's area.
// Heap: one edge buffer of O(vertices) and O(MaxQuits() x spans of a row)
// while it runs, plus the nodes. Only outlines whose rows wrap onto rows
// scanned before (more rows than the grid has) are built cell by cell, at
// O(list length) per cell.
//
// Only one build may run at a time in a process, and the hook must not use
// the region under construction.
#ifndef TESSARY_CORE_QCREG_H_
#define TESSARY_CORE_QCREG_H_

#include <cstdint>
#include <iosfwd>

#include "tessary/qc.h"

// One vertex of an outline: row i, column j.
struct Point {
  int32_t i;
  int32_t j;
};

// An outline: `length` vertices at `pointptr`, closed by the edge from the
// last vertex back to the first. It does not own the vertices.
struct PointListHeader {
  int16_t length;
  int32_t ndiv;
  Point* pointptr;
};

// One non-horizontal edge, stepped row by row from its start (the end with
// the larger row) with integer error terms. The row extent and the error
// terms are 64-bit so that any pair of 32-bit vertices steps without
// overflow; inside the grid limits they hold the same values as 32-bit
// fields would.
struct EdgeState {
  EdgeState* next_edge;
  int32_t j;
  int32_t start_i;
  int64_t whole_pixel_jmove;
  int16_t jdirection;
  int64_t error_term;
  int64_t error_term_adj_up;
  int64_t error_term_adj_down;
  int64_t count;
};

// The build hook: takes the percentage done (0-100), returns nonzero to
// abort the build.
typedef int16_t (*RegionHook)(int16_t pct_complete);

class Region {
 public:
  QCNode* first_qcnode;
  int32_t ndiv;
  int32_t min_i;
  int32_t max_i;
  int32_t current_i;
  int16_t aborted;

  // Adds the cells of row i_to_scan from the sorted active edge table, its
  // crossings paired first with second, third with fourth, and so on; adds
  // the columns spanned to nqc_compress. A row that takes more than 2^20
  // cells and list nodes passed calls the build hook after each 2^20 of them;
  // a nonzero answer aborts the build there.
  void ScanOutAET(int32_t i_to_scan, int64_t& nqc_compress, int16_t nquits);

  // Adds the cells of row i from column j1 to j2 (either order), both
  // included; the columns are 64-bit so that "one before a crossing" cannot
  // overflow. A span of 2^nquits columns or more already holds every column
  // the codes can tell apart, so it is cut to that width.
  void AddRow(int32_t i, int64_t j1, int64_t j2, int16_t nquits);

  // Inserts the unit cell at row i, column j into the list at its place in
  // QuadCode order, unless the list holds it already. O(list length).
  // A node that cannot be allocated marks the region aborted.
  void AddQC(int32_t i, int32_t j, int16_t nquits);

  // Quits of a unit cell: the smallest n with 2^n >= ndiv (0 for ndiv 1 and
  // below, 7 for 100 and 128, 14 for 16384, at most 31).
  int16_t MaxQuits() const;

  // Progress of the build, 0 .. 100, from the row about to be scanned.
  int16_t PctComplete();

  // An empty region, not aborted.
  Region();

  // Builds the region of the outline (see the top of this file). A failed
  // allocation ends the build as aborted.
  explicit Region(PointListHeader& vertex_list);

  // Frees every node.
  ~Region();

  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  // One merging pass: every group of four consecutive sibling nodes of two
  // or more quits becomes its parent; a parent made in this pass is not
  // looked at again until the next pass. Returns 1 if anything merged.
  // O(list length).
  int16_t Compress();

  // 1 if some node is qc's cell or one of its ancestors. O(list length).
  int16_t InRegion(const QuadCode& qc);

  // Number of nodes; 0 after an aborted build. O(list length).
  int32_t NumQC();

 private:
  // The two ways of running the row loop; both leave the same list. Cell by
  // cell inserts every unit cell with AddQC and merges with Compress, at
  // O(list length) per cell; it serves the grids of one cell and the
  // outlines whose rows wrap onto rows scanned before. From block streams
  // makes the list's nodes in order as the rows come, in time that follows
  // the outline's edges and the list rather than the grid's area.
  void BuildCellByCell(int16_t nquits);
  void BuildFromBlockStreams(int16_t nquits, PointListHeader& vertex_list, void* buffer);
};

// "(empty)" for a region without nodes, otherwise every code followed by one
// blank, in list order; no line end. Lists the partial list of an aborted
// build too.
std::ostream& operator<<(std::ostream& stream, const Region& reg);

// Makes yield_func the build hook of every later build in the process.
void SetRegionYieldFunc(RegionHook yield_func);

// The hook in force until another is installed: never aborts.
int16_t DefaultRegionYieldFunc(int16_t pct_complete);

namespace tessary {

// True when the region's list keeps the invariants of a region (the
// normalised form of a cell union):
//  - strictly ascending in QuadCode order, so no code twice;
//  - no node containing another;
//  - no node of more than MaxQuits() quits;
//  - unless the build was aborted, no four consecutive nodes of two or more
//    quits that are the four children of one cell.
// Every build whose vertex rows lie inside the grid leaves them true; rows
// outside it wrap onto rows scanned before and can put a cell behind a block
// that holds it. O(list length); allocates nothing.
bool IsNormalizedRegion(const Region& reg);

}  // namespace tessary

#endif  // TESSARY_CORE_QCREG_H_
