// Covers the outline given as "i j" pairs on the command line, on a grid of
// the first argument, and prints its codes as the tessary program's list.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tessary/cover.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return 2;
  std::vector<tessary::Vertex> ring;
  for (int k = 2; k + 1 < argc; k += 2)
    ring.push_back({std::atoll(argv[k]), std::atoll(argv[k + 1])});
  tessary::Outline outline;
  outline.AddRing(ring);
  tessary::CoverOptions options;
  options.grid = tessary::Grid(std::atoll(argv[1]));
  tessary::Cover cover;
  const tessary::CoverReport report = tessary::MakeCover({&outline, 1}, options, cover);
  if (report.status != tessary::CoverStatus::kComplete) return 1;
  if (cover.codes.empty()) std::printf("(empty)");
  for (const tessary::CellCode code : cover.codes) std::printf("%s ", code.ToString().c_str());
  return 0;
}
