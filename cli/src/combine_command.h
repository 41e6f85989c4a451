// tessary combine: a set operation on the covers of two inputs, each an
// outline file (covered first, in the command's mode) or a code list as
// `tessary cover --format codes` writes it.
#ifndef TESSARY_CLI_COMBINE_COMMAND_H_
#define TESSARY_CLI_COMBINE_COMMAND_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cover_formats.h"
#include "geojson_outline.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace tessary {

struct CombineCommand {
  SetOperation operation = SetOperation::kUnion;
  std::array<std::string, 2> inputs;  // paths, or "-" for standard input (once)
  std::optional<int64_t> ndiv;        // nothing: the smallest grid that holds both inputs
  ContainmentMode mode = ContainmentMode::kCentre;
  CoverFormat format = CoverFormat::kList;
  std::optional<std::string> output;  // nothing: standard output
  std::optional<GridExtent> extent;   // for GeoJSON inputs; its ndiv is the command's
};

// The operation of a name ("union", "intersection", "difference", "xor").
std::optional<SetOperation> SetOperationNamed(std::string_view name);

// The codes of a code list: one code per line, digits 0-3, blank lines
// allowed; nothing when the text is not one (an outline, say). Throws
// InputError "NAME:LINE: ..." for a line of digits that is too long to be a
// code.
std::optional<std::vector<CellCode>> ParseCodeList(std::string_view source_name,
                                                   std::string_view text);

// Runs the command. Throws InputError or OutputError for the problems of
// the inputs and the output, and Interrupted after a signal; no output file
// is left behind then.
void RunCombineCommand(const CombineCommand& command);

}  // namespace tessary

#endif  // TESSARY_CLI_COMBINE_COMMAND_H_
