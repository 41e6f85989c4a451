// How the readers make a coordinate of the data a grid row or column when
// the outline is one of grid points: rounded through a snapping extent
// (--snap), or taken as it stands, an integer in grid units.
#ifndef TESSARY_CLI_GRID_COORDINATES_H_
#define TESSARY_CLI_GRID_COORDINATES_H_

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace tessary {

// How one axis of the data becomes grid rows or columns.
struct AxisMapping {
  double origin = 0;
  double scale = 1;
  bool snap = false;  // round to the nearest grid point; otherwise demand integers
};

// A number of the input as messages write it: every digit that tells it apart.
inline std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Whether a coordinate of the data has a grid coordinate.
enum class GridFit {
  kFits,
  kNotInteger,  // without snapping, a value that is no integer
  kOutOfRange,  // beyond the 32-bit range
};

// Sets `grid` to the grid coordinate of `value` along `axis` when it has
// one. Inline, and without a message: it runs for every number.
inline GridFit FitCoordinate(double value, const AxisMapping& axis, double& grid) {
  constexpr double kMinCoordinate = std::numeric_limits<int32_t>::min();
  constexpr double kMaxCoordinate = std::numeric_limits<int32_t>::max();
  constexpr double kHalf = 0.5;
  grid = value;
  if (axis.snap) {
    grid = std::floor((value - axis.origin) * axis.scale + kHalf);
  } else if (value != std::floor(value)) {
    return GridFit::kNotInteger;
  }
  return grid >= kMinCoordinate && grid <= kMaxCoordinate ? GridFit::kFits : GridFit::kOutOfRange;
}

// What was expected instead of a `value` that does not fit: "an integer
// position (grid units), not 2.5; ..." or "a position within the 32-bit
// grid range, not ...".
inline std::string GridFitRefusal(GridFit fit, double value) {
  if (fit == GridFit::kNotInteger) {
    return "an integer position (grid units), not " + FormatNumber(value) +
           "; --extent maps the data's coordinates onto the grid";
  }
  return "a position within the 32-bit grid range, not " + FormatNumber(value);
}

}  // namespace tessary

#endif  // TESSARY_CLI_GRID_COORDINATES_H_
