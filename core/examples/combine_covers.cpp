// Two covers of one grid and their intersection, as the tessary program's
// combine gives it:
//   combine_covers NDIV "I J I J ..." "I J I J ..."
// prints the intersection's codes, then whether the covers intersect.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tessary/cover.h"
#include "tessary/cover_algebra.h"

namespace {

tessary::Cover CoverOf(const char* vertices, tessary::Grid grid) {
  std::istringstream in(vertices);
  std::vector<tessary::Vertex> ring;
  for (tessary::Vertex v{}; in >> v.i >> v.j;) ring.push_back(v);
  tessary::Outline outline;
  outline.AddRing(ring);
  tessary::CoverOptions options;
  options.grid = grid;
  tessary::Cover cover;
  tessary::MakeCover({&outline, 1}, options, cover);
  return cover;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const tessary::Grid grid(std::atoll(argv[1]));
  try {
    const tessary::Cover a = CoverOf(argv[2], grid);
    const tessary::Cover b = CoverOf(argv[3], grid);
    const tessary::Cover both = tessary::Combine(tessary::SetOperation::kIntersection, a, b);
    if (both.codes.empty()) std::printf("(empty)");
    for (const tessary::CellCode code : both.codes) std::printf("%s ", code.ToString().c_str());
    std::printf("\nintersects %d\n", tessary::Intersects(a, b) ? 1 : 0);
  } catch (const tessary::CoverError& error) {
    std::fprintf(stderr, "combine_covers: %s\n", error.what());
    return 1;
  }
  return 0;
}
