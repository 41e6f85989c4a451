// The Web Mercator covers against tile-cover's (npm @mapbox/tile-cover, run
// by node from the build tree) on real countries and on tile-aligned and
// antimeridian polygons: every tile of our exact overlap cover is in
// tile-cover's answer, and every tile of its answer that is not in ours
// shares no area with the polygon, by the exact rational model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input_source.h"
#include "outline_input.h"
#include "real_model.h"
#include "tessary/web_mercator.h"

namespace tessary {
namespace {

namespace wm = web_mercator;
using TileKey = std::pair<uint32_t, uint32_t>;  // (x, y) at the finest zoom

const std::string kModules = TESSARY_NPM_MODULES;
const std::string kCountries = kModules + "/@geo-maps/countries-land-10km/map.geo.json";

struct Case {
  std::size_t feature;
  int min_zoom, max_zoom;
};

// A GeoJSON file's outlines of longitudes and latitudes, feature by feature,
// each feature's id its property `id_property` when one is given.
OutlineSet ReadDegrees(const std::string& path, std::optional<std::string> id_property = {}) {
  const GridExtent globe{-180, 90, 180, -90, int64_t{1} << wm::kMaxZoom};
  return ReadOutlines(ReadInputSource(path), globe, ReadChecks{},
                      FeatureReading{true, std::move(id_property)});
}

// The features of a GeoJSON file, each projected: its outlines.
std::vector<std::vector<Outline>> ProjectedFeatures(const std::string& path) {
  const OutlineSet set = ReadDegrees(path);
  std::vector<std::vector<Outline>> features;
  for (const InputFeature& feature : set.features) {
    std::vector<Outline>& outlines = features.emplace_back();
    for (std::size_t k = 0; k < feature.outline_count; ++k) {
      outlines.push_back(wm::ProjectOutline(set.outlines[feature.first_outline + k]));
    }
  }
  return features;
}

// Our overlap cover on the grid of max_zoom, codes coarser than min_zoom
// split to it: the tiles that `tessary cover --mode overlap` writes.
std::vector<wm::Tile> OurTiles(const std::vector<Outline>& outlines, int min_zoom, int max_zoom) {
  CoverOptions options;
  options.grid = wm::GridOfZoom(max_zoom);
  options.extent = wm::WorldExtent();
  options.mode = ContainmentMode::kOverlap;
  Cover cover;
  MakeCover(outlines, options, cover);
  std::vector<wm::Tile> tiles;
  for (const CellCode code : cover.codes) {
    const wm::Tile t = wm::TileOfCell(code);
    const uint32_t scale = t.z < min_zoom ? uint32_t{1} << (min_zoom - t.z) : 1;
    for (uint32_t dy = 0; dy < scale; ++dy) {
      for (uint32_t dx = 0; dx < scale; ++dx) {
        tiles.push_back({t.x * scale + dx, t.y * scale + dy, std::max(t.z, min_zoom)});
      }
    }
  }
  return tiles;
}

// The tiles of zoom `zoom` under `tiles`.
std::set<TileKey> AtZoom(const std::vector<wm::Tile>& tiles, int zoom) {
  std::set<TileKey> keys;
  for (const wm::Tile& t : tiles) {
    const uint32_t scale = uint32_t{1} << (zoom - t.z);
    for (uint32_t dy = 0; dy < scale; ++dy) {
      for (uint32_t dx = 0; dx < scale; ++dx) keys.insert({t.x * scale + dx, t.y * scale + dy});
    }
  }
  return keys;
}

// tile-cover's answer to each case, tiles outside the world counted apart.
struct TheirAnswer {
  std::vector<wm::Tile> tiles;
  uint64_t outside_the_world = 0;
};

std::vector<TheirAnswer> TileCoverAnswers(const std::string& path, const std::vector<Case>& cases) {
  std::string command =
      std::string(TESSARY_NODE) + " " + TESSARY_TILE_COVER_SCRIPT + " " + kModules + " " + path;
  for (const Case& c : cases) {
    command += " " + std::to_string(c.feature) + ":" + std::to_string(c.min_zoom) + ":" +
               std::to_string(c.max_zoom);
  }
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::vector<TheirAnswer> answers;
  char line[256];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
    long long x = 0, y = 0, z = 0;
    if (std::string_view(line).starts_with("case")) {
      answers.emplace_back();
    } else if (std::sscanf(line, "%lld %lld %lld", &x, &y, &z) == 3 && !answers.empty()) {
      const wm::Tile tile{static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<int>(z)};
      if (x >= 0 && y >= 0 && wm::IsValidTile(tile)) {
        answers.back().tiles.push_back(tile);
      } else {
        ++answers.back().outside_the_world;
      }
    }
  }
  EXPECT_EQ(pipe == nullptr ? -1 : pclose(pipe), 0) << command;
  EXPECT_EQ(answers.size(), cases.size());
  return answers;
}

// The area of each of `tiles` that the outlines cover, in tiles, by the
// model. An outline whose vertices all lie beyond one side of a tile adds
// nothing to its area (the outlines combine by union), so each tile is given
// only the outlines whose bounding boxes reach it.
std::vector<model::Rational> AreasOf(const std::vector<Outline>& outlines, int zoom,
                                     const std::vector<TileKey>& tiles) {
  struct Box {
    model::Rational row0, row1, column0, column1;
  };
  std::vector<model::RealRings> grid_outlines;
  std::vector<Box> boxes;
  for (const Outline& outline : outlines) {
    model::PositionRings rings;
    for (uint64_t r = 0; r < outline.RingCount(); ++r) {
      const auto ring = outline.PositionRing(r);
      rings.emplace_back(ring.begin(), ring.end());
    }
    if (rings.empty()) continue;
    model::RealRings grid = model::GridPoints({rings}, wm::WorldExtent(), int64_t{1} << zoom)[0];
    Box box{grid[0][0].i, grid[0][0].i, grid[0][0].j, grid[0][0].j};
    for (const model::RealRing& ring : grid) {
      for (const model::RationalPoint& p : ring) {
        box.row0 = std::min(box.row0, p.i);
        box.row1 = std::max(box.row1, p.i);
        box.column0 = std::min(box.column0, p.j);
        box.column1 = std::max(box.column1, p.j);
      }
    }
    grid_outlines.push_back(std::move(grid));
    boxes.push_back(box);
  }
  std::vector<model::Rational> areas;
  for (const auto& [x, y] : tiles) {
    std::vector<model::RealRings> reaching;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      const Box& b = boxes[k];
      if (b.row1 > y && b.row0 < y + 1 && b.column1 > x && b.column0 < x + 1) {
        reaching.push_back(grid_outlines[k]);
      }
    }
    areas.push_back(model::CoveredArea(reaching, y, x));
  }
  return areas;
}

