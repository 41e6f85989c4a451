// The covers of features gathered into the arrays that Python receives:
// where each feature's entries begin, the entries (codes, or inclusive
// ranges of unit-cell numbers), and each entry's CellFlag.
#ifndef TESSARY_PYTHON_FEATURE_RESULTS_H_
#define TESSARY_PYTHON_FEATURE_RESULTS_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/feature_cover.h"

namespace tessary::python {

class FeatureResults final : public FeatureCoverSink {
 public:
  // `ranges`: entries are ranges, adjacent codes of one feature and one flag
  // joined, as the program's csv-ranges table writes them.
  FeatureResults(int nquits, bool ranges) : nquits_(nquits), ranges_(ranges) {}

  // An empty FeatureResults of the same kind.
  FeatureResults Empty() const { return FeatureResults(nquits_, ranges_); }
  // Appends the features of `other`, after this one's.
  void Append(const FeatureResults& other);

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override;
  void FinishFeature(uint32_t feature) override;
  void Finish(bool complete) override;

  // offsets[f] .. offsets[f + 1] - 1 are feature f's entries.
  const std::vector<int64_t>& Offsets() const { return offsets_; }
  // Codes' ids, or first and last of each range one after the other.
  const std::vector<uint64_t>& Values() const { return values_; }
  const std::vector<uint8_t>& Flags() const { return flags_; }

 private:
  int nquits_;
  bool ranges_;
  std::vector<int64_t> offsets_{0};
  std::vector<uint64_t> values_;
  std::vector<uint8_t> flags_;
  bool range_open_ = false;  // the last range may still grow
};

}  // namespace tessary::python

#endif  // TESSARY_PYTHON_FEATURE_RESULTS_H_
