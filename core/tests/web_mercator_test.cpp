#include "tessary/web_mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "real_model.h"
#include "tessary/cover_error.h"

namespace tessary::web_mercator {
namespace {

constexpr double kR = kEarthRadius;

TEST(WebMercator, ProjectsKnownPositions) {
  struct Case {
    Position lonlat;
    Position expected;
    double tolerance;  // metres; 0: the very double
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 1e-9},
      {{180, 0}, {kHalfWorld, 0}, 0},
      {{-180, 0}, {-kHalfWorld, 0}, 0},
      {{90, 45}, {kHalfWorld / 2, 5621521.486192066}, 1e-6},
      {{0, -45}, {0, -5621521.486192066}, 1e-6},
      {{0, kMaxLatitude}, {0, kHalfWorld}, 0},
      {{0, -kMaxLatitude}, {0, -kHalfWorld}, 0},
      {{0, 89.9}, {0, kHalfWorld}, 0},
      {{0, 90}, {0, kHalfWorld}, 0},
      {{0, -90}, {0, -kHalfWorld}, 0},
      {{0, 120}, {0, kHalfWorld}, 0},
  };
  for (const Case& c : cases) {
    const Position p = Project(c.lonlat);
    EXPECT_NEAR(p.x, c.expected.x, c.tolerance) << c.lonlat.x << " " << c.lonlat.y;
    EXPECT_NEAR(p.y, c.expected.y, c.tolerance) << c.lonlat.x << " " << c.lonlat.y;
    EXPECT_LE(std::abs(p.y), kHalfWorld);
  }
}

// The formula of the head, spelt out: the projection is exactly these
// double operations.
TEST(WebMercator, ProjectionIsTheStatedDoubleOperations) {
  std::mt19937_64 random(3857);
  std::uniform_real_distribution<double> longitude(-180, 180);
  std::uniform_real_distribution<double> latitude(-85, 85);
  const double d2r = kPi / 180;
  for (int n = 0; n < 10000; ++n) {
    const Position lonlat{longitude(random), latitude(random)};
    const Position p = Project(lonlat);
    ASSERT_EQ(p.x, (kR * lonlat.x) * d2r);
    ASSERT_EQ(p.y, kR * std::atanh(std::sin(lonlat.y * d2r)));
    // The textbook form of the same function, to within its rounding.
    ASSERT_NEAR(p.y, kR * std::log(std::tan(kPi / 4 + (lonlat.y / 2) * d2r)), 1e-7);
    ASSERT_EQ(Project({-lonlat.x, -lonlat.y}).y, -p.y);
    const Position back = Unproject(p);
    ASSERT_NEAR(back.x, lonlat.x, 1e-12);
    ASSERT_NEAR(back.y, lonlat.y, 1e-12);
  }
}

TEST(WebMercator, GridPointsOfTiles) {
  struct Case {
    int64_t x, y;
    int z;
    Position lonlat;
  };
  const Case cases[] = {
      {0, 0, 0, {-180, kMaxLatitude}},
      {1, 1, 0, {180, -kMaxLatitude}},
      {1, 1, 1, {0, 0}},
      {2, 0, 2, {0, kMaxLatitude}},
      {3, 2, 2, {90, 0}},
  };
  for (const Case& c : cases) {
    const Position p = LonLatOfGridPoint(c.x, c.y, c.z);
    EXPECT_EQ(p.x, c.lonlat.x);
    EXPECT_NEAR(p.y, c.lonlat.y, 1e-12);
  }
  // Projected back, every grid point lies within a micrometre of its lines.
  std::mt19937_64 random(11);
  for (int n = 0; n < 2000; ++n) {
    const int z = static_cast<int>(random() % (kMaxZoom + 1));
    const int64_t side = int64_t{1} << z;
    const int64_t x = static_cast<int64_t>(random() % static_cast<uint64_t>(side + 1));
    const int64_t y = static_cast<int64_t>(random() % static_cast<uint64_t>(side + 1));
    const Position p = Project(LonLatOfGridPoint(x, y, z));
    const double line_x = -kHalfWorld + 2 * kHalfWorld * static_cast<double>(x) / side;
    const double line_y = kHalfWorld - 2 * kHalfWorld * static_cast<double>(y) / side;
    ASSERT_NEAR(p.x, line_x, 1e-6) << x << " " << y << " " << z;
    // Rows near the poles stretch: their latitudes hold fewer digits there.
    ASSERT_NEAR(p.y, line_y, 1e-6 + 1e-12 * std::abs(line_y)) << x << " " << y << " " << z;
  }
}

// A quadkey's digits written out bit by bit: the independent route.
std::string QuadkeyByBits(const Tile& t) {
  std::string key;
  for (int bit = t.z - 1; bit >= 0; --bit) {
    key += static_cast<char>('0' + 2 * ((t.y >> bit) & 1) + ((t.x >> bit) & 1));
  }
  return key;
}

TEST(WebMercator, TilesAndQuadkeys) {
  struct Case {
    Tile tile;
    std::string quadkey;
  };
  const Case cases[] = {
      {{0, 0, 0}, ""},
      {{1, 0, 1}, "1"},
      {{0, 1, 1}, "2"},
      {{3, 5, 3}, "213"},
      {{35210, 21493, 16}, "1202102332221212"},
      {{0, 0, 30}, std::string(30, '0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuadkeyOf(c.tile), c.quadkey);
    EXPECT_EQ(TileOfQuadkey(c.quadkey), c.tile);
    const CellCode code = CellOfTile(c.tile);
    EXPECT_EQ(code.Level(), c.tile.z);
    EXPECT_EQ(TileOfCell(code), c.tile);
  }
  std::mt19937_64 random(900913);
  for (int n = 0; n < 20000; ++n) {
    const int z = static_cast<int>(random() % (kMaxZoom + 1));
    const uint32_t mask = static_cast<uint32_t>((uint64_t{1} << z) - 1);
    const Tile tile{static_cast<uint32_t>(random()) & mask, static_cast<uint32_t>(random()) & mask,
                    z};
    ASSERT_EQ(QuadkeyOf(tile), QuadkeyByBits(tile));
    ASSERT_EQ(TileOfQuadkey(QuadkeyOf(tile)), tile);
  }
}

TEST(WebMercator, RefusesWhatIsNoTile) {
  const Tile bad[] = {{2, 0, 1}, {0, 2, 1}, {0, 0, 31}, {0, 0, -1}, {1, 0, 0}};
  for (const Tile& tile : bad) {
    EXPECT_FALSE(IsValidTile(tile));
    EXPECT_THROW(CellOfTile(tile), CoverError);
    EXPECT_THROW(QuadkeyOf(tile), CoverError);
  }
  for (const char* text : {"4", "01a", "0000000000000000000000000000000"}) {
    EXPECT_FALSE(TileOfQuadkey(text)) << text;
  }
  EXPECT_THROW(GridOfZoom(31), CoverError);
  EXPECT_THROW(GridOfZoom(-1), CoverError);
  EXPECT_EQ(GridOfZoom(30).Divisions(), int64_t{1} << 30);
}

// --- Polygons, covered on the tile grid -------------------------------------

using Ring = std::vector<Position>;
using TileSet = std::set<std::pair<uint32_t, uint32_t>>;  // (x, y) at one zoom

// The tiles of zoom z of the outline's cover in `mode`, every code brought
// to z.
TileSet TilesOfOutline(const Outline& outline, int z, ContainmentMode mode) {
  CoverOptions options;
  options.grid = GridOfZoom(z);
  options.extent = WorldExtent();
  options.mode = mode;
  Cover cover;
  MakeCover({&outline, 1}, options, cover);
  TileSet tiles;
  for (const CellCode code : cover.codes) {
    const Tile t = TileOfCell(code);
    const uint32_t scale = uint32_t{1} << (z - t.z);
    for (uint32_t dy = 0; dy < scale; ++dy) {
      for (uint32_t dx = 0; dx < scale; ++dx) tiles.insert({t.x * scale + dx, t.y * scale + dy});
    }
  }
  return tiles;
}

// The same for the polygon of longitude, latitude rings.
TileSet TilesOf(const std::vector<Ring>& rings, int z, ContainmentMode mode) {
  std::vector<std::span<const Position>> spans(rings.begin(), rings.end());
  Outline outline;
  AddPolygon(spans, outline);
  return TilesOfOutline(outline, z, mode);
}

// The ring of the rectangle from grid point (x0, y0) to (x1, y1) of zoom z,
// its corners moved `inset` degrees inwards.
Ring TileRectangle(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int z, double inset = 0) {
  const Position nw = LonLatOfGridPoint(x0, y0, z);
  const Position se = LonLatOfGridPoint(x1, y1, z);
  const double west = nw.x + inset, east = se.x - inset;
  const double north = nw.y - inset, south = se.y + inset;
  return {{west, south}, {east, south}, {east, north}, {west, north}, {west, south}};
}

TileSet Block(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  TileSet tiles;
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x) tiles.insert({x, y});
  }
  return tiles;
}

// Tile-aligned polygons: a tile, a 4 x 4 block, the block less a 2 x 2 hole.
// On the tile lines themselves the projection's last bits decide which
// neighbours a corner strays into, so the overlap and inside covers take
// the rectangles a nanodegree inside; the centre cover takes them as they
// are.
TEST(WebMercatorPolygon, TileAlignedRectangles) {
  constexpr int kZoom = 9;
  const uint32_t x = 263, y = 181;
  struct Case {
    const char* name;
    std::vector<std::pair<Ring, Ring>> rings;  // (on the lines, a nanodegree in)
    TileSet expected;
  };
  const Case cases[] = {
      {"tile",
       {{TileRectangle(x, y, x + 1, y + 1, kZoom), TileRectangle(x, y, x + 1, y + 1, kZoom, 1e-9)}},
       Block(x, y, x + 1, y + 1)},
      {"block",
       {{TileRectangle(x, y, x + 4, y + 4, kZoom), TileRectangle(x, y, x + 4, y + 4, kZoom, 1e-9)}},
       Block(x, y, x + 4, y + 4)},
      {"block with a hole",
       {{TileRectangle(x, y, x + 4, y + 4, kZoom), TileRectangle(x, y, x + 4, y + 4, kZoom, 1e-9)},
        {TileRectangle(x + 1, y + 1, x + 3, y + 3, kZoom),
         TileRectangle(x + 1, y + 1, x + 3, y + 3, kZoom, -1e-9)}},
       [&] {
         TileSet tiles = Block(x, y, x + 4, y + 4);
         for (const auto& t : Block(x + 1, y + 1, x + 3, y + 3)) tiles.erase(t);
         return tiles;
       }()},
  };
  for (const Case& c : cases) {
    std::vector<Ring> on_lines, inset;
    for (const auto& [exact, in] : c.rings) {
      on_lines.push_back(exact);
      inset.push_back(in);
    }
    EXPECT_EQ(TilesOf(on_lines, kZoom, ContainmentMode::kCentre), c.expected) << c.name;
    EXPECT_EQ(TilesOf(inset, kZoom, ContainmentMode::kOverlap), c.expected) << c.name;
    EXPECT_EQ(TilesOf(inset, kZoom - 2, ContainmentMode::kOverlap).size(),
              std::string(c.name) == "tile" ? 1u : 4u)
        << c.name;
  }
  // The block aligned on a tile of zoom 7 is that one code.
  std::vector<Ring> block{TileRectangle(264, 180, 268, 184, kZoom, 1e-9)};
  std::vector<std::span<const Position>> spans(block.begin(), block.end());
  Outline outline;
  AddPolygon(spans, outline);
  CoverOptions options;
  options.grid = GridOfZoom(kZoom);
  options.extent = WorldExtent();
  options.mode = ContainmentMode::kOverlap;
  Cover cover;
  MakeCover({&outline, 1}, options, cover);
  ASSERT_EQ(cover.codes.size(), 1u);
  EXPECT_EQ(TileOfCell(cover.codes[0]), (Tile{66, 45, 7}));
}

// The exact overlap of the projected polygon, tile by tile, from the plain
// rational model: the route that does not go through the covers.
TileSet ModelOverlap(const std::vector<Ring>& projected_rings, int z) {
  model::PositionRings rings(projected_rings.begin(), projected_rings.end());
  const int64_t side = int64_t{1} << z;
  const std::vector<model::RealRings> grid_rings = model::GridPoints({rings}, WorldExtent(), side);
  TileSet tiles;
  for (int64_t row = 0; row < side; ++row) {
    for (int64_t column = 0; column < side; ++column) {
      if (model::CoveredArea(grid_rings, row, column) > 0) {
        tiles.insert({static_cast<uint32_t>(column), static_cast<uint32_t>(row)});
      }
    }
  }
  return tiles;
}

// x of the projected positions shifted by whole worlds: the pieces of a
// ring across the antimeridian, as the model takes them.
Ring Shifted(const Ring& ring, double worlds) {
  Ring out;
  for (const Position& p : ring) {
    const Position q = Project(p);
    out.push_back({q.x + worlds * 2 * kHalfWorld, q.y});
  }
  return out;
}

// Longitudes that wrap past 180: the same ring with continuous longitudes.
Ring Unwrapped(const Ring& ring) {
  Ring out;
  double shift = 0;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    if (k > 0 && ring[k].x - ring[k - 1].x < -180) shift += 360;
    if (k > 0 && ring[k].x - ring[k - 1].x > 180) shift -= 360;
    out.push_back({ring[k].x + shift, ring[k].y});
  }
  return out;
}

