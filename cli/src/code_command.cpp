/*
 * Turns a unit cell's row and column into its code, and a code back into the cell it stands for,
 * both at the depth Grid::QuitsFor gives for ndiv; values that do not fit the grid throw
 * UsageError.
 */
#include "code_command.h"

#include "cover_formats.h"
#include "tessary/cell_code.h"
#include "tessary/grid.h"

namespace tessary {
namespace {

void CheckInGrid(std::string_view what, int64_t value, int64_t ndiv) {
  if (value < 0 || value >= ndiv) {
    throw UsageError(std::string(what) + " " + std::to_string(value) +
                     " is outside the grid (0 to " + std::to_string(ndiv - 1) + ")");
  }
}

}  // namespace

std::string CodeOfUnitCell(int64_t i, int64_t j, int64_t ndiv) {
  // Both checks come before the casts to uint32_t, which would wrap a negative row into a large
  // one.
  CheckInGrid("row", i, ndiv);
  CheckInGrid("column", j, ndiv);
  return CellCode::FromCell(static_cast<uint32_t>(i), static_cast<uint32_t>(j),
                            Grid::QuitsFor(ndiv))
      .ToString();
}

std::string DescribeCell(std::string_view code, int64_t ndiv) {
  const int nquits = Grid::QuitsFor(ndiv);
  const std::optional<CellCode> cell = CellCode::FromString(code);
  if (!cell || cell->Level() > nquits) {
    throw UsageError("'" + std::string(code) + "' is not a code of the grid: up to " +
                     std::to_string(nquits) + " digits 0 to 3");
  }
  // With 4 quits a code of 2 digits leaves below = 2, so cell row 3 starts at unit row 12 and the
  // side is 4.
  const int below = nquits - cell->Level();
  const int64_t row = int64_t{cell->Row()} << below;
  const int64_t column = int64_t{cell->Column()} << below;
  CheckInGrid("the cell's row", row, ndiv);
  CheckInGrid("the cell's column", column, ndiv);
  return "row " + std::to_string(row) + " column " + std::to_string(column) + " level " +
         std::to_string(cell->Level()) + " side " + std::to_string(int64_t{1} << below);
}

}  // namespace tessary
