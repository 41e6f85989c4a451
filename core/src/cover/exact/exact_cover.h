// The cover builds of the exact containment modes (centre, overlap,
// inside, boundary): a depth-first descent of the quadtree in ascending code
// order.
//
// Each block carries, per outline whose edges meet its open square, those
// edges and the outline's parity at the block's reference point (that of its
// first cell, exact_geometry.h). An outline whose edges stay out of the open
// square is uniform over it: it holds all of it or none. A block that some
// uniform outline holds is full (for the boundary empty: its cells lie in
// both the overlap and the inside cover); one without outlines that meet it
// is empty; others are split, down to unit cells, which the mode decides
// (the boundary's: those that the overlap's judgement takes and the
// inside's not, so both covers are never held). A child's
// parity follows from its parent's along a path inside the parent, so only
// the parent's edges need to be looked at, and of those only the ones whose
// boxes (of whole grid lines, kept per edge and per outline in a block) meet
// the child or the path of its parity: a small outline that lies within one
// child and off that path goes down the quadtree at the cost of its box.
// With threads, the blocks below the plan's levels are built by workers
// (ordered_jobs.h), each through a normal form writer of its own: a block
// that is not full never merges with a neighbour, and one that turns out
// full goes to the calling thread's.
#ifndef TESSARY_CORE_EXACT_COVER_H_
#define TESSARY_CORE_EXACT_COVER_H_

#include <span>

#include "tessary/cover.h"

namespace tessary {

// Streams the cover of options.mode (any but kScan) into the sink, for
// input that CheckCoverInput has passed, without calling its Finish. The
// report's status is kComplete or kCancelled.
CoverReport StreamExactCover(std::span<const Outline> outlines, const CoverOptions& options,
                             CoverSink& sink);

// The same descent on outlines of positions mapped by `extent`
// (real_geometry.h), for every mode, kScan included: its
// blocks carry the parity at the scan's corner points, and its tiles add the
// cells of pairs of equal crossings.
CoverReport StreamRealCover(std::span<const Outline> outlines, const Extent& extent,
                            const CoverOptions& options, CoverSink& sink);

}  // namespace tessary

#endif  // TESSARY_CORE_EXACT_COVER_H_
