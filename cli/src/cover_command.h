// tessary cover: reads outlines, streams their cover in one of the formats,
// and reports on standard error.
#ifndef TESSARY_CLI_COVER_COMMAND_H_
#define TESSARY_CLI_COVER_COMMAND_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cover_formats.h"
#include "geojson_outline.h"
#include "ogr_outline.h"
#include "tessary/cover_budget.h"
#include "tessary/feature_cover.h"

namespace tessary {

enum class ProgressMode {
  kAuto,    // when standard error is a terminal
  kAlways,  // wherever standard error goes
  kNever,
};

struct CoverCommand {
  std::string input;            // a path, or "-" for standard input
  std::optional<int64_t> ndiv;  // nothing: the smallest grid holding the vertices
  CoverFormat format = CoverFormat::kList;
  ContainmentMode mode = ContainmentMode::kCentre;
  std::optional<std::string> output;  // nothing: standard output
  // The positions' rectangle, covered exactly unless it snaps (--snap);
  // its ndiv is the command's.
  std::optional<GridExtent> extent;
  bool strict = false;  // refuse what the reader would repair
  OgrReading ogr;       // --ogr, --layer, --where, --lonlat
  bool stats = false;
  ProgressMode progress = ProgressMode::kAuto;
  // Each feature covered on its own, with its id (tables and GeoJSON).
  bool per_feature = false;
  // With per_feature: the property that holds a feature's id, not its "id".
  std::optional<std::string> id_property;
  // The overlap cover with each code flagged inside or boundary (tables and
  // GeoJSON).
  bool flags = false;
  // The levels the codes are brought to, when given.
  std::optional<LevelControl> levels;
  // The budget of each feature's cover, when given; mode is then its mode.
  std::optional<CoverBudget> budget;
  // As CoverOptions::threads, for each build and, with per_feature, for the
  // features as well.
  int threads = 0;
};

// Runs the command. A level beyond the grid's is refused as the input's
// error, the grid being known only once the input is read. Throws InputError or OutputError for the
// problems of the input and the output, and Interrupted after a signal; no output file is left
// behind then.
void RunCoverCommand(const CoverCommand& command);

}  // namespace tessary

#endif  // TESSARY_CLI_COVER_COMMAND_H_
