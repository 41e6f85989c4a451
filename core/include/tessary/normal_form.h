// The normal form of a cover (cover_algebra.h) written from runs of unit
// positions: what the set operations and the exact covers share. Internal
// to the library; users call neither.
#ifndef TESSARY_CORE_NORMAL_FORM_H_
#define TESSARY_CORE_NORMAL_FORM_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

#include "tessary/cell_code.h"
#include "tessary/grid.h"

namespace tessary::normal_form_internal {

// Unit positions: the 4^kMaxLevel cells of the finest level, numbered in
// CellCode order. A cell of level L covers the positions [begin, end), a
// range of 4^(kMaxLevel - L) positions starting at a multiple of that size.
struct Run {
  uint64_t begin;
  uint64_t end;
};

// The positions of a valid code: its id is 2 * begin + size.
constexpr Run RunOf(CellCode code) {
  const uint64_t size_twice = code.LowestBit();
  return {(code.id() - size_twice) >> 1, (code.id() + size_twice) >> 1};
}

// Takes ascending, disjoint runs, joins those that touch and writes each
// joined run as its largest aligned cells: the normal form, with the
// cells of 0 quits allowed only on the grid of 0 quits.
template <std::output_iterator<CellCode> Out>
class NormalFormWriter {
 public:
  NormalFormWriter(Out out, Grid grid)
      : out_(std::move(out)),
        max_size_log4_(grid.Quits() == 0 ? CellCode::kMaxLevel : CellCode::kMaxLevel - 1) {}

  void Put(Run run) {
    if (run.begin == run.end) return;
    if (open_ && run.begin == pending_.end) {
      pending_.end = run.end;
      return;
    }
    WritePending();
    pending_ = run;
    open_ = true;
  }

  // A code of the normal form that no neighbour can merge with (the block
  // that would hold both is not full), after all runs put so far.
  void PutFinal(CellCode code) {
    WritePending();
    *out_ = code;
    ++out_;
  }

  // Writes out the runs put so far, so that codes which no neighbour can
  // merge with may follow them elsewhere.
  void EndRuns() { WritePending(); }

  Out Finish() {
    WritePending();
    return std::move(out_);
  }

 private:
  void WritePending() {
    if (!open_) return;
    for (uint64_t begin = pending_.begin; begin < pending_.end;) {
      const int aligned_log4 = std::countr_zero(begin) / CellCode::kQuitBits;
      const int fitting_log4 = (std::bit_width(pending_.end - begin) - 1) / CellCode::kQuitBits;
      const int size_log4 = std::min({aligned_log4, fitting_log4, max_size_log4_});
      const uint64_t size = uint64_t{1} << (CellCode::kQuitBits * size_log4);
      *out_ = CellCode::FromId((begin << 1) + size);
      ++out_;
      begin += size;
    }
    open_ = false;
  }

  Out out_;
  int max_size_log4_;
  Run pending_{0, 0};
  bool open_ = false;
};

}  // namespace tessary::normal_form_internal

#endif  // TESSARY_CORE_NORMAL_FORM_H_
