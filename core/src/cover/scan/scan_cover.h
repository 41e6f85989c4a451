// The cover of the scan's rule (ContainmentMode::kScan): the edges of the
// outlines, one thread or several, into the sink.
#ifndef TESSARY_CORE_SCAN_COVER_H_
#define TESSARY_CORE_SCAN_COVER_H_

#include <span>

#include "tessary/cover.h"

namespace tessary {

// Streams the cover into the sink, for input that CheckCoverInput has
// passed, without calling its Finish. The report's status is kComplete or
// kCancelled.
CoverReport StreamScanCover(std::span<const Outline> outlines, const CoverOptions& options,
                            CoverSink& sink);

}  // namespace tessary

#endif  // TESSARY_CORE_SCAN_COVER_H_
