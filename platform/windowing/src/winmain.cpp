// main() of a windowing program: starts the layer on the chosen backend
// and runs the program's WINMAIN. A library of its own, because the layer's
// tests bring their own main() and call into the layer directly.
#include <string>

#include "core.h"

int main(int argc, char** argv) {
  tessary::windowing::EnsureStarted();
  // The platform hands a program its arguments as one line.
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  return WINMAIN(tessary::windowing::kProgramInstance, 0, command_line.data(), SW_SHOWNORMAL);
}
