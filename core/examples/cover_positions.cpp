// The overlap cover of one ring of positions in the data's own plane:
//   cover_positions NDIV X0 Y0 X1 Y1 X Y X Y X Y ...
// prints the codes of the cells that share area with the ring, on the grid
// of NDIV divisions over the rectangle (X0, Y0) to (X1, Y1); the doubles are
// taken exactly, nothing is rounded to the grid.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tessary/cover.h"

int main(int argc, char** argv) {
  if (argc < 6 || argc % 2 != 0) return 2;
  std::vector<tessary::Position> ring;
  for (int k = 6; k + 1 < argc; k += 2) {
    ring.push_back({std::strtod(argv[k], nullptr), std::strtod(argv[k + 1], nullptr)});
  }
  tessary::Outline outline;
  outline.AddRing(ring);
  tessary::CoverOptions options;
  options.grid = tessary::Grid(std::atoll(argv[1]));
  options.extent = tessary::Extent{std::strtod(argv[2], nullptr), std::strtod(argv[3], nullptr),
                                   std::strtod(argv[4], nullptr), std::strtod(argv[5], nullptr)};
  options.mode = tessary::ContainmentMode::kOverlap;
  tessary::Cover cover;
  try {
    tessary::MakeCover({&outline, 1}, options, cover);
  } catch (const tessary::CoverError& error) {
    std::fprintf(stderr, "cover_positions: %s\n", error.what());
    return 1;
  }
  for (const tessary::CellCode code : cover.codes) std::printf("%s ", code.ToString().c_str());
  return 0;
}
