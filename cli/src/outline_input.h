// The outlines of one input, in either of its forms, told apart by content:
// GeoJSON when the first character other than white space is '{', '[' or the
// record separator of a text sequence (the last two are refused as such), the
// text form otherwise.
#ifndef TESSARY_CLI_OUTLINE_INPUT_H_
#define TESSARY_CLI_OUTLINE_INPUT_H_

#include <optional>

#include "geojson_outline.h"
#include "input_source.h"
#include "outline_set.h"

namespace tessary {

// Parses the source; an extent is only for GeoJSON, whose positions are data
// coordinates. Throws InputError.
OutlineSet ReadOutlines(const InputSource& source, const std::optional<GridExtent>& extent,
                        const ReadChecks& checks, const FeatureReading& features = {});

}  // namespace tessary

#endif  // TESSARY_CLI_OUTLINE_INPUT_H_
