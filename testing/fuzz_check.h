// FUZZ_CHECK for the libFuzzer targets: a failed check is a finding, so it
// prints what failed and aborts, which the fuzzer records as a crash
// together with the input.
#ifndef TESSARY_TESTING_FUZZ_CHECK_H_
#define TESSARY_TESTING_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "check failed: %s at %s:%d\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

#endif  // TESSARY_TESTING_FUZZ_CHECK_H_
