// The floor a region build is measured against: the work no build of the
// outline's list can avoid, done as barely as possible.
//  - A bare array scan: every edge of the outline stepped through each row
//    it crosses with the same integer error terms the engine uses, the
//    active edges in a flat array (no order kept), and one call through a
//    function pointer per row with the percentage done, as the build hook
//    gets.
//  - A bare loop that allocates and links one 24-byte node per code.
#ifndef TESSARY_BENCH_FLOOR_H_
#define TESSARY_BENCH_FLOOR_H_

#include <cstdint>

#include "shape_suite.h"

namespace tessary::bench {

// Seconds of one scan of the shape's rows plus `nodes` allocations, the
// allocation's setup and the nodes' release not counted.
double TimeFloor(const Shape& shape, int64_t nodes);

}  // namespace tessary::bench

#endif  // TESSARY_BENCH_FLOOR_H_
