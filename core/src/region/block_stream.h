// BlockStream: the quadtree blocks of a region's list, made from its rows
// as they are scanned, with work that follows the rows' spans and the
// output rather than the grid's area.
//
// Rows come from the top of a run of rows downward, each as its spans of
// columns. The stream groups rows into aligned bands: two bands of 2^m rows
// make one of 2^(m+1). A band keeps the columns where its squares of side
// 2^m are full (aligned spans) and, for each square that is neither full nor
// empty, the chain of nodes inside it in QuadCode order. When a band is
// complete its full squares either join a full square one level up or
// become nodes, and the four children's chains of every square are linked
// one after the other. So each node is made once, in place, and the list of
// the whole grid comes out linked in order.
//
// Merging follows the list process of a build: a full block of side 2^m
// (m >= 1) is in the list once its merging pass has come, which is pass
// PassesBefore(its last row) + m - 1, counting from 0. A stream of a
// finished build (passes_made < 0) merges every full block of one or more
// quits. A run of equal rows whose spans are aligned to 2^a is taken in
// bands of up to 2^a rows at once, with no work per row.
//
// Nodes are allocated one at a time with operator new; a failed allocation
// throws std::bad_alloc and the stream frees every node it holds.
#ifndef TESSARY_CORE_BLOCK_STREAM_H_
#define TESSARY_CORE_BLOCK_STREAM_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/qc.h"

namespace tessary {

// The columns begin .. end - 1.
struct ColumnSpan {
  int64_t begin;
  int64_t end;
  friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

class BlockStream {
 public:
  // Blocks of a grid of 2^nquits rows and columns (nquits 1 .. 31).
  // passes_made < 0 stands for a finished build.
  BlockStream(int16_t nquits, int64_t passes_made);
  ~BlockStream();
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  // Adds the next row of the run: one below the row pushed before (any row
  // at first), within 0 .. 2^nquits - 1. Its spans are ascending, disjoint
  // and not touching, within 0 .. 2^nquits. passes_before is the number of
  // merging passes made before the row's cells were added.
  void PushRow(int64_t row, std::span<const ColumnSpan> spans, int64_t passes_before);

  // Ends the stream (the rows never pushed are empty) and hands over the
  // list: its blocks linked in QuadCode order; null when there are none.
  QCNode* Finish();

 private:
  struct Segment {
    int64_t chunk;  // column of the square at the band's level
    QCNode* head;
    QCNode* tail;
  };
  struct Band {
    static constexpr int64_t kNone = -1;
    int64_t start = kNone;         // the band's smallest row
    std::vector<ColumnSpan> full;  // aligned to the band's side
    std::vector<Segment> parts;    // squares neither full nor empty
    void Clear();                  // keeps the vectors' capacity
  };

  // The children of one side of a combination: the nodes made for its full
  // squares that do not merge, and its parts, walked in column order.
  class SideCursor;

  bool Merges(int level) const;
  void PushBand(int level, Band* band);
  void Combine(int level, int64_t start, Band* upper, Band* lower, Band& out);
  void MakeNodes(int child_level, int64_t start, const std::vector<ColumnSpan>& spans,
                 std::vector<Segment>& nodes);
  void FlushRun();
  static void FreeParts(std::vector<Segment>& parts);

  int16_t nquits_;
  int64_t passes_made_;
  int64_t passes_before_ = 0;  // of the row the current combinations end at
  std::vector<Band> pending_;  // per level: a lower half waiting for its upper half
  std::vector<Band> work_;     // per level: the band just made
  Band final_;
  // A run of equal rows not pushed into bands yet.
  std::vector<ColumnSpan> run_spans_;
  int64_t run_top_ = Band::kNone;
  int64_t run_rows_ = 0;
  // Scratch of Combine, kept for its capacity.
  std::vector<ColumnSpan> unmerged_upper_, unmerged_lower_;
  std::vector<Segment> nodes_upper_, nodes_lower_;
};

}  // namespace tessary

#endif  // TESSARY_CORE_BLOCK_STREAM_H_
