// The outlines read from one input, with the counts that --stats reports and
// what the reader changed or left out on the way.
#ifndef TESSARY_CLI_OUTLINE_SET_H_
#define TESSARY_CLI_OUTLINE_SET_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary/cover.h"

namespace tessary {

// What a reader did to its input without refusing it, each counted.
struct InputRepairs {
  // GeoJSON rings of fewer than four positions once closed (at most two
  // distinct points, no area): left out, of the counts and the grid alike.
  uint64_t short_rings = 0;
  // GeoJSON rings whose last position is not their first: closed by the
  // edge back to the first.
  uint64_t unclosed_rings = 0;
  // Vertices outside the grid: the cover holds the grid's cells only, so
  // the outline is clipped there.
  uint64_t outside_vertices = 0;

  bool operator==(const InputRepairs&) const = default;
};

// What becomes of a ring read: kept, or left out; with --strict, refused
// instead of repaired, `refusal` saying what was expected.
struct RingRepair {
  bool keep = true;
  std::optional<std::string> refusal;
};

// The repair of a ring of `count` positions, whose last is its first when
// `closed`: one of fewer than four positions once closed is left out, an
// unclosed one closed (the outline closes itself), each counted in
// `repairs`; with `strict`, the refusal of either instead.
RingRepair RepairRing(std::size_t count, bool closed, bool strict, InputRepairs& repairs);

// How the readers check what they read against the grid.
struct ReadChecks {
  // The grid, when it is known before reading (--ndiv): a vertex of a row or
  // column beyond 0 .. ndiv lies outside it. Without one, only a vertex of a
  // negative row or column does: the grid chosen afterwards holds the rest.
  std::optional<int64_t> ndiv;
  // Refuse what would be repaired (InputError at the first of it) instead.
  bool strict = false;
};

// What the readers keep of the features besides their outlines.
struct FeatureReading {
  // Each feature's outlines and id (OutlineSet::features).
  bool per_feature = false;
  // With per_feature: the member of a Feature's "properties" that is its
  // id, instead of its "id".
  std::optional<std::string> id_property;
};

// What a feature's id was in the input: a string, a number (or, for a
// feature without one, its position among the features), or nothing (a
// Feature without the property --id-property names).
enum class IdKind : uint8_t { kText, kNumber, kNone };

// A feature of the input, kept when FeatureReading::per_feature asks: its id as
// the input writes it (the text of a string, a number as written, empty for
// none) and its outlines, first_outline .. first_outline + outline_count - 1
// of the set's.
struct InputFeature {
  std::string id;
  IdKind id_kind = IdKind::kNumber;
  std::size_t first_outline = 0;
  std::size_t outline_count = 0;
};

struct OutlineSet {
  std::vector<Outline> outlines;  // combined by union
  // With FeatureReading::per_feature: the features in input order; an input of
  // no Feature (a geometry, the text form) is one, of id "0".
  std::vector<InputFeature> features;
  uint64_t vertices = 0;  // grid points and positions alike
  uint64_t rings = 0;
  // The largest row or column of any grid point; nothing without them.
  // Positions of the data's plane have no row or column of their own: they
  // come with an extent, and so with the grid (--ndiv).
  std::optional<int64_t> max_coordinate;
  InputRepairs repairs;

  // Adds a ring to `outline`, keeping the counts.
  void AddRing(Outline& outline, std::span<const Vertex> ring);
  void AddRing(Outline& outline, std::span<const Position> ring);
};

// Whether `v` lies outside the grid, as ReadChecks::ndiv tells. Inline, as
// the readers ask it of every vertex.
inline bool OutsideTheGrid(const Vertex& v, const std::optional<int64_t>& ndiv) {
  if (v.i < 0 || v.j < 0) return true;
  return ndiv && (v.i > *ndiv || v.j > *ndiv);
}

// Whether `value` lies between the bounds `a` and `b`, in either order.
inline bool Between(double value, double a, double b) {
  return value >= std::min(a, b) && value <= std::max(a, b);
}

// Whether `p` lies outside the extent's rectangle: x not between x0 and x1,
// or y not between y0 and y1 (the bounds themselves inside), exactly.
inline bool OutsideTheGrid(const Position& p, const Extent& extent) {
  return !Between(p.x, extent.x0, extent.x1) || !Between(p.y, extent.y0, extent.y1);
}

// What --strict says of such a vertex: "row I, column J lies outside the
// grid ...", or of a position "x X, y Y lies outside the grid's extent ...".
std::string OutsideTheGridRefusal(const Vertex& v, const std::optional<int64_t>& ndiv);
std::string OutsideTheGridRefusal(const Position& p, const Extent& extent);

// The repairs in one line, e.g. "3 rings of fewer than four positions left
// out, 2 unclosed rings closed, 1 vertex outside the grid of 64 clipped"
// (those that happened, in that order); empty when there were none.
std::string RepairSummary(const InputRepairs& repairs, int64_t ndiv);

// Writes "tessary: warning: NAME: SUMMARY" on standard error when the
// reader of `source_name` repaired anything; `ndiv` is the grid covered.
void WarnOfRepairs(const OutlineSet& set, std::string_view source_name, int64_t ndiv);

// The smallest power-of-two grid that holds every vertex (all rows and
// columns in 0 .. ndiv - 1), 1 without vertices, and nothing when that grid
// would pass kMaxDivisions.
std::optional<int64_t> SmallestGridHolding(const OutlineSet& set);

// SmallestGridHolding of the outlines read from `source_name`; throws
// InputError, which tells to give --ndiv, when there is none.
int64_t SmallestGridOrRefuse(const OutlineSet& set, std::string_view source_name);

}  // namespace tessary

#endif  // TESSARY_CLI_OUTLINE_SET_H_
