/*
 * Set operations, containment and overlap tests, and normalisation on covers, each a list of cell
 * codes on one grid. The queries lean on the normal form that IsNormalized tests: codes ascending,
 * disjoint, and with four siblings merged into their parent. Normalized makes that form from an
 * unordered, overlapping list, so such a list has to pass through it before Contains or Intersects
 * can answer correctly. Operations on two covers first require equal grids and throw CoverError
 * otherwise.
 */
#include "tessary/cover_algebra.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tessary {
namespace cover_algebra_internal {

// Always throws. The causes are tested in turn and whatever passes the first two tests is reported
// as out of order, so call it only for a code already found bad.
void ThrowBadInputCode(CellCode code, int nquits, const char* input_prefix) {
  const std::string input = input_prefix;
  if (!code.IsValid()) throw CoverError(input + "invalid code id " + std::to_string(code.id()));
  if (code.Level() > nquits) {
    throw CoverError(input + "code " + code.ToString() + " is finer than the grid's " +
                     std::to_string(nquits) + " quits");
  }
  throw CoverError(input + "code " + code.ToString() +
                   " is not after the code before it (out of order or overlapping)");
}

}  // namespace cover_algebra_internal

namespace {

void CheckSameGrid(const Cover& a, const Cover& b) {
  if (a.grid != b.grid) {
    throw CoverError("covers of different grids: " + std::to_string(a.grid.Divisions()) + " and " +
                     std::to_string(b.grid.Divisions()) + " divisions");
  }
}

// How many codes the result may hold, as a hint for its allocation.
std::size_t ExpectedSize(SetOperation operation, const Cover& a, const Cover& b) {
  // The result can outgrow this: one large code intersected with ten small codes inside it gives
  // ten, while the hint is 1. The back inserter then lets the vector grow.
  switch (operation) {
    case SetOperation::kIntersection:
      return std::min(a.codes.size(), b.codes.size());
    case SetOperation::kDifference:
      return a.codes.size();
    case SetOperation::kUnion:
    case SetOperation::kSymmetricDifference:
      break;
  }
  return a.codes.size() + b.codes.size();
}

// The four quarters of the grid: all of it, on a grid of at least one quit.
bool IsWholeGrid(const Cover& cover) {
  constexpr std::size_t kQuarters = 4;
  // Counting is enough only because a normalised cover has no duplicates: four distinct codes of
  // level 1 must be the four quarters.
  return cover.grid.Quits() > 0 && cover.codes.size() == kQuarters &&
         std::all_of(cover.codes.begin(), cover.codes.end(),
                     [](CellCode code) { return code.Level() == 1; });
}

// True when `codes` holds, from `at` on, the four children of one parent of
// at least one quit.
bool StartsSiblingGroup(const std::vector<CellCode>& codes, std::size_t at) {
  constexpr int kSiblings = 4;
  constexpr int kLowestMergedLevel = 2;
  const CellCode first = codes[at];
  // The level test also keeps the four quarters of the grid from counting as a group, since they
  // stay unmerged.
  if (first.Level() < kLowestMergedLevel || at + kSiblings > codes.size()) return false;
  const CellCode parent = first.Parent();
  for (int quit = 0; quit < kSiblings; ++quit) {
    if (codes[at + static_cast<std::size_t>(quit)] != parent.Child(quit)) return false;
  }
  return true;
}

}  // namespace

Cover Combine(SetOperation operation, const Cover& a, const Cover& b) {
  CheckSameGrid(a, b);
  Cover result{a.grid, {}};
  result.codes.reserve(ExpectedSize(operation, a, b));
  Combine(operation, a.grid, a.codes.begin(), a.codes.end(), b.codes.begin(), b.codes.end(),
          std::back_inserter(result.codes));
  return result;
}

bool Contains(const Cover& cover, CellCode code) {
  if (!code.IsValid()) return false;
  // The whole grid is held as four quarters, so no single code would be found to contain it; only
  // a grid of one cell lists the level 0 code itself.
  if (code.Level() == 0) return IsWholeGrid(cover) || cover.codes == std::vector{code};
  // Finds the first code whose range does not end before this one. Ranges ascend without overlap,
  // so no other code can be the holder, and merged siblings mean a covered cell never needs
  // several holders.
  const auto holder = std::partition_point(cover.codes.begin(), cover.codes.end(),
                                           [code](CellCode c) { return c.RangeMax() < code; });
  return holder != cover.codes.end() && holder->Contains(code);
}

bool Contains(const Cover& cover, uint32_t i, uint32_t j) {
  const int nquits = cover.grid.Quits();
  const uint64_t side = uint64_t{1} << nquits;
  if (i >= side || j >= side) return false;
  return Contains(cover, CellCode::FromCell(i, j, nquits));
}

// Walks both lists once, dropping whichever code ends before the other begins; it cannot meet
// later codes of the other list either.
bool Intersects(const Cover& a, const Cover& b) {
  CheckSameGrid(a, b);
  auto code_a = a.codes.begin();
  auto code_b = b.codes.begin();
  while (code_a != a.codes.end() && code_b != b.codes.end()) {
    if (code_a->RangeMax() < code_b->RangeMin()) {
      ++code_a;
    } else if (code_b->RangeMax() < code_a->RangeMin()) {
      ++code_b;
    } else {
      return true;
    }
  }
  return false;
}

bool IsNormalized(const Cover& cover) {
  if (!cover.grid.IsValid()) return false;
  const int nquits = cover.grid.Quits();
  // Level 0 is normal only on a grid of zero quits; elsewhere the full grid must appear as its
  // quarters.
  const int coarsest = nquits == 0 ? 0 : 1;
  for (std::size_t k = 0; k < cover.codes.size(); ++k) {
    const CellCode code = cover.codes[k];
    if (!code.IsValid() || code.Level() < coarsest || code.Level() > nquits) return false;
    // The strict comparison rejects duplicates and nested cells as well as wrong order.
    if (k > 0 && !(cover.codes[k - 1].RangeMax() < code.RangeMin())) return false;
    if (StartsSiblingGroup(cover.codes, k)) return false;
  }
  return true;
}

Cover Normalized(Grid grid, std::vector<CellCode> codes) {
  using cover_algebra_internal::Run;
  using cover_algebra_internal::RunOf;
  cover_internal::CheckGrid(grid);
  const int nquits = grid.Quits();
  for (const CellCode code : codes) cover_algebra_internal::CheckInputCode(code, nquits, 0, "");
  // By first position, the larger of two cells that begin together first;
  // a list in that order already (a written cover, say) is only checked.
  const auto before = [](CellCode x, CellCode y) {
    return x.RangeMin() != y.RangeMin() ? x.RangeMin() < y.RangeMin() : x > y;
  };
  if (!std::is_sorted(codes.begin(), codes.end(), before)) {
    std::sort(codes.begin(), codes.end(), before);
  }
  Cover result{grid, {}};
  normal_form_internal::NormalFormWriter writer(std::back_inserter(result.codes), grid);
  uint64_t written_end = 0;
  for (const CellCode code : codes) {
    const Run run = RunOf(code);
    // Cells nest or are disjoint, so ending within the written part means lying inside it. With
    // runs 0-16, 0-4, 4-8 and 16-20, the second and third are skipped; duplicates go the same way.
    if (run.end <= written_end) continue;  // inside a cell already written
    writer.Put(run);
    written_end = run.end;
  }
  writer.Finish();
  return result;
}

}  // namespace tessary
