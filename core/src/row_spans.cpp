/*
 * Keeps every row's column spans back to back in one vector, with a start offset per row, so a row
 * ends where the next begins. Each row goes through BeginRow, then AddSpan calls, then EndRow,
 * before the next row starts. The queries binary-search a row and rely on the sorted, disjoint
 * spans that EndRow leaves.
 */
#include "row_spans.h"

#include <algorithm>

RowSpans::RowSpans(int32_t top_row, int16_t nquits)
    : top_row_(top_row), side_(int64_t{1} << nquits) {}

void RowSpans::BeginRow(int64_t passes_before) {
  row_begin_.push_back(spans_.size());
  passes_before_.push_back(passes_before);
}

void RowSpans::AddSpan(int64_t j1, int64_t j2) {
  const int64_t first = std::min(j1, j2);
  const int64_t width = std::max(j1, j2) - first + 1;
  if (width >= side_) {
    spans_.push_back({0, side_ - 1});
    return;
  }
  // With side 8, columns -2 .. 1 give start 6 and end 9, stored as 6 .. 7 and 0 .. 1.
  const int64_t start = first & (side_ - 1);  // the low bits, as codes keep them
  const int64_t end = start + width - 1;
  if (end < side_) {
    spans_.push_back({start, end});
  } else {
    spans_.push_back({start, side_ - 1});
    spans_.push_back({0, end - side_});
  }
}

void RowSpans::EndRow() {
  const auto begin = spans_.begin() + static_cast<std::ptrdiff_t>(row_begin_.back());
  std::sort(begin, spans_.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  auto joined = begin;
  for (auto span = begin; span != spans_.end(); ++span) {
    // Ends are inclusive, so 0 .. 3 and 4 .. 7 join into 0 .. 7; Covers looks at one span and
    // would otherwise miss 2 .. 5.
    if (span != begin && span->first <= joined->last + 1) {
      joined->last = std::max(joined->last, span->last);
    } else {
      if (span != begin) ++joined;
      *joined = *span;
    }
  }
  // A row without spans leaves joined at the end, where joined + 1 would be invalid.
  if (joined != spans_.end()) spans_.erase(joined + 1, spans_.end());
}

bool RowSpans::Scanned(int64_t row) const { return row <= HighestRow() && row >= LowestRow(); }

int64_t RowSpans::PassesBefore(int64_t row) const { return passes_before_[RowIndex(row)]; }

const RowSpans::Span* RowSpans::RowBegin(std::size_t index) const {
  return spans_.data() + row_begin_[index];
}

const RowSpans::Span* RowSpans::RowEnd(std::size_t index) const {
  return spans_.data() + (index + 1 < row_begin_.size() ? row_begin_[index + 1] : spans_.size());
}

const RowSpans::Span* RowSpans::FirstEndingAtOrAfter(std::size_t index, int64_t column) const {
  return std::lower_bound(RowBegin(index), RowEnd(index), column,
                          [](const Span& span, int64_t c) { return span.last < c; });
}

bool RowSpans::Covers(int64_t row, int64_t first, int64_t last) const {
  if (!Scanned(row)) return false;
  const std::size_t index = RowIndex(row);
  const Span* span = FirstEndingAtOrAfter(index, first);
  return span != RowEnd(index) && span->first <= first && span->last >= last;
}

bool RowSpans::Touches(int64_t row, int64_t first, int64_t last) const {
  if (!Scanned(row)) return false;
  const std::size_t index = RowIndex(row);
  const Span* span = FirstEndingAtOrAfter(index, first);
  return span != RowEnd(index) && span->first <= last;
}
