// The ways a run of tessary fails, each thrown where the failure is found
// and turned into one line on standard error and an exit status by main:
//   UsageError   arguments that do not fit together     status 2
//   InputError   the input file, its lines or its JSON   status 1
//   OutputError  creating, writing or renaming output    status 1
//   Interrupted  a signal recorded by the handlers       128 + signal
// The library's own errors (tessary::CoverError) are turned into
// InputError by the commands that call it. Each message is complete and fit
// to print as it is.
#ifndef TESSARY_CLI_ERRORS_H_
#define TESSARY_CLI_ERRORS_H_

#include <stdexcept>

namespace tessary {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Carries no message: the exit status says which signal it was.
struct Interrupted {};

}  // namespace tessary

#endif  // TESSARY_CLI_ERRORS_H_