// Runs the comparison of every case: `ours` and `theirs` hold the same
// polygons, theirs in the form tile-cover takes. Our tiles missing from
// tile-cover's may hold at most `sliver` of the polygon each (a tile's
// area): on a tile line, the last bits of either projection decide which
// neighbours a vertex strays into.
void Compare(const std::string& ours_path, const std::string& theirs_path,
             const std::vector<Case>& cases, const std::vector<std::string>& names,
             const model::Rational& sliver) {
  const auto features = ProjectedFeatures(ours_path);
  const auto answers = TileCoverAnswers(theirs_path, cases);
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(names[k] + " zooms " + std::to_string(c.min_zoom) + " to " +
                 std::to_string(c.max_zoom));
    const std::vector<Outline>& outlines = features[c.feature];
    const std::vector<wm::Tile> our_tiles = OurTiles(outlines, c.min_zoom, c.max_zoom);
    for (const wm::Tile& t : our_tiles) ASSERT_GE(t.z, c.min_zoom);
    const std::set<TileKey> ours = AtZoom(our_tiles, c.max_zoom);
    const std::set<TileKey> theirs = AtZoom(answers[k].tiles, c.max_zoom);
    std::vector<TileKey> missing, extra;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                        std::back_inserter(missing));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                        std::back_inserter(extra));
    for (const model::Rational& area : AreasOf(outlines, c.max_zoom, missing)) {
      EXPECT_GT(area, 0);
      EXPECT_LE(area, sliver) << "a tile of ours that tile-cover lacks holds " << area.get_d()
                              << " of the polygon";
    }
    for (const model::Rational& area : AreasOf(outlines, c.max_zoom, extra)) {
      EXPECT_EQ(area, 0) << "a tile of tile-cover's that we lack holds " << area.get_d();
    }
    std::printf(
        "%-18s zooms %2d-%2d: ours %7zu, tile-cover %7zu; only ours %3zu (slivers), only "
        "tile-cover's %3zu (no area), tile-cover's outside the world %llu\n",
        names[k].c_str(), c.min_zoom, c.max_zoom, ours.size(), theirs.size(), missing.size(),
        extra.size(), static_cast<unsigned long long>(answers[k].outside_the_world));
  }
}