TEST(WebMercatorPolygon, AntimeridianCases) {
  constexpr int kZoom = 5;
  // Fiji-like: from 177 E to 178 W, across 180.
  const Ring across{{177, -16}, {-178, -16}, {-178, -19}, {177, -19}, {177, -16}};
  // Up to 180 from the east, and its mirror from the west: touching is no
  // overlap.
  const Ring east_touch{{170, 60}, {180, 60}, {180, 70}, {170, 70}, {170, 60}};
  const Ring west_touch{{-180, 60}, {-170, 60}, {-170, 70}, {-180, 70}, {-180, 60}};
  // A ring across 180 with a hole across it too.
  const Ring wide{{160, 10}, {-160, 10}, {-160, 40}, {160, 40}, {160, 10}};
  const Ring hole{{175, 20}, {-175, 20}, {-175, 30}, {175, 30}, {175, 20}};
  struct Case {
    const char* name;
    std::vector<Ring> rings;
    std::vector<Ring> model_rings;  // projected, both worlds
  };
  const auto both_worlds = [](const Ring& r) {
    return std::vector<Ring>{Shifted(Unwrapped(r), 0), Shifted(Unwrapped(r), -1)};
  };
  const std::vector<Ring> across_model = both_worlds(across);
  std::vector<Ring> holed_model = both_worlds(wide);
  for (const Ring& r : both_worlds(hole)) holed_model.push_back(r);
  const Case cases[] = {
      {"across", {across}, across_model},
      {"east touch", {east_touch}, {Shifted(east_touch, 0)}},
      {"west touch", {west_touch}, {Shifted(west_touch, 0)}},
      {"holed across", {wide, hole}, holed_model},
  };
  for (const Case& c : cases) {
    const TileSet tiles = TilesOf(c.rings, kZoom, ContainmentMode::kOverlap);
    EXPECT_EQ(tiles, ModelOverlap(c.model_rings, kZoom)) << c.name;
  }
  // Both sides of 180, and nothing of the touching ones beyond it.
  const TileSet across_tiles = TilesOf({across}, kZoom, ContainmentMode::kOverlap);
  EXPECT_TRUE(across_tiles.contains({0, 17}) && across_tiles.contains({31, 17}));
  for (const auto& [tx, ty] : TilesOf({east_touch}, kZoom, ContainmentMode::kOverlap)) {
    EXPECT_GT(tx, 15u);
  }
  for (const auto& [tx, ty] : TilesOf({west_touch}, kZoom, ContainmentMode::kOverlap)) {
    EXPECT_LT(tx, 16u);
  }
  const TileSet holed = TilesOf({wide, hole}, 8, ContainmentMode::kOverlap);
  EXPECT_FALSE(holed.contains({255, 109}) || holed.contains({0, 109}));
  EXPECT_TRUE(holed.contains({255, 100}) && holed.contains({0, 100}));
}

