// Where a cover build's codes go: full blocks are held until their siblings
// are known, and final codes are handed to the sink in batches.
#ifndef TESSARY_CORE_COVER_OUTPUT_H_
#define TESSARY_CORE_COVER_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover.h"

namespace tessary {

class CodeOutput {
 public:
  static constexpr std::size_t kBatchCodes = 4096;

  explicit CodeOutput(CoverSink& sink) : sink_(sink), batch_(kBatchCodes) {}

  // A full block that may still merge with its siblings.
  void Hold(CellCode code) { held_.push_back(code); }

  // The last four held blocks are siblings; they give way to their parent,
  // which the caller holds in turn.
  void DropLastFour() { held_.resize(held_.size() - 4); }

  // Every held block is final: out with them, in order.
  void Release() {
    for (const CellCode code : held_) Emit(code);
    held_.clear();
  }

  // A final code; nothing may be held.
  void Emit(CellCode code) {
    batch_[batched_++] = code;
    if (batched_ == kBatchCodes) PutBatch();
  }

  // Final codes made elsewhere, after what is final here; nothing may be
  // held.
  void PutDirect(std::span<const CellCode> codes) {
    PutBatch();
    sink_.Put(codes);
    delivered_ += codes.size();
  }

  // Hands over what is final; held blocks are not.
  void PutBatch() {
    if (batched_ == 0) return;
    sink_.Put(std::span<const CellCode>(batch_).first(batched_));
    delivered_ += batched_;
    batched_ = 0;
  }

  uint64_t Delivered() const { return delivered_; }

 private:
  CoverSink& sink_;
  std::vector<CellCode> held_;   // at most three per open level, plus four
  std::vector<CellCode> batch_;  // the first batched_ are final
  std::size_t batched_ = 0;
  uint64_t delivered_ = 0;
};

}  // namespace tessary

#endif  // TESSARY_CORE_COVER_OUTPUT_H_
