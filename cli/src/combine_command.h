// tessary combine: a set operation on the covers of two inputs, each an
// outline file (covered first, in the command's mode) or a code list as
// `tessary cover --format codes` writes it.
#ifndef TESSARY_CLI_COMBINE_COMMAND_H_
#define TESSARY_CLI_COMBINE_COMMAND_H_

#include <array>
#include <cstddef>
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
  // Nothing: the smallest grid that holds both inputs, which must then be
  // outlines, as a code list does not tell its grid.
  std::optional<int64_t> ndiv;
  ContainmentMode mode = ContainmentMode::kCentre;
  CoverFormat format = CoverFormat::kList;
  std::optional<std::string> output;  // nothing: standard output
  // For GeoJSON inputs, as CoverCommand::extent; its ndiv is the command's.
  std::optional<GridExtent> extent;
  bool strict = false;  // refuse what the readers would repair
  int threads = 0;      // as CoverOptions::threads
};

// A code list as read: its codes in the order of its lines, and its
// finest code, which tells the coarsest grid that can hold them all (the
// list itself does not tell its grid: merged cells have shorter codes than
// unit cells, so its grid may be finer still).
struct CodeList {
  std::vector<CellCode> codes;
  CellCode finest;              // the first code of the most digits
  std::size_t finest_line = 0;  // its line, counted from 1
};

// The codes of a code list: one code per line, digits 0-3, blank lines
// allowed. A text is a code list when its first line that is not blank is a
// code (no line of the text form is a single word of those digits); nothing
// when it is not (an outline, say, or an empty text). Throws InputError
// "NAME:LINE: ..." for a later line that is not a code, or a code of too many
// digits.
std::optional<CodeList> ParseCodeList(std::string_view source_name, std::string_view text);

// Runs the command. Throws InputError or OutputError for the problems of
// the inputs and the output, and Interrupted after a signal; no output file
// is left behind then.
void RunCombineCommand(const CombineCommand& command);

}  // namespace tessary

#endif  // TESSARY_CLI_COMBINE_COMMAND_H_
