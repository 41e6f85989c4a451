// tessary code: between a unit cell's row and column and its code.
#ifndef TESSARY_CLI_CODE_COMMAND_H_
#define TESSARY_CLI_CODE_COMMAND_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "errors.h"

namespace tessary {

// The code of the unit cell at row i, column j of a grid of ndiv (both in
// 0 .. ndiv - 1), as its digits. Throws UsageError.
std::string CodeOfUnitCell(int64_t i, int64_t j, int64_t ndiv);

// "row I column J level L side S" of the cell with the digits `code` on a
// grid of ndiv: the row and column of its first unit cell, its quits and its
// side in unit cells. Throws UsageError.
std::string DescribeCell(std::string_view code, int64_t ndiv);

}  // namespace tessary

#endif  // TESSARY_CLI_CODE_COMMAND_H_