TEST(TileCover, CountriesAtZoomsFourToFourteen) {
  const auto features = ProjectedFeatures(kCountries);
  ASSERT_GT(features.size(), 200u);
  // A seeded sample of (country, zoom) pairs, the ones of at most 150,000
  // tiles, and a few zoom ranges merged.
  std::mt19937_64 random(20270101);
  std::vector<Case> cases;
  std::vector<std::string> names;
  while (cases.size() < 48) {
    const std::size_t feature = random() % features.size();
    const int max_zoom = 4 + static_cast<int>(random() % 11);
    const int min_zoom = cases.size() % 4 == 3 ? std::max(0, max_zoom - 5) : max_zoom;
    CoverOptions options;
    options.grid = wm::GridOfZoom(max_zoom);
    options.extent = wm::WorldExtent();
    options.mode = ContainmentMode::kOverlap;
    Cover cover;
    MakeCover(features[feature], options, cover);
    uint64_t tiles = 0;
    for (const CellCode code : cover.codes) tiles += uint64_t{1} << 2 * (max_zoom - code.Level());
    if (tiles == 0 || tiles > 150000) continue;
    cases.push_back({feature, min_zoom, max_zoom});
    names.push_back("country " + std::to_string(feature));
  }
  Compare(kCountries, kCountries, cases, names, 0);
}

// The two countries on the antimeridian, in the data as RFC 7946 writes them:
// Russia's lands east of 180 a polygon of their own from -180, Antarctica
// one ring from -180 along its coast to 180 and back west along 85.05 S
// (touching 180 on both sides, jumping nowhere: no ring round a pole).
// tile-cover takes no edge on 180 (it loses most of Antarctica's tiles), so
// these go against the model alone: the vertices projected one by one,
// nothing split or closed. The tiles looked at are those of zoom 4 where
// the adapter's splitting and closing would act: the columns on either side
// of 180 and the row at the latitude limit.
TEST(TileCover, CountriesOnTheAntimeridianAgainstTheModel) {
  constexpr int kZoom = 4;
  const OutlineSet set = ReadDegrees(kCountries, "A3");
  constexpr uint32_t kLast = (1u << kZoom) - 1;
  std::vector<TileKey> looked_at;
  for (uint32_t y = 0; y <= kLast; ++y) {
    for (uint32_t x = 0; x <= kLast; ++x) {
      if (x == 0 || x == kLast || y == kLast) looked_at.push_back({x, y});
    }
  }
  int checked = 0;
  for (const InputFeature& feature : set.features) {
    if (feature.id != "RUS" && feature.id != "ATA") continue;
    ++checked;
    std::vector<Outline> plain, ours;
    for (std::size_t k = 0; k < feature.outline_count; ++k) {
      const Outline& degrees = set.outlines[feature.first_outline + k];
      ours.push_back(wm::ProjectOutline(degrees));
      Outline& projected = plain.emplace_back();
      for (uint64_t r = 0; r < degrees.RingCount(); ++r) {
        std::vector<Position> ring;
        for (const Position& p : degrees.PositionRing(r)) ring.push_back(wm::Project(p));
        projected.AddRing(ring);
      }
    }
    const std::vector<model::Rational> areas = AreasOf(plain, kZoom, looked_at);
    std::set<TileKey> expected, covered;
    for (std::size_t t = 0; t < looked_at.size(); ++t) {
      if (areas[t] > 0) expected.insert(looked_at[t]);
    }
    for (const TileKey& tile : AtZoom(OurTiles(ours, kZoom, kZoom), kZoom)) {
      if (tile.first == 0 || tile.first == kLast || tile.second == kLast) covered.insert(tile);
    }
    EXPECT_EQ(covered, expected) << feature.id;
    EXPECT_FALSE(expected.empty()) << feature.id;
  }
  EXPECT_EQ(checked, 2);
}

