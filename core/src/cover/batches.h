// Codes held whole, handed on in batches of the size the builds deliver.
#ifndef TESSARY_CORE_BATCHES_H_
#define TESSARY_CORE_BATCHES_H_

#include <algorithm>
#include <cstddef>
#include <span>

#include "tessary/cover.h"

namespace tessary {

// Calls put(batch) for consecutive pieces of `codes` of at most
// SinkBatcher::kBatchCodes codes each; never with an empty piece.
template <typename Put>
void ForEachBatch(std::span<const CellCode> codes, Put put) {
  constexpr std::size_t kBatch = cover_internal::SinkBatcher::kBatchCodes;
  for (std::size_t at = 0; at < codes.size(); at += kBatch) {
    put(codes.subspan(at, std::min(kBatch, codes.size() - at)));
  }
}

}  // namespace tessary

#endif  // TESSARY_CORE_BATCHES_H_
