// The cover of one ring, gathered into a Cover and printed as the tessary
// program's list:
//   cover_outline NDIV I J I J I J ...
// prints the codes of the ring's cells on the grid of NDIV divisions.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tessary/cover.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return 2;
  std::vector<tessary::Vertex> ring;
  for (int k = 2; k + 1 < argc; k += 2) {
    ring.push_back({std::atoll(argv[k]), std::atoll(argv[k + 1])});
  }
  tessary::Outline outline;
  outline.AddRing(ring);
  tessary::CoverOptions options;
  options.grid = tessary::Grid(std::atoll(argv[1]));
  tessary::Cover cover;
  try {
    tessary::MakeCover({&outline, 1}, options, cover);
  } catch (const tessary::CoverError& error) {
    std::fprintf(stderr, "cover_outline: %s\n", error.what());
    return 1;
  }
  if (cover.codes.empty()) std::printf("(empty)");
  for (const tessary::CellCode code : cover.codes) std::printf("%s ", code.ToString().c_str());
  return 0;
}
