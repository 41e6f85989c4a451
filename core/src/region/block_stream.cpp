#include "region/block_stream.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace tessary {
namespace {

int64_t Side(int level) { return int64_t{1} << level; }

// The columns both lists hold, cut to whole aligned squares of `side`.
void IntersectAligned(const std::vector<ColumnSpan>& a, const std::vector<ColumnSpan>& b,
                      int64_t side, std::vector<ColumnSpan>& out) {
  out.clear();
  std::size_t x = 0, y = 0;
  while (x < a.size() && y < b.size()) {
    const int64_t begin = (std::max(a[x].begin, b[y].begin) + side - 1) & ~(side - 1);
    const int64_t end = std::min(a[x].end, b[y].end) & ~(side - 1);
    if (begin < end) out.push_back({begin, end});
    if (a[x].end < b[y].end) {
      ++x;
    } else {
      ++y;
    }
  }
}

// `spans` without `removed`, whose every span lies inside one of `spans`.
void Subtract(const std::vector<ColumnSpan>& spans, const std::vector<ColumnSpan>& removed,
              std::vector<ColumnSpan>& out) {
  out.clear();
  std::size_t r = 0;
  for (const ColumnSpan& span : spans) {
    int64_t begin = span.begin;
    for (; r < removed.size() && removed[r].begin < span.end; ++r) {
      if (removed[r].begin > begin) out.push_back({begin, removed[r].begin});
      begin = removed[r].end;
    }
    if (begin < span.end) out.push_back({begin, span.end});
  }
}

// The largest level (at most `cap`) to whose squares every span is aligned.
int AlignedLevel(const std::vector<ColumnSpan>& spans, int cap) {
  int level = cap;
  for (const ColumnSpan& span : spans) {
    level = std::min({level, std::countr_zero(static_cast<uint64_t>(span.begin)),
                      std::countr_zero(static_cast<uint64_t>(span.end))});
  }
  return level;
}

const std::vector<ColumnSpan> kNoSpans;

}  // namespace

// Walks two chunk-ordered lists of segments as one.
class BlockStream::SideCursor {
 public:
  SideCursor(const std::vector<Segment>& nodes, const std::vector<Segment>* parts)
      : node_(nodes.data()),
        nodes_end_(nodes.data() + nodes.size()),
        part_(parts != nullptr ? parts->data() : nullptr),
        parts_end_(parts != nullptr ? parts->data() + parts->size() : nullptr) {
    Next();
  }

  bool Done() const { return next_ == nullptr; }

  // The chunk of the next segment, or the largest value when done.
  int64_t Chunk() const { return next_ != nullptr ? next_->chunk : kEnd; }

  Segment Take() {
    const Segment taken = *next_;
    ++(next_ == node_ ? node_ : part_);
    Next();
    return taken;
  }

 private:
  static constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();

  void Next() {
    const bool nodes_left = node_ != nodes_end_, parts_left = part_ != parts_end_;
    if (nodes_left && (!parts_left || node_->chunk < part_->chunk)) {
      next_ = node_;
    } else {
      next_ = parts_left ? part_ : nullptr;
    }
  }

  const Segment* node_;
  const Segment* nodes_end_;
  const Segment* part_;
  const Segment* parts_end_;
  const Segment* next_ = nullptr;
};

void BlockStream::Band::Clear() {
  start = kNone;
  full.clear();
  parts.clear();
}

BlockStream::BlockStream(int16_t nquits, int64_t passes_made)
    : nquits_(nquits),
      passes_made_(passes_made),
      pending_(static_cast<std::size_t>(nquits)),
      work_(static_cast<std::size_t>(nquits) + 1) {}

BlockStream::~BlockStream() {
  for (Band& band : pending_) FreeParts(band.parts);
  for (Band& band : work_) FreeParts(band.parts);
  FreeParts(final_.parts);
}

void BlockStream::FreeParts(std::vector<Segment>& parts) {
  for (const Segment& segment : parts) {
    for (QCNode* node = segment.head;;) {
      QCNode* next = node->next;
      delete node;
      if (node == segment.tail) break;
      node = next;
    }
  }
  parts.clear();
}

bool BlockStream::Merges(int level) const {
  return level < nquits_ && (passes_made_ < 0 || passes_before_ + level <= passes_made_);
}

void BlockStream::PushRow(int64_t row, std::span<const ColumnSpan> spans, int64_t passes_before) {
  if (passes_made_ < 0) {  // merging does not depend on the passes: rows may wait in a run
    if (run_rows_ > 0 &&
        std::equal(spans.begin(), spans.end(), run_spans_.begin(), run_spans_.end())) {
      ++run_rows_;
      return;
    }
    FlushRun();
    run_spans_.assign(spans.begin(), spans.end());
    run_top_ = row;
    run_rows_ = 1;
    return;
  }
  passes_before_ = passes_before;
  Band& band = work_[0];
  band.Clear();
  band.start = row;
  band.full.assign(spans.begin(), spans.end());
  PushBand(0, &band);
}

// The run's rows go in as the largest aligned bands that fit, no larger
// than the spans' alignment: such a band's squares are all full or empty.
void BlockStream::FlushRun() {
  if (run_rows_ == 0) return;
  const int aligned = AlignedLevel(run_spans_, nquits_ - 1);
  const int64_t bottom = run_top_ - run_rows_ + 1;
  for (int64_t top = run_top_; top >= bottom;) {
    int level = std::min(aligned, std::countr_zero(static_cast<uint64_t>(top + 1)));
    while (Side(level) > top - bottom + 1) --level;
    Band& band = work_[static_cast<std::size_t>(level)];
    band.Clear();
    band.start = top - Side(level) + 1;
    top -= Side(level);
    if (top >= bottom) {
      band.full = run_spans_;
    } else {
      std::swap(band.full, run_spans_);  // the run's last band: its spans are not needed again
    }
    PushBand(level, &band);
  }
  run_rows_ = 0;
}

