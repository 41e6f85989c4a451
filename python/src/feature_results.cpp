/*
 * Gathers covers into flat arrays: Put adds entries, FinishFeature closes a feature by recording
 * the entry count so far, and Append joins a second collection behind the first.
 */
#include "feature_results.h"

namespace tessary::python {

void FeatureResults::Put(uint32_t, CellFlag flag, std::span<const CellCode> codes) {
  const auto flag_value = static_cast<uint8_t>(flag);
  for (const CellCode code : codes) {
    if (!ranges_) {
      values_.push_back(code.id());
      flags_.push_back(flag_value);
      continue;
    }
    const uint64_t first = code.FirstUnitCell(nquits_);
    const uint64_t last = code.LastUnitCell(nquits_);
    // With one flag, 0-3 followed by 4-7 becomes 0-7. range_open_ is tested first: it keeps a
    // range from growing across features and back() from being called on empty arrays.
    if (range_open_ && flags_.back() == flag_value && values_.back() + 1 == first) {
      values_.back() = last;
      continue;
    }
    values_.push_back(first);
    values_.push_back(last);
    flags_.push_back(flag_value);
    range_open_ = true;
  }
}

void FeatureResults::FinishFeature(uint32_t) {
  range_open_ = false;
  offsets_.push_back(static_cast<int64_t>(flags_.size()));
}

void FeatureResults::Finish(bool) { range_open_ = false; }

void FeatureResults::Append(const FeatureResults& other) {
  // The other's leading 0 is skipped and the rest shifted: {0, 2} and {0, 3} give {0, 2, 5}.
  const int64_t shift = offsets_.back();
  for (auto offset = other.offsets_.begin() + 1; offset != other.offsets_.end(); ++offset) {
    offsets_.push_back(*offset + shift);
  }
  values_.insert(values_.end(), other.values_.begin(), other.values_.end());
  flags_.insert(flags_.end(), other.flags_.begin(), other.flags_.end());
}

}  // namespace tessary::python
