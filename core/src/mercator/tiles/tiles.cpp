// Tiles (x, y, z) as cell codes and quadkeys: a tile's code is its cell at
// level z, row y and column x, whose quits are the quadkey's digits.
#include <string>

#include "tessary/cover_error.h"
#include "tessary/web_mercator.h"

namespace tessary::web_mercator {
namespace {

void CheckTile(const Tile& tile) {
  if (!IsValidTile(tile)) {
    throw CoverError("no tile " + std::to_string(tile.x) + " " + std::to_string(tile.y) + " " +
                     std::to_string(tile.z) + ": z must lie in 0 .. " + std::to_string(kMaxZoom) +
                     " and x and y below 2^z");
  }
}

}  // namespace

bool IsValidTile(const Tile& tile) {
  if (tile.z < 0 || tile.z > kMaxZoom) return false;
  const uint64_t side = uint64_t{1} << tile.z;
  return tile.x < side && tile.y < side;
}

CellCode CellOfTile(const Tile& tile) {
  CheckTile(tile);
  return CellCode::FromCell(tile.y, tile.x, tile.z);
}

Tile TileOfCell(CellCode code) { return Tile{code.Column(), code.Row(), code.Level()}; }

std::string QuadkeyOf(const Tile& tile) { return CellOfTile(tile).ToString(); }

std::optional<Tile> TileOfQuadkey(std::string_view quadkey) {
  const std::optional<CellCode> code = CellCode::FromString(quadkey);
  if (!code) return std::nullopt;
  return TileOfCell(*code);
}

}  // namespace tessary::web_mercator
