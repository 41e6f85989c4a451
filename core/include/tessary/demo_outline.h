// The demo outline both programs build: 37 vertices on a grid of 128
// divisions. Vertices 9 to 14 run out along a spur from (63, 127) to
// (63, 119), around a small triangle and back, so the triangle becomes a
// hole of the region. Each program copies the table into its own array.
#ifndef TESSARY_CORE_DEMO_OUTLINE_H_
#define TESSARY_CORE_DEMO_OUTLINE_H_

#include <cstdint>

#include "tessary/qcreg.h"

constexpr int16_t demo_outline_length = 37;
constexpr int32_t demo_outline_ndiv = 128;

extern const Point demo_outline[demo_outline_length];

#endif  // TESSARY_CORE_DEMO_OUTLINE_H_
