/*
 * Works out from an outline's vertices alone which quadtree blocks cover it, along two paths.
 * ScanCells turns the row crossings into a set of unit cells, which LargestBlocks merges level by
 * level. ListProcess feeds the same crossings row by row into one list and merges sibling runs in
 * passes. Both wrap rows and columns modulo the grid side and name cells by Digits strings.
 */
#include "scan_model.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <list>
#include <map>
#include <sstream>

namespace tessary::model {
namespace {

// Smallest integer >= num / den for den > 0.
int64_t CeilDiv(__int128 num, __int128 den) {
  __int128 q = num / den;
  // Division truncates toward zero, so only an inexact positive quotient needs the step up: 7 / 2
  // gives 3, then 4, while -7 / 2 is already -3.
  if (q * den < num) ++q;
  return static_cast<int64_t>(q);
}

}  // namespace

std::vector<RowCrossings> Crossings(const std::vector<Point>& outline, int64_t row_limit) {
  std::vector<RowCrossings> rows;
  if (outline.empty()) return rows;
  int64_t lo = outline[0].i, hi = outline[0].i;
  for (const Point& p : outline) {
    lo = std::min<int64_t>(lo, p.i);
    hi = std::max<int64_t>(hi, p.i);
  }
  // With rows 0 to 5 and a limit of 2, lo becomes 3 and rows 5 and 4 are scanned; a limit of 0
  // scans none.
  if (row_limit >= 0) lo = std::max(lo, hi - row_limit);
  for (int64_t r = hi; r > lo; --r) {
    RowCrossings row{r, {}};
    for (size_t v = 0; v < outline.size(); ++v) {
      Point a = outline[v];
      Point b = outline[v == 0 ? outline.size() - 1 : v - 1];
      if (a.i == b.i) continue;
      if (b.i > a.i) std::swap(a, b);  // a is the end with the larger row
      // The lower end is excluded, so a vertex where edges of rows 0..4 and 4..8 meet counts once
      // in row 4. This keeps the number of crossings in a row even, as the pairing into spans
      // needs.
      if (!(b.i < r && r <= a.i)) continue;
      const __int128 di = int64_t{a.i} - b.i;
      // For a = (4, 0), b = (0, 6) and r = 3 this is 6 over 4, column 1.5, rounded up to 2.
      const __int128 num = __int128{a.j} * di + __int128{a.i - r} * (int64_t{b.j} - a.j);
      row.columns.push_back(CeilDiv(num, di));
    }
    std::sort(row.columns.begin(), row.columns.end());
    rows.push_back(row);
  }
  return rows;
}

std::set<std::pair<uint32_t, uint32_t>> ScanCells(const std::vector<Point>& outline, int nquits,
                                                  int row_limit) {
  const uint64_t side = uint64_t{1} << nquits;
  std::set<std::pair<uint32_t, uint32_t>> cells;
  for (const RowCrossings& row : Crossings(outline, row_limit)) {
    // The side is a power of two and so divides 2^64, which makes negative rows wrap correctly: -1
    // with side 8 gives 7.
    const uint32_t i = static_cast<uint32_t>(static_cast<uint64_t>(row.row) % side);
    for (size_t k = 0; k + 1 < row.columns.size(); k += 2) {
      // The right crossing is exclusive: crossings 2 and 5 cover columns 2 to 4.
      int64_t first = row.columns[k], last = row.columns[k + 1] - 1;
      if (first > last) std::swap(first, last);  // equal crossings: c - 1 and c
      // A span of a full side already reaches every wrapped column, so the rest would only repeat
      // cells.
      if (static_cast<uint64_t>(last - first) >= side)
        last = first + static_cast<int64_t>(side) - 1;
      for (int64_t j = first; j <= last; ++j) {
        cells.insert({i, static_cast<uint32_t>(static_cast<uint64_t>(j) % side)});
      }
    }
  }
  return cells;
}

std::string Digits(uint32_t i, uint32_t j, int n) {
  std::string text;
  // Each digit is twice the row bit plus the column bit, highest bits first: row 2, column 1 at n
  // = 2 gives "21".
  for (int b = n - 1; b >= 0; --b) text += char('0' + 2 * ((i >> b) & 1) + ((j >> b) & 1));
  return text;
}

std::vector<std::string> ListCodes(const Region& reg) {
  std::vector<std::string> codes;
  for (const QCNode* qcn = reg.first_qcnode; qcn != nullptr; qcn = qcn->next) {
    std::ostringstream out;
    out << *qcn;
    codes.push_back(out.str());
  }
  return codes;
}

std::vector<std::string> LargestBlocks(const std::set<std::pair<uint32_t, uint32_t>>& cells,
                                       int nquits) {
  std::set<std::string> blocks;
  for (const auto& [i, j] : cells) blocks.insert(Digits(i, j, nquits));
  // Going from the deepest level up lets a parent made here count as a child at the next level.
  // Stopping at 2 leaves one-digit blocks unmerged, even when all four are present.
  for (int level = nquits; level >= 2; --level) {
    std::map<std::string, int> children;
    for (const std::string& code : blocks) {
      if (static_cast<int>(code.size()) == level) ++children[code.substr(0, level - 1)];
    }
    for (const auto& [parent, count] : children) {
      if (count != 4) continue;
      for (char q = '0'; q <= '3'; ++q) blocks.erase(parent + q);
      blocks.insert(parent);
    }
  }
  return {blocks.begin(), blocks.end()};
}

void ListProcess::Run(const std::vector<Point>& outline) { Process(outline, -1, true); }

void ListProcess::RunRows(const std::vector<Point>& outline, int64_t rows) {
  Process(outline, rows, false);
}

// The list and snapshots are not cleared first, so a second run on the same object adds to the
// first.
void ListProcess::Process(const std::vector<Point>& outline, int64_t rows, bool keep_snapshots) {
  const std::vector<RowCrossings> crossings = Crossings(outline);
  const bool aborted = rows >= 0;
  const size_t rows_to_run =
      aborted ? std::min(crossings.size(), static_cast<size_t>(rows)) : crossings.size();
  int64_t columns = 0;
  for (size_t r = 0; r < rows_to_run; ++r) {
    InsertRow(crossings[r], columns);
    if (columns > kColumnsPerPass) {
      columns = 0;
      Pass();
    }
    if (keep_snapshots) snapshots_.push_back(list());
  }
  if (aborted) return;
  // A parent made in one pass can merge only in a later one: 16 cells of one block need two
  // passes.
  while (Pass()) {
  }
}

void ListProcess::InsertRow(const RowCrossings& row, int64_t& columns) {
  const uint64_t side = uint64_t{1} << nquits_;
  const uint32_t i = static_cast<uint32_t>(static_cast<uint64_t>(row.row) % side);
  for (size_t k = 0; k + 1 < row.columns.size(); k += 2) {
    const int64_t left = row.columns[k], right = row.columns[k + 1];
    int64_t first = std::min(left, right - 1), last = std::max(left, right - 1);
    last = std::min<int64_t>(last, first + static_cast<int64_t>(side) - 1);
    for (int64_t j = last; j >= first; --j) {
      Insert(Digits(i, static_cast<uint32_t>(static_cast<uint64_t>(j) % side), nquits_));
    }
    // Counts the width before the cap, so a pair of equal crossings adds 0 although it inserts two
    // cells.
    columns += std::abs(right - left);
  }
}

std::list<std::string>::iterator ListProcess::PlaceFor(const std::string& code) {
  if (ascending_) {
    const auto next = index_.lower_bound(code);
    return next == index_.end() ? list_.end() : next->second;
  }
  return std::find_if(list_.begin(), list_.end(),
                      [&](const std::string& listed) { return !DigitsBefore()(listed, code); });
}

void ListProcess::Listed(std::list<std::string>::iterator at) {
  if (!ascending_) return;
  // A repeated code, such as a second "1" merged from "10" to "13" behind a listed "1", cannot be
  // indexed. The index is then given up for good and PlaceFor walks the list.
  if (!index_.emplace(*at, at).second) {
    ascending_ = false;
    index_.clear();
  }
}

void ListProcess::Unlisted(std::list<std::string>::iterator at) {
  if (ascending_) index_.erase(*at);
}

void ListProcess::Insert(std::string code) {
  const auto at = PlaceFor(code);
  // Only the identical code counts as listed; an ancestor does not keep the cell out. Comparing
  // sizes first keeps SameDigits within both strings.
  const bool listed =
      at != list_.end() && at->size() == code.size() && SameDigits(*at, code, code.size());
  if (!listed) Listed(list_.insert(at, std::move(code)));
}

bool ListProcess::DigitsBefore::operator()(const std::string& a, const std::string& b) const {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    if (a[k] != b[k]) return a[k] < b[k];
  }
  // A block sorts before its own descendants: "1" before "10".
  return a.size() < b.size();
}

bool ListProcess::SameDigits(const std::string& a, const std::string& b, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

bool ListProcess::Siblings(const std::string& a, const std::string& b) {
  return !a.empty() && a.size() == b.size() && a.back() != b.back() &&
         SameDigits(a, b, a.size() - 1);
}

bool ListProcess::Pass() {
  bool changed = false;
  auto at = list_.begin();
  while (at != list_.end()) {
    auto last = at;
    int siblings = 1;
    while (siblings < 4 && std::next(last) != list_.end() && Siblings(*last, *std::next(last))) {
      ++last;
      ++siblings;
    }
    if (siblings < 4 || at->size() < 2) {
      ++at;
      continue;
    }
    std::string parent = at->substr(0, at->size() - 1);
    // The index entries go first, because Unlisted reads the code from the list node that the
    // erase destroys.
    for (auto child = at; child != std::next(last); ++child) Unlisted(child);
    at = list_.erase(at, std::next(last));
    Listed(list_.insert(at, std::move(parent)));  // the pass goes on after it
    changed = true;
  }
  return changed;
}

}  // namespace tessary::model