// A complete band either waits for its upper sibling (it is the lower half
// of its parent, scanned first) or completes its parent with the waiting
// lower half, and the parent goes on up.
void BlockStream::PushBand(int level, Band* band) {
  for (;;) {
    if (level == nquits_) {
      std::swap(final_, *band);
      return;
    }
    const int64_t parent_start = band->start & ~(Side(level + 1) - 1);
    Band& pending = pending_[static_cast<std::size_t>(level)];
    if (band->start != parent_start) {
      std::swap(pending, *band);
      band->Clear();
      return;
    }
    Band* lower = pending.start == parent_start + Side(level) ? &pending : nullptr;
    Band& out = work_[static_cast<std::size_t>(level) + 1];
    Combine(level + 1, parent_start, band, lower, out);
    band->Clear();
    if (lower != nullptr) lower->Clear();
    band = &out;
    ++level;
  }
}

void BlockStream::MakeNodes(int child_level, int64_t start, const std::vector<ColumnSpan>& spans,
                            std::vector<Segment>& nodes) {
  nodes.clear();
  std::size_t count = 0;
  for (const ColumnSpan& span : spans) {
    count += static_cast<std::size_t>((span.end - span.begin) >> child_level);
  }
  nodes.reserve(count);
  const auto row = static_cast<int32_t>(start >> child_level);
  const auto quits = static_cast<int16_t>(nquits_ - child_level);
  for (const ColumnSpan& span : spans) {
    for (int64_t chunk = span.begin >> child_level; chunk < span.end >> child_level; ++chunk) {
      QCNode* node = new QCNode(row, static_cast<int32_t>(chunk), quits);
      nodes.push_back({chunk, node, node});
    }
  }
}

// The parent band at `level` from its halves (either may be missing: its
// rows were not scanned). Squares full in both halves join a full parent
// square if their merging pass has come; the other full squares become
// nodes; each parent square's chain is its children's chains in quit order
// 0, 1 (upper half), 2, 3 (lower half).
void BlockStream::Combine(int level, int64_t start, Band* upper, Band* lower, Band& out) {
  const int child = level - 1;
  out.Clear();
  out.start = start;
  const std::vector<ColumnSpan>& upper_full = upper != nullptr ? upper->full : kNoSpans;
  const std::vector<ColumnSpan>& lower_full = lower != nullptr ? lower->full : kNoSpans;
  if (upper_full.empty() && lower_full.empty() && (upper == nullptr || upper->parts.empty()) &&
      (lower == nullptr || lower->parts.empty())) {
    return;  // nothing in either half
  }
  if (!upper_full.empty() && !lower_full.empty() && Merges(level)) {
    IntersectAligned(upper_full, lower_full, Side(level), out.full);
  }
  // Without a full parent square every full child square stays.
  const bool merged_some = !out.full.empty();
  if (merged_some) {
    Subtract(upper_full, out.full, unmerged_upper_);
    Subtract(lower_full, out.full, unmerged_lower_);
  }
  nodes_upper_.clear();
  nodes_lower_.clear();
  try {
    MakeNodes(child, start, merged_some ? unmerged_upper_ : upper_full, nodes_upper_);
    MakeNodes(child, start + Side(child), merged_some ? unmerged_lower_ : lower_full, nodes_lower_);
    out.parts.reserve(nodes_upper_.size() + nodes_lower_.size() +
                      (upper != nullptr ? upper->parts.size() : 0) +
                      (lower != nullptr ? lower->parts.size() : 0));
  } catch (...) {
    FreeParts(nodes_upper_);
    FreeParts(nodes_lower_);
    throw;
  }
  // From here nothing allocates: the chains pass to `out` as a whole.
  SideCursor upper_side(nodes_upper_, upper != nullptr ? &upper->parts : nullptr);
  SideCursor lower_side(nodes_lower_, lower != nullptr ? &lower->parts : nullptr);
  while (!upper_side.Done() || !lower_side.Done()) {
    const int64_t chunk = std::min(upper_side.Chunk(), lower_side.Chunk()) >> 1;
    Segment joined{chunk, nullptr, nullptr};
    for (SideCursor* side : {&upper_side, &lower_side}) {
      while (!side->Done() && side->Chunk() >> 1 == chunk) {
        const Segment next = side->Take();
        if (joined.head == nullptr) {
          joined.head = next.head;
        } else {
          joined.tail->next = next.head;
        }
        joined.tail = next.tail;
      }
    }
    out.parts.push_back(joined);
  }
  nodes_upper_.clear();
  nodes_lower_.clear();
  if (upper != nullptr) upper->parts.clear();
  if (lower != nullptr) lower->parts.clear();
}

QCNode* BlockStream::Finish() {
  FlushRun();
  for (int level = 0; level < nquits_; ++level) {
    Band& lower = pending_[static_cast<std::size_t>(level)];
    if (lower.start == Band::kNone) continue;
    Band& out = work_[static_cast<std::size_t>(level) + 1];
    Combine(level + 1, lower.start - Side(level), nullptr, &lower, out);
    lower.Clear();
    PushBand(level + 1, &out);
  }
  QCNode* head = final_.parts.empty() ? nullptr : final_.parts.front().head;
  if (head != nullptr) final_.parts.front().tail->next = nullptr;
  final_.Clear();
  return head;
}

}  // namespace tessary