// A FeatureCollection of MultiPolygons, one a feature.
using Ring = std::vector<Position>;
using Polygon = std::vector<Ring>;
using Feature = std::vector<Polygon>;
std::string Collection(const std::vector<Feature>& features) {
  std::ostringstream text;
  text.precision(17);
  text << R"({"type":"FeatureCollection","features":[)";
  const auto list = [&text](const auto& items, const auto& write) {
    text << "[";
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) text << ",";
      write(items[k]);
    }
    text << "]";
  };
  for (std::size_t k = 0; k < features.size(); ++k) {
    text << (k ? "," : "")
         << R"({"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":)";
    list(features[k], [&](const Polygon& polygon) {
      list(polygon, [&](const Ring& ring) {
        list(ring, [&](const Position& p) { text << "[" << p.x << "," << p.y << "]"; });
      });
    });
    text << "}}";
  }
  text << "]}\n";
  return text.str();
}

Ring Box(double west, double south, double east, double north) {
  return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

// The box from grid point (x0, y0) to (x1, y1) of zoom z, exactly on the
// tile lines as LonLatOfGridPoint gives them.
Ring TileBox(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int z) {
  const Position nw = wm::LonLatOfGridPoint(x0, y0, z);
  const Position se = wm::LonLatOfGridPoint(x1, y1, z);
  return Box(nw.x, se.y, se.x, nw.y);
}

TEST(TileCover, TileAlignedAndAntimeridianPolygons) {
  // tile-cover takes no edge on 180 (it makes tiles of column 2^z there and
  // loses the fill), so its pieces stop a hundred-millionth of a degree
  // short; across 180 it takes the two pieces of RFC 7946.
  constexpr double kEast = 180 - 1e-8;
  const std::vector<Feature> ours = {
      {{TileBox(263, 181, 264, 182, 9)}},
      {{TileBox(263, 181, 267, 185, 9)}},
      {{TileBox(263, 181, 267, 185, 9), TileBox(264, 182, 266, 184, 9)}},
      {{{{177, -16}, {-178, -16}, {-178, -19}, {177, -19}, {177, -16}}}},
      {{Box(170, 60, 180, 70)}},
  };
  std::vector<Feature> theirs = ours;
  theirs[3] = {{Box(177, -19, kEast, -16)}, {Box(-180, -19, -178, -16)}};
  theirs[4] = {{Box(170, 60, kEast, 70)}};
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tessary_tile_cover_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string ours_path = (folder / "ours.json").string();
  const std::string theirs_path = (folder / "theirs.json").string();
  std::ofstream(ours_path) << Collection(ours);
  std::ofstream(theirs_path) << Collection(theirs);
  std::vector<Case> cases;
  std::vector<std::string> names;
  const char* labels[] = {"tile", "4x4 block", "block with a hole", "across 180", "touching 180"};
  for (const auto& [min_zoom, max_zoom] : {std::pair{9, 9}, std::pair{12, 12}, std::pair{4, 11}}) {
    for (std::size_t f = 0; f < ours.size(); ++f) {
      cases.push_back({f, min_zoom, max_zoom});
      names.push_back(labels[f]);
    }
  }
  Compare(ours_path, theirs_path, cases, names, model::Rational(1, 1000000000));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tessary
