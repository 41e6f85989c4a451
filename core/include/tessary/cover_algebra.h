// Set operations and queries on covers of one grid.
//
//   tessary::Cover a, b;                      // MakeCover fills them
//   ...
//   const tessary::Cover both =
//       tessary::Combine(tessary::SetOperation::kIntersection, a, b);
//   tessary::Contains(both, 3, 4);            // the unit cell at row 3, column 4
//   tessary::Intersects(a, b);                // !both.codes.empty()
//
// A cover here is what MakeCover gives (cover.h): the CellCodes of one grid
// in normal form, with n = grid.Quits(), that is
//  - ascending, and no code inside another (the cells are disjoint);
//  - every code of 1 .. n quits (0 quits only on the grid of 0 quits,
//    whose single cell is the whole grid);
//  - no four siblings of two or more quits all present: they are merged
//    into their parent, again and again. Four cells of one quit are never
//    merged into the whole grid.
// The normal form of a set of unit cells is unique: the largest cells of
// at least one quit whose unit cells all belong. Two covers of one set are
// therefore equal code for code.
//
// The operations read their inputs once, in order, and write the result in
// ascending order as they go: time is linear in the two inputs plus the
// result, memory is constant beyond the result. Results are in normal form
// even where the inputs only keep the first two rules (ascending, disjoint,
// not finer than the grid); merges of four siblings cascade up as far as
// they go. Invalid grids, covers of different grids (different divisions),
// codes finer than the grid's unit cells and codes out of order are
// refused with a CoverError (cover_error.h).
#ifndef TESSARY_CORE_COVER_ALGEBRA_H_
#define TESSARY_CORE_COVER_ALGEBRA_H_

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover.h"
#include "tessary/cover_error.h"
#include "tessary/grid.h"
#include "tessary/normal_form.h"

namespace tessary {

enum class SetOperation {
  kUnion,                // in A or in B
  kIntersection,         // in A and in B
  kDifference,           // in A and not in B
  kSymmetricDifference,  // in exactly one of A and B
};

// The operations throw a CoverError for covers of different grids, an
// invalid grid, and input codes that are invalid, finer than the grid's unit
// cells, or not after the previous code of their input. The message names
// the input ("A" or "B") and the code.

// Combines two covers of the same grid. O(size of a + size of b + result).
Cover Combine(SetOperation operation, const Cover& a, const Cover& b);

// True when every unit cell of `code` lies in the cover: for a code of at
// least one quit, when one code of the cover is `code` or contains it
// (codes finer than the grid's unit cells are answered for the unit cell
// that holds them); for the whole grid, when the cover holds all of it;
// false for an invalid code. O(log n).
bool Contains(const Cover& cover, CellCode code);

// True when the unit cell at row i, column j lies in the cover; false for
// cells outside the quadtree (i or j at grid.Side() or more). O(log n).
bool Contains(const Cover& cover, uint32_t i, uint32_t j);

// True when the two covers share a unit cell. Linear in the two covers at
// worst; stops at the first shared cell. Throws CoverError for covers of
// different grids.
bool Intersects(const Cover& a, const Cover& b);

// True when the cover is in normal form (all three rules above) and its
// grid is valid. O(n).
bool IsNormalized(const Cover& cover);

// The normal form of any codes of the grid: in any order, with duplicates
// and codes inside others. O(n log n); O(n) for codes in ascending order (a
// written cover, say). Throws CoverError for an invalid code
// or one finer than the grid.
Cover Normalized(Grid grid, std::vector<CellCode> codes);

namespace cover_algebra_internal {

using normal_form_internal::Run;
using normal_form_internal::RunOf;

// Throws the CoverError that says what is wrong with an input code; the
// message begins with `input` ("cover A: ", say).
[[noreturn]] void ThrowBadInputCode(CellCode code, int nquits, const char* input);

// Throws CoverError unless `code` is valid, no finer than nquits quits and
// begins at or after `previous_end` (the end of the previous code of the
// same input, 0 for the first).
inline void CheckInputCode(CellCode code, int nquits, uint64_t previous_end, const char* input) {
  if (!code.IsValid() || code.Level() > nquits || RunOf(code).begin < previous_end) [[unlikely]] {
    ThrowBadInputCode(code, nquits, input);
  }
}

// The codes of one input as runs, checked one by one as they are read.
template <std::input_iterator In, std::sentinel_for<In> End>
class RunReader {
 public:
  RunReader(In first, End last, int nquits, const char* name)
      : next_(std::move(first)), last_(std::move(last)), nquits_(nquits), name_(name) {
    Advance();
  }

  bool Done() const { return done_; }
  Run& Current() { return current_; }