TEST(WebMercatorPolygon, PoleCases) {
  constexpr int kZoom = 4;
  const uint32_t side = uint32_t{1} << kZoom;
  // Round the south pole at 70 S, eastwards, crossing 180 once.
  const Ring south{{-180 + 1e-7, -70}, {-90, -70}, {0, -70}, {90, -70}, {179.9, -70}};
  // Round the north pole at 75 N, westwards, drawn the other way.
  const Ring north{{170, 75}, {90, 75}, {0, 75}, {-90, 75}, {-170, 75}};
  // Antarctica's way: down to the pole along 180 and back up along -180.
  const Ring down_to_pole{{-180, -70}, {0, -70}, {180, -70}, {180, -90}, {-180, -90}, {-180, -70}};
  // Each is the band from its latitude to the limit, drawn in the projected
  // plane as one rectangle.
  struct Case {
    const char* name;
    Ring ring;
    double latitude;
  };
  const Case cases[] = {
      {"south", south, -70},
      {"north", north, 75},
      {"down to the pole", down_to_pole, -70},
  };
  for (const Case& c : cases) {
    const double y = Project({0, c.latitude}).y;
    const double pole = c.latitude > 0 ? kHalfWorld : -kHalfWorld;
    const Position band[] = {
        {-kHalfWorld, y}, {kHalfWorld, y}, {kHalfWorld, pole}, {-kHalfWorld, pole}};
    Outline band_outline;
    band_outline.AddRing(band);
    for (const ContainmentMode mode : {ContainmentMode::kOverlap, ContainmentMode::kInside}) {
      const TileSet tiles = TilesOf({c.ring}, kZoom, mode);
      EXPECT_EQ(tiles, TilesOfOutline(band_outline, kZoom, mode)) << c.name;
      EXPECT_FALSE(tiles.empty()) << c.name;
    }
  }
  // Rows 12 to 15 reach 70 S, rows 0 to 2 75 N.
  EXPECT_EQ(TilesOf({south}, kZoom, ContainmentMode::kOverlap), Block(0, 12, side, 16));
  EXPECT_EQ(TilesOf({north}, kZoom, ContainmentMode::kOverlap), Block(0, 0, side, 3));
}

}  // namespace
}  // namespace tessary::web_mercator
