/*
 * Builds the demo region in text mode, draws it and lets the user probe it, then reports the count
 * and build time once text mode is back. The yield hook goes in before the region is constructed,
 * because construction is the build. An aborted build skips graphics, but both paths end in the
 * output check that sets the exit status.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tessary/demo_outline.h"
#include "tessary/graphics.h"
#include "tessaryd.h"

namespace {

// Flushes standard output. A report that could not be written (a full
// disk, a closed pipe) is a failure: said on standard error, false.
bool output_written() {
  // Cleared so that an error flag left by an earlier write cannot be reported with an unrelated
  // reason.
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int error = errno;
  std::fprintf(stderr, "tessaryd: the report could not be written to standard output%s%s\n",
               error ? ": " : "", error ? std::strerror(error) : "");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int16_t npts = 37;
  constexpr int16_t ndiv = 128;
  constexpr int16_t reduce = 1;

  if (argc == 2 && std::strcmp(argv[1], "-n") == 0) {
    shrink = 0;
  } else if (argc != 1) {
    std::fputs("usage: Tessary [-n]\n", stderr);
    std::fputs("  where -n specifies no shrinkage\n", stderr);
    return 1;
  }

  Point plist[npts];
  for (int16_t k = 0; k < npts; ++k) plist[k] = demo_outline[k];
  PointListHeader phdr;
  phdr.length = npts;
  phdr.ndiv = ndiv;
  phdr.pointptr = plist;

  // Grid and vertices shrink by the same factor: 2 would give 64 divisions and take coordinate 101
  // to 50.
  phdr.ndiv /= reduce;
  for (int16_t k = 0; k < npts; ++k) {
    plist[k].i /= reduce;
    plist[k].j /= reduce;
  }

  check_graphics_setting();
  SetRegionYieldFunc(dos_yieldfunc);
  std::time_t tstart = std::time(nullptr);
  std::fputs("Building quadcode region (press Escape to Abort)\n", stdout);
  std::fflush(stdout);
  RegionDisplay reg(phdr);
  // Read before graphics start, so time spent probing is not counted.
  std::time_t tend = std::time(nullptr);

  if (reg.NumQC() == 0) {
    std::fputs("\nREGION BUILD ABORTED!\n", stdout);
  } else {
    init_graphics();
    reg.Display();
    reg.Interact();
    restorecrtmode();
    std::printf("There are %d quadcodes in the region.\n", reg.NumQC());
    std::printf("Region was built in %d secs.\n",
                static_cast<int32_t>(std::difftime(tend, tstart)));
  }
  return output_written() ? 0 : 1;
}
