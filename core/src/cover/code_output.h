// Where the codes of a scan build go: full blocks are held until their
// siblings are known, and final codes are handed to the sink in batches.
#ifndef TESSARY_CORE_CODE_OUTPUT_H_
#define TESSARY_CORE_CODE_OUTPUT_H_

#include <cstdint>
#include <span>
#include <vector>

#include "tessary/cell_code.h"
#include "tessary/cover.h"

namespace tessary {

class CodeOutput {
 public:
  explicit CodeOutput(CoverSink& sink) : batcher_(sink) {}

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
  void Emit(CellCode code) { batcher_.Add(code); }

  // Final codes written in place (SinkBatcher::Tail); nothing may be held.
  CellCode* Tail() { return batcher_.Tail(); }
  void Extend(const CellCode* end) { batcher_.Extend(end); }

  // Final codes made elsewhere, after what is final here; nothing may be
  // held.
  void PutDirect(std::span<const CellCode> codes) { batcher_.PutDirect(codes); }

  // Hands over what is final; held blocks are not.
  void PutBatch() { batcher_.Flush(); }

  uint64_t Delivered() const { return batcher_.Delivered(); }

 private:
  cover_internal::SinkBatcher batcher_;
  std::vector<CellCode> held_;  // at most three per open level, plus four
};

}  // namespace tessary

#endif  // TESSARY_CORE_CODE_OUTPUT_H_
