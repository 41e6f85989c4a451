// tessary: quadtree covers of polygon outlines from the command line.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "code_command.h"
#include "combine_command.h"
#include "cover_command.h"
#include "input_source.h"
#include "interrupt.h"
#include "output_target.h"

namespace tessary {
namespace {

constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;

constexpr const char* kUsage =
    "usage: tessary cover [--ndiv N] [--format list|codes|ranges|svg] [--output FILE]\n"
    "                     [--mode scan|centre|overlap|inside] [--extent X0,Y0,X1,Y1]\n"
    "                     [--stats] [--progress | --no-progress] FILE|-\n"
    "       tessary combine union|intersection|difference|xor [--ndiv N] [--mode M]\n"
    "                     [--format F] [--output FILE] [--extent X0,Y0,X1,Y1] A B\n"
    "       tessary code I J --ndiv N\n"
    "       tessary code CODE --ndiv N\n"
    "       tessary --help\n";

constexpr const char* kCombineHelp = R"help(
A and B are outline files (text or GeoJSON, as for cover), each covered first in
the mode given, or code lists as cover --format codes writes them (one code per
line). At most one of them can be - (standard input). Without --ndiv the grid is
the smallest power of two that holds every vertex and is fine enough for every
code. --extent maps the coordinates of GeoJSON inputs onto the grid as for
cover. The result is in the same formats as cover's.
  union         cells in A or in B
  intersection  cells in A and in B
  difference    cells in A and not in B
  xor           cells in exactly one of A and B
Exit status: 0 done, 1 bad input or output, 2 usage error, 130 interrupted.)help";

constexpr const char* kCoverHelp = R"help(
Input, told apart by its content (FILE, or - for standard input):
  text     one vertex per line, "i j" (row and column, integers); "#" starts a
           comment; a blank line ends a ring. All rings of the file are one
           outline: a cell is inside when it lies inside an odd number of rings.
  GeoJSON  a Polygon, MultiPolygon, GeometryCollection, Feature or
           FeatureCollection; points and lines, which have no area, and null
           geometries are left out. A position [x, y] is column x, row y. The
           rings of one polygon combine by even-odd (the outer ring less its
           holes); polygons and features combine by union. Positions are grid
           units and must be integers, unless --extent maps a rectangle of the
           data's coordinates onto the grid: (X0, Y0) becomes column 0, row 0
           and (X1, Y1) column N, row N, and every vertex is rounded to the
           nearest grid point (halves upward). Give Y0 > Y1 to put north at
           row 0.
Without --ndiv, the grid is the smallest power of two that holds every vertex.
Cells outside the grid are dropped. --mode tells which cells belong; the unit
cell (i, j) is the square from (i, j) to (i + 1, j + 1):
  scan     the region engine's rule: the outline's crossings of row i, each
           rounded up to a column, pair up around column j (the default); it
           samples a cell at its corner (i, j), so it is not within overlap
  centre   the cell's centre lies in the region (as common rasterizers do); a
           centre on an edge goes with the side of larger columns
  overlap  the cell shares some area with the region: a cover containing it
  inside   the cell lies wholly in the region: a cover it contains

Formats:
  list     the region listing: "(empty)", or every code followed by one blank,
           with no line end
  codes    one code per line: one digit 0-3 per level, top level first
  ranges   "FIRST LAST" per line: inclusive ranges of unit-cell numbers (a unit
           cell's digits read in base four), adjacent ranges joined
  svg      a picture, one square per code shaded by its level, outline on top

--stats writes counts and times to standard error. A progress bar shows on
standard error during builds longer than half a second when it is a terminal.
Ctrl+C stops with status 130; --output never leaves a partial file.
Unfinished output is .NAME.tessary-XXXXXX beside NAME, left only by kill -9.
Exit status: 0 done, 1 bad input or output, 2 usage error, 130 interrupted.)help";

int UsageFailure(const std::string& message) {
  std::fprintf(stderr, "tessary: %s\n%s", message.c_str(), kUsage);
  return kUsageStatus;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "tessary: %s\n", message.c_str());
  return kFailureStatus;
}

int64_t ParseInteger(const std::string& text, const char* what) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(what) + " must be an integer, not '" + text + "'");
  }
  return value;
}

GridExtent ExtentOf(const std::vector<double>& values, int64_t ndiv) {
  GridExtent extent{values[0], values[1], values[2], values[3], ndiv};
  if (extent.x0 == extent.x1 || extent.y0 == extent.y1) {
    throw UsageError("--extent needs X0 != X1 and Y0 != Y1");
  }
  return extent;
}

struct Arguments {
  CLI::App app{"tessary: quadtree covers of polygon outlines", "tessary"};
  CLI::App* cover = nullptr;
  CLI::App* code = nullptr;
  CLI::App* combine = nullptr;

  CoverCommand cover_command;
  CombineCommand combine_command;
  std::string operation_name;
  int64_t ndiv = 0;
  std::string format_name = "list";
  std::string mode_name = "scan";
  std::string output;
  std::vector<double> extent;
  bool progress = false;
  bool no_progress = false;
  std::vector<std::string> code_arguments;

  Arguments() {
    app.require_subcommand(1);
    app.footer(kUsage);
    AddCoverCommand();
    AddCodeCommand();
    AddCombineCommand();
  }