  void Advance() {
    if (next_ == last_) {
      done_ = true;
      return;
    }
    const CellCode code = *next_;
    ++next_;
    CheckInputCode(code, nquits_, previous_end_, name_);
    current_ = RunOf(code);
    previous_end_ = current_.end;
  }

 private:
  In next_;
  End last_;
  int nquits_;
  const char* name_;
  Run current_{0, 0};
  uint64_t previous_end_ = 0;
  bool done_ = false;
};

struct OperationParts {
  bool only_a;  // keep the positions of A alone
  bool only_b;  // keep the positions of B alone
  bool both;    // keep the positions of both
};

constexpr OperationParts PartsOf(SetOperation operation) {
  switch (operation) {
    case SetOperation::kUnion:
      return {true, true, true};
    case SetOperation::kIntersection:
      return {false, false, true};
    case SetOperation::kDifference:
      return {true, false, false};
    case SetOperation::kSymmetricDifference:
      return {true, true, false};
  }
  return {false, false, false};
}

}  // namespace cover_algebra_internal

// The streaming form: combines the codes of [a, a_last) and [b, b_last),
// two inputs of `grid`, and writes the result to `out`
// in ascending order and normal form; returns the iterator past the last
// code written. Each input is read once, in order, and only as far as the
// result needs (an intersection stops at the end of the shorter input). A
// CoverError is thrown at the first bad code read; the codes written before
// it are a correct prefix of the result of the inputs read so far.
template <std::input_iterator InA, std::sentinel_for<InA> EndA, std::input_iterator InB,
          std::sentinel_for<InB> EndB, std::output_iterator<CellCode> Out>
Out Combine(SetOperation operation, Grid grid, InA a, EndA a_last, InB b, EndB b_last, Out out) {
  using cover_algebra_internal::Run;
  cover_internal::CheckGrid(grid);
  const int nquits = grid.Quits();
  const cover_algebra_internal::OperationParts keep = cover_algebra_internal::PartsOf(operation);
  cover_algebra_internal::RunReader<InA, EndA> reader_a(std::move(a), std::move(a_last), nquits,
                                                        "cover A: ");
  cover_algebra_internal::RunReader<InB, EndB> reader_b(std::move(b), std::move(b_last), nquits,
                                                        "cover B: ");
  normal_form_internal::NormalFormWriter<Out> writer(std::move(out), grid);
  while (!reader_a.Done() && !reader_b.Done()) {
    Run& run_a = reader_a.Current();
    Run& run_b = reader_b.Current();
    if (run_a.end <= run_b.begin) {
      if (keep.only_a) writer.Put(run_a);
      reader_a.Advance();
    } else if (run_b.end <= run_a.begin) {
      if (keep.only_b) writer.Put(run_b);
      reader_b.Advance();
    } else {
      // The runs overlap: the part before the later beginning belongs to one
      // input only, then both go on to the earlier end.
      if (run_a.begin < run_b.begin && keep.only_a) writer.Put({run_a.begin, run_b.begin});
      if (run_b.begin < run_a.begin && keep.only_b) writer.Put({run_b.begin, run_a.begin});
      const uint64_t shared_begin = std::max(run_a.begin, run_b.begin);
      const uint64_t shared_end = std::min(run_a.end, run_b.end);
      if (keep.both) writer.Put({shared_begin, shared_end});
      run_a.begin = run_b.begin = shared_end;
      if (run_a.begin == run_a.end) reader_a.Advance();
      if (run_b.begin == run_b.end) reader_b.Advance();
    }
  }
  for (; keep.only_a && !reader_a.Done(); reader_a.Advance()) writer.Put(reader_a.Current());
  for (; keep.only_b && !reader_b.Done(); reader_b.Advance()) writer.Put(reader_b.Current());
  return writer.Finish();
}

// The streaming form into a sink: Put receives the result in batches, then
// Finish(true). Any exception on the way (a CoverError, or one from the
// inputs or the sink's Put) goes on to the caller after Finish(false), called
// once, whose own exception, if any, is dropped; the codes delivered before
// it are a prefix of the result, as above.
template <std::input_iterator InA, std::sentinel_for<InA> EndA, std::input_iterator InB,
          std::sentinel_for<InB> EndB>
void Combine(SetOperation operation, Grid grid, InA a, EndA a_last, InB b, EndB b_last,
             CoverSink& sink) {
  cover_internal::SinkBatcher batcher(sink);
  try {
    Combine(operation, grid, std::move(a), std::move(a_last), std::move(b), std::move(b_last),
            cover_internal::SinkInserter(batcher));
    batcher.Flush();
  } catch (...) {
    cover_internal::FinishAfterError(sink);
    throw;
  }
  sink.Finish(true);
}

}  // namespace tessary

#endif  // TESSARY_CORE_COVER_ALGEBRA_H_
