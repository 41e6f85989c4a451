// The text form of an outline: one vertex per line as "i j" (row, then
// column, integers in the 32-bit range), "#" starting a comment that runs to
// the end of the line, and a blank line ending a ring. Lines that hold only
// a comment are skipped without ending the ring. All rings of one text form
// one outline, combined by the even-odd rule. A vertex outside the grid is
// kept (the cover is clipped to the grid) and counted, or refused with
// --strict.
#ifndef TESSARY_CLI_TEXT_OUTLINE_H_
#define TESSARY_CLI_TEXT_OUTLINE_H_

#include <string_view>

#include "outline_set.h"

namespace tessary {

// Parses `text`; throws InputError "NAME:LINE: ..." at the first line that
// is not a vertex, a comment or blank, or, with checks.strict, holds a vertex
// outside the grid. O(length of the text).
OutlineSet ParseTextOutline(std::string_view source_name, std::string_view text,
                            const ReadChecks& checks = {});

}  // namespace tessary

#endif  // TESSARY_CLI_TEXT_OUTLINE_H_
