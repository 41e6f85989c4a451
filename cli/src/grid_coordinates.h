// How the readers make a coordinate of the data a grid row or column when
// the outline is one of grid points: rounded through a snapping extent
// (--snap), or taken as it stands, an integer in grid units.
#ifndef TESSARY_CLI_GRID_COORDINATES_H_
#define TESSARY_CLI_GRID_COORDINATES_H_

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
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

// The grid coordinate of `value` along `axis`, or nothing when it has none:
// without snapping a value that is no integer, and either way one beyond the
// 32-bit range; `refusal` then says what was expected instead ("an integer
// position (grid units), not 2.5; ..."). Inline: it runs for every number.
inline std::optional<double> GridCoordinate(double value, const AxisMapping& axis,
                                            std::string& refusal) {
  constexpr double kMinCoordinate = std::numeric_limits<int32_t>::min();
  constexpr double kMaxCoordinate = std::numeric_limits<int32_t>::max();
  constexpr double kHalf = 0.5;
  double grid = value;
  if (axis.snap) {
    grid = std::floor((value - axis.origin) * axis.scale + kHalf);
  } else if (value != std::floor(value)) {
    refusal = "an integer position (grid units), not " + FormatNumber(value) +
              "; --extent maps the data's coordinates onto the grid";
    return std::nullopt;
  }
  if (!(grid >= kMinCoordinate && grid <= kMaxCoordinate)) {
    refusal = "a position within the 32-bit grid range, not " + FormatNumber(value);
    return std::nullopt;
  }
  return grid;
}

}  // namespace tessary

#endif  // TESSARY_CLI_GRID_COORDINATES_H_
