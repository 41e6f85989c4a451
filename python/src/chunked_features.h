// Covers of many features on threads of the module's own: the features cut
// into chunks, each chunk's features covered one after another on one
// thread, the chunks' results joined in input order, so that the result is
// the same whatever the threads. For many small features this scales where
// one delivering thread would not keep up.
#ifndef TESSARY_PYTHON_CHUNKED_FEATURES_H_
#define TESSARY_PYTHON_CHUNKED_FEATURES_H_

#include <functional>
#include <span>

#include "feature_results.h"
#include "tessary/cover.h"
#include "tessary/feature_cover.h"

namespace tessary::python {

// Covers `chunk` into `results`, cancelling when `progress` says so.
using ChunkCover =
    std::function<CoverReport(std::span<const FeatureOutlines> chunk, const CoverProgress& progress,
                              FeatureResults& results)>;

// Covers `features` with `cover` on `workers` threads (at least 2), chunk
// by chunk, into `results`. The calling thread waits and calls `keep_going`
// every few milliseconds; once it returns false the workers stop and the
// report is kCancelled. The first exception of a worker, in chunk order,
// reaches the caller after all have stopped.
CoverReport CoverInChunks(std::span<const FeatureOutlines> features, int workers,
                          const ChunkCover& cover, const std::function<bool()>& keep_going,
                          FeatureResults& results);

}  // namespace tessary::python

#endif  // TESSARY_PYTHON_CHUNKED_FEATURES_H_
