// The output formats of a cover, each a CoverSink that writes the codes as
// they arrive:
//   list    the Region listing: "(empty)", or every code followed by one blank,
//           with no line end;
//   codes   one code per line;
//   ranges  "FIRST LAST" per line: the inclusive ranges of unit-cell numbers
//           (a unit cell's quits read as a base-four number) that the codes
//           occupy, adjacent ranges joined;
//   svg     a picture: one square per code, shaded by its level, under the
//           outline's rings;
//   geojson-cells, geojson-outline  GeoJSON (geojson_cover_format.h);
//   tiles   "X Y Z" per line: a code as a tile, its column, row and level;
//   tiles-json  a JSON array of [X, Y, Z] arrays, "[]" when empty;
//   quadkeys    one code per line, its digits being the tile's quadkey (the
//           empty line for the whole grid).
// A writer writes nothing before its first code, so a refused build leaves
// the output empty, and after an incomplete build it writes no closing part.
#ifndef TESSARY_CLI_COVER_FORMATS_H_
#define TESSARY_CLI_COVER_FORMATS_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "geojson_outline.h"
#include "output_target.h"
#include "tessary/cover.h"

namespace tessary {

// The tables (csv, tsv, csv-ranges, tsv-ranges) are written per feature;
// feature_formats.h makes their writers.
enum class CoverFormat {
  kList,
  kCodes,
  kRanges,
  kSvg,
  kGeoJsonCells,
  kGeoJsonOutline,
  kTiles,
  kTilesJson,
  kQuadkeys,
  kCsv,
  kTsv,
  kCsvRanges,
  kTsvRanges
};

// The most vertices in one path of the svg's outline: a larger drawing is
// several paths, each ring whole in one, since XML readers refuse very long
// attributes (libxml2 stops where it must look more than 10 MB ahead, which
// a run of long attributes reaches sooner than any one of them).
inline constexpr std::size_t kSvgPathVertices = 5000;

// What the picture draws besides the codes, and the extent that the GeoJSON
// formats map the grid back through (nothing: grid units).
struct SvgScene {
  int64_t ndiv = 0;
  std::span<const Outline> outlines;
  std::optional<GridExtent> extent = std::nullopt;
};

// The digits of `code`, one per quit, top level first.
void WriteDigits(OutputBuffer& out, CellCode code);
// A number in decimal.
void WriteNumber(OutputBuffer& out, uint64_t value);
void WriteNumber(OutputBuffer& out, int64_t value);
// A double in the shortest form that reads back the same.
void WriteNumber(OutputBuffer& out, double value);

// A writer of `format`, one that is not a table, for a grid of `nquits` quits
// into `out`; the scene is used by svg and GeoJSON only and must outlive the writer.
std::unique_ptr<CoverSink> MakeFormatWriter(CoverFormat format, int nquits, OutputBuffer& out,
                                            const SvgScene& scene);

// The codes written, their unit cells and their levels, counted as they pass.
class CodeCounts {
 public:
  explicit CodeCounts(int nquits) : nquits_(nquits) {}

  void Add(std::span<const CellCode> codes);

  // Safe to read from another thread while the build runs.
  uint64_t Codes() const { return codes_.load(std::memory_order_relaxed); }
  uint64_t UnitCells() const { return unit_cells_; }
  const std::array<uint64_t, CellCode::kMaxLevel + 1>& CodesPerLevel() const { return per_level_; }

 private:
  int nquits_;
  std::atomic<uint64_t> codes_{0};
  uint64_t unit_cells_ = 0;
  std::array<uint64_t, CellCode::kMaxLevel + 1> per_level_{};
};

// Passes codes on to another sink while counting them; after a signal it
// drops them, and it tells the next sink that the cover is incomplete.
class CoverTally : public CoverSink {
 public:
  CoverTally(CoverSink& next, CodeCounts& counts) : next_(next), counts_(counts) {}

  void Put(std::span<const CellCode> codes) override;
  void Finish(bool complete) override;

 private:
  CoverSink& next_;
  CodeCounts& counts_;
};

}  // namespace tessary

#endif  // TESSARY_CLI_COVER_FORMATS_H_
