// Runs a command on a virtual X server of its own, for tests that CTest
// starts as plain commands:
//   tessary_run_with_x SCREEN COMMAND [ARGUMENT...]
// SCREEN as Xvfb takes it (1024x768x24). Ends with the command's status,
// 128 + the signal that ended it, kSkipped when Xvfb is not installed and
// kNoServer when the server did not come up.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "program_process.h"
#include "virtual_x_server.h"

namespace {

constexpr int kSkipped = 77;
constexpr int kNoServer = 125;
constexpr int kUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tessary_run_with_x SCREEN COMMAND [ARGUMENT...]\n", stderr);
    return kUsage;
  }
  const std::string xvfb = tessary::test_support::FindOnPath("Xvfb");
  if (xvfb.empty()) {
    std::fputs("Xvfb is not installed\n", stderr);
    return kSkipped;
  }
  tessary::test_support::VirtualXServer server(xvfb, argv[1]);
  if (server.Name().empty()) {
    std::fputs("Xvfb did not start\n", stderr);
    return kNoServer;
  }
  const pid_t child = fork();
  if (child == 0) {
    tessary::test_support::DieWithParent();
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
