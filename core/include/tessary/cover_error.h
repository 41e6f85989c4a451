// The library's one error type.
//
// Every entry point of the covers and the algebra refuses bad input (an
// invalid grid, vertices outside the 32-bit range, a negative thread count,
// codes that are invalid, finer than the grid or out of order, covers of
// different grids) by throwing a CoverError before it delivers anything
// that depends on it, with the reason in one line:
//
//   try {
//     tessary::MakeCover(outlines, options, cover);
//   } catch (const tessary::CoverError& error) {
//     std::fprintf(stderr, "refused: %s\n", error.what());
//   }
//
// A cancelled cover is not an error: it is CoverStatus::kCancelled in the
// report. Exceptions of the caller's own code (a sink, an output iterator,
// the progress callback) and of the system (std::bad_alloc,
// std::system_error) pass through unchanged.
#ifndef TESSARY_CORE_COVER_ERROR_H_
#define TESSARY_CORE_COVER_ERROR_H_

#include <stdexcept>

namespace tessary {

class CoverError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace tessary

#endif  // TESSARY_CORE_COVER_ERROR_H_