  // The options that cover and combine share.
  void AddGridOptions(CLI::App* command) {
    CLI::Option* ndiv_option =
        command->add_option("--ndiv", ndiv, "Grid divisions per side, 1 to 2^30")
            ->check(CLI::Range(int64_t{1}, kMaxDivisions));
    command->add_option("--format", format_name, "Output format (default list)")
        ->check(CLI::IsMember({"list", "codes", "ranges", "svg"}));
    command->add_option("--mode", mode_name, "Which cells belong (default scan)")
        ->check(CLI::IsMember({"scan", "centre", "overlap", "inside"}));
    command->add_option("--output,-o", output,
                        "Write to FILE, complete or not at all (- for standard output)");
    command
        ->add_option("--extent", extent,
                     "X0,Y0,X1,Y1: the GeoJSON rectangle that becomes the grid (needs --ndiv); "
                     "vertices round to the nearest grid point")
        ->delimiter(',')
        ->expected(4)
        ->needs(ndiv_option);
  }

  void AddCoverCommand() {
    cover = app.add_subcommand("cover", "Write the cover of the outlines in FILE");
    cover->footer(kCoverHelp);
    AddGridOptions(cover);
    cover->add_flag("--stats", cover_command.stats, "Counts and times on standard error");
    CLI::Option* on = cover->add_flag("--progress", progress, "Always show the progress bar");
    CLI::Option* off = cover->add_flag("--no-progress", no_progress, "Never show it");
    on->excludes(off);
    cover->add_option("FILE", cover_command.input, "Outline file, or - for standard input")
        ->required();
  }

  void AddCodeCommand() {
    code = app.add_subcommand("code", "I J: the code of a unit cell; CODE: its cell");
    // Both required, checked in CodeAnswer so that the arguments are asked
    // for first.
    code->add_option("--ndiv", ndiv, "Grid divisions per side, 1 to 2^30 (required)")
        ->check(CLI::Range(int64_t{1}, kMaxDivisions));
    code->add_option("ARGS", code_arguments, "I J (row and column), or CODE")->expected(1, 2);
  }

  void AddCombineCommand() {
    combine = app.add_subcommand("combine", "Combine the covers of A and B");
    combine->footer(kCombineHelp);
    AddGridOptions(combine);
    combine->add_option("OPERATION", operation_name, "union, intersection, difference or xor")
        ->required()
        ->check(CLI::IsMember({"union", "intersection", "difference", "xor"}));
    combine->add_option("A", combine_command.inputs[0], "Outline file or code list, or -")
        ->required();
    combine->add_option("B", combine_command.inputs[1], "Outline file or code list, or -")
        ->required();
  }

  // Completes the combine command from the parsed options.
  const CombineCommand& Combine() {
    if (combine->count("--ndiv") > 0) combine_command.ndiv = ndiv;
    combine_command.operation = *SetOperationNamed(operation_name);
    combine_command.mode = *ContainmentModeNamed(mode_name);
    combine_command.format = *CoverFormatNamed(format_name);
    if (!output.empty()) combine_command.output = output;
    if (!extent.empty()) combine_command.extent = ExtentOf(extent, ndiv);
    return combine_command;
  }

  // Completes the cover command from the parsed options.
  const CoverCommand& Cover() {
    if (cover->count("--ndiv") > 0) cover_command.ndiv = ndiv;
    cover_command.format = *CoverFormatNamed(format_name);
    cover_command.mode = *ContainmentModeNamed(mode_name);
    if (!output.empty()) cover_command.output = output;
    if (!extent.empty()) cover_command.extent = ExtentOf(extent, ndiv);
    cover_command.progress = progress      ? ProgressMode::kAlways
                             : no_progress ? ProgressMode::kNever
                                           : ProgressMode::kAuto;
    return cover_command;
  }

  std::string CodeAnswer() const {
    if (code_arguments.empty()) throw UsageError("give I J (row and column) or CODE");
    if (code->count("--ndiv") == 0) throw UsageError("--ndiv is required");
    if (code_arguments.size() == 1) return DescribeCell(code_arguments[0], ndiv);
    return CodeOfUnitCell(ParseInteger(code_arguments[0], "I"),
                          ParseInteger(code_arguments[1], "J"), ndiv);
  }
};

// CLI11 takes an unknown first word for a stray argument; name it plainly.
bool IsKnownCommand(std::string_view word) {
  return word == "cover" || word == "code" || word == "combine" || word.starts_with("-");
}

int Run(int argc, char** argv) {
  if (argc > 1 && !IsKnownCommand(argv[1])) {
    return UsageFailure("unknown command '" + std::string(argv[1]) + "'");
  }
  Arguments arguments;
  try {
    arguments.app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return arguments.app.exit(done);  // --help
  } catch (const CLI::ParseError& error) {
    return UsageFailure(error.what());
  }
  try {
    if (arguments.code->parsed()) {
      const std::string answer = arguments.CodeAnswer();
      std::printf("%s\n", answer.c_str());
      return 0;
    }
    if (arguments.combine->parsed()) {
      RunCombineCommand(arguments.Combine());
      return 0;
    }
    RunCoverCommand(arguments.Cover());
    return 0;
  } catch (const UsageError& error) {
    return UsageFailure(error.what());
  } catch (const InputError& error) {
    return Failure(error.what());
  } catch (const OutputError& error) {
    return Failure(error.what());
  } catch (const Interrupted&) {
    return InterruptedExitStatus(InterruptSignal());
  } catch (const std::bad_alloc&) {
    return Failure("out of memory");
  } catch (const std::system_error& error) {
    // What the standard library throws here: a build's worker thread could
    // not be started (its mutexes fail only on misuse).
    return Failure("cannot start a thread: " + error.code().message());
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
}

// What went to standard output through stdio (the code command's answer,
// --help) is flushed before the exit status is decided, so that a failed
// write is a failure.
int WithStandardOutputFlushed(int status) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  return Failure(std::string("cannot write '") + kStandardOutputName +
                 "': " + std::strerror(errno));
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  tessary::InstallInterruptHandlers();
  return tessary::WithStandardOutputFlushed(tessary::Run(argc, argv));
}
