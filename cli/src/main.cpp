// tessary: quadtree covers of polygon outlines from the command line.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "code_command.h"
#include "combine_command.h"
#include "cover_command.h"
#include "feature_formats.h"
#include "input_source.h"
#include "interrupt.h"
#include "names.h"
#include "output_target.h"
#include "tessary/web_mercator.h"

namespace tessary {
namespace {

// Turns the command line into one completed command, runs it and reduces whatever happens to an
// exit status. Run lets CLI11 fill the fields of an Arguments object, whose Cover, Combine and
// CodeAnswer then check what the parser could not, refuse clashing options and hand over a
// finished command or answer. Failures travel as exceptions up to Run, which writes the message to
// standard error and picks the status. main must install the signal handlers before Run reads
// anything, and flushes standard output after it, since a failed flush changes the status.
constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;
// Far more than any machine has: a bound that keeps a typing slip from
// asking for millions of threads.
constexpr int kMaxThreads = 1024;

// The usage lines, with the choices of each option from its name table.
std::string Usage() {
  // The width of each label below: two spaces, the nine letters of OPERATION and two spaces make
  // 13, and the shorter labels are filled up with spaces to the same width. A longer label needs
  // all three and this number changed together.
  constexpr std::size_t kChoiceIndent = 13;
  return "usage: tessary cover [--ndiv N] [--mode M] [--format F] [--output FILE]\n"
         "                     [--extent X0,Y0,X1,Y1 | --bounds XMIN,YMIN,XMAX,YMAX]\n"
         "                     [--snap] [--per-feature [--id-property NAME]] [--flags]\n"
         "                     [--min-level L | --level L]\n"
         "                     [--grid webmercator (--zoom Z | [--min-zoom A] --max-zoom B)]\n"
         "                     [--max-cells K | --max-ranges K | --interior-cells K]\n"
         "                     [--threads N] [--strict] [--stats]\n"
         "                     [--ogr] [--layer NAME] [--where EXPR] [--lonlat]\n"
         "                     [--progress | --no-progress] FILE|-\n"
         "       tessary combine OPERATION [--ndiv N] [--mode M] [--format F]\n"
         "                     [--output FILE] [--extent E | --bounds B] [--snap]\n"
         "                     [--threads N] [--strict] A B\n"
         "       tessary code I J --ndiv N\n"
         "       tessary code CODE --ndiv N\n"
         "       tessary --help\n" +
         ChoiceLine("  M          ", NamesOf(kModeNames), kChoiceIndent) +
         ChoiceLine("  F          ", NamesOf(kFormatNames), kChoiceIndent) +
         ChoiceLine("  OPERATION  ", NamesOf(kOperationNames), kChoiceIndent);
}

// Leads straight into the list of operations, which CombineHelp appends from kOperationNames, so a
// new operation needs no change here.
constexpr const char* kCombineInputs = R"help(
A and B are outline files (text, GeoJSON or OGR's formats, each its first layer,
as for cover), each covered first in the mode given, or code lists as cover
--format codes writes them (one code per line). At most one of them can be -
(standard input). A code list does not tell its grid: with one, give --ndiv, the
grid it was made on (a code finer than that grid is refused). Without --ndiv
the grid is the smallest power of two that holds every vertex of the two
outlines. --extent or --bounds maps the
coordinates of GeoJSON inputs onto the grid as for cover, each position covered
exactly or, with --snap, rounded to the nearest grid point first; the readers
repair and warn, or with --strict refuse, as for cover. The result is in the
same formats as cover's.
)help";

// Repeats kFailureStatus and kUsageStatus as text, so the numbers must be changed in both places.
// 130 is what InterruptedExitStatus gives for Ctrl+C, 128 + 2 for SIGINT; SIGTERM, number 15,
// gives 143 by the same sum.
constexpr const char* kExitStatus =
    "Exit status: 0 done, 1 bad input or output, 2 usage error, 130 interrupted.";

std::string CombineHelp() { return kCombineInputs + HelpList(kOperationNames) + kExitStatus; }

// Its last line ends in a colon because CoverHelp puts the list of modes right after it. The
// nesting limit of 64 is written out by hand and has to follow kMaxCollectionDepth.
constexpr const char* kCoverInputs = R"help(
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
           and (X1, Y1) column N, row N, so that column line k lies at
           X0 + k (X1 - X0) / N and row line k at Y0 + k (Y1 - Y0) / N. Every
           position is then covered exactly, as the rational number that each
           of its doubles is; nothing is rounded. --snap instead rounds every
           vertex to the nearest grid point (halves upward) and covers that
           polygon. Give Y0 > Y1 to put north at row 0. --bounds
           XMIN,YMIN,XMAX,YMAX gives the same rectangle in the order of
           GeoJSON's bbox, north at row 0: it is --extent XMIN,YMAX,XMAX,YMIN.
           GeometryCollections may nest at most 64 deep.
  OGR      anything else (neither '{' nor '[' first, nor a first line past
           comments that starts with a digit or a sign), and everything with
           --ogr, --layer or --where, is read by GDAL's OGR: Shapefile,
           GeoPackage, FlatGeobuf, CSV with WKT, GeoJSONSeq, GML, KML, /vsizip/
           paths and every other vector format it has. Its features are taken
           as GeoJSON Features are (curves made lines first), positions x, y in
           the data's units. --layer NAME reads that layer, else the first (a
           warning line tells when there are more); --where EXPR reads only the
           features that OGR's attribute filter selects; --lonlat transforms
           positions to longitude, latitude (EPSG:4326) from the layer's
           coordinate system, as --grid webmercator does. Per feature, the id
           is the FID, or the --id-property field. Standard input reaches OGR
           only in formats known by content.
Without --ndiv, the grid is the smallest power of two that holds every vertex.
Cells outside the grid are dropped. --mode tells which cells belong; the unit
cell (i, j) is the square from (i, j) to (i + 1, j + 1):
)help";

// Ends with the heading of the format list that CoverHelp appends next, so text added to this part
// belongs above that heading.
constexpr const char* kCoverRepairs = R"help(
Repairs, counted in one warning line per input on standard error, after which
the run goes on; --strict refuses them instead (status 1, and FILE:LINE:COLUMN:,
or FILE:LINE: for the text form, of the first):
  unclosed  a GeoJSON ring whose last position is not its first is closed
  short     a GeoJSON ring of fewer than four positions once closed (no area)
            is left out
  outside   a vertex outside the grid (a negative row or column, or one beyond
            N with --ndiv; with --extent, a position whose x is not between X0
            and X1 or whose y is not between Y0 and Y1) is kept, and the
            outline clipped to the grid
e.g. "tessary: warning: FILE: 1 ring of fewer than four positions left out,
2 unclosed rings closed, 5 vertices outside the grid of 64 clipped".

Formats:
)help";

constexpr const char* kCoverTables = R"help(
Tables, for loading into a database (csv, tsv, csv-ranges, tsv-ranges): a header
line, then one row per code (feature,code,level,flag) or per range
(feature,first,last,flag; first and last inclusive unit-cell numbers as ranges
writes them, adjacent ranges of one feature and one flag joined). Without
--per-feature the table holds one feature, of id 0, the union of all.
--per-feature covers each GeoJSON Feature on its own, in input order: its id is
the Feature's "id" (a string's text or a number as written), or with
--id-property NAME its property NAME (empty when it has none), else its
position among the input's features, from 0; an input of no Feature (a
geometry, the text form) is one feature, of id 0. The features are covered on
the machine's threads and written in input order, as one thread writes them.
csv quotes a field holding a comma, a quote or a line end; tsv writes a
backslash, tab, line feed and carriage return as \\, \t, \n and \r. The flag
column holds the mode's name; with --flags the cover is the overlap cover and
each code's flag says whether the cell lies wholly in its feature (inside, the
inside cover) or not (boundary, the boundary mode's cover); they are disjoint,
so four siblings of different flags stay apart.
GeoJSON of feature covers: --per-feature and --flags need a table or a GeoJSON
format. geojson-cells then gives each Feature the tables' columns as properties,
"feature", "code", "level" and "flag"; geojson-outline writes a
FeatureCollection of one Feature per feature and flag that has codes (features
in input order, a feature's flags in the order inside, boundary), its
MultiPolygon the union of those codes, properties "feature" and "flag", and
holds one feature's codes at a time. "feature" is the id as a JSON value: a
string for a string id (escaped, control characters as \u00XX), a number as
the input wrote it for a number id or a position, null where --id-property
names a property the Feature lacks, and 0 without --per-feature.
Levels: --min-level L splits every coarser code into its cells of level L;
--level L gives exactly the cells of level L that hold any covered cell, each
flagged boundary when the cover holds only part of it. L lies in 0 .. the
level of the grid's unit cells; it applies to every format.
Budgets, for each feature (or the one cover), exact and the same in every run:
--max-cells K the cover of at most K cells that holds the overlap cover and adds
the least area, --max-ranges K the same with at most K ranges (the smallest
gaps between ranges filled), --interior-cells K the largest area of at most K
cells inside the inside cover (its K largest codes). Ties: the fewest cells,
then at the first difference the larger cell; among equal gaps or codes, the
earliest. A budget sets the mode and holds one feature's cover in memory;
levels apply after it.
)help";

// The default of 0 told here for A is the initial value of Arguments::min_zoom, and the refusal of
// other grid options is made in SetWebMercatorGrid.
constexpr const char* kCoverWebMercator = R"help(
Web Mercator: --grid webmercator reads GeoJSON positions as longitudes and
latitudes, projects each vertex once onto spherical Web Mercator (R 6378137;
latitudes beyond 85.0511287798066 clamped to it) and covers the projected
polygon exactly, its edges straight there, on the grid of 2^Z tiles a side,
north at row 0: tile (X, Y, Z) is column X, row Y of level Z. --zoom Z gives
every tile at zoom Z; --min-zoom A --max-zoom B covers at zoom B and merges
complete sets of four tiles, none coarser than A (default 0). A ring whose
neighbouring longitudes differ by more than 180 degrees crosses the
antimeridian and is covered on both sides; one that crosses it an odd number of
times encloses the pole of its mean latitude's hemisphere. The GeoJSON formats
write longitudes and latitudes; tiles, tiles-json and quadkeys write the tiles.
)help";

constexpr const char* kCoverRun = R"help(
--stats writes counts, the repairs among them, and times to standard error. A
progress bar shows on standard error during builds longer than half a second
when it is a terminal.
Ctrl+C stops with status 130; --output never leaves a partial file.
Unfinished output is .NAME.tessary-XXXXXX beside NAME, left only by kill -9.
)help";

// The order is fixed by the texts: kCoverInputs ends by introducing the modes and kCoverRepairs by
// introducing the formats, so each list must directly follow its part.
std::string CoverHelp() {
  return kCoverInputs + HelpList(kModeNames) + kCoverRepairs + HelpList(kFormatNames) +
         kCoverTables + kCoverWebMercator + kCoverRun + kExitStatus;
}

// "csv, tsv, ..., geojson-outline": the formats of feature covers, for messages.
std::string FeatureFormatNames() {
  // Gathered first, because the joining below has to know which name is the last. The names come
  // in the order of the table, and a format added there shows up in the message once
  // IsFeatureFormat accepts it.
  std::vector<std::string_view> names;
  for (const auto& entry : kFormatNames) {
    if (IsFeatureFormat(entry.value)) names.push_back(entry.name);
  }
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Three names a, b and c become "a, b or c": nothing before the first, a comma before the
    // second, " or " before the last. The test for k == 0 comes first so that a single name, which
    // is also the last, gets no " or ".
    text += k == 0 ? "" : k + 1 == names.size() ? " or " : ", ";
    text += names[k];
  }
  return text;
}

// For mistakes in the command line itself: the usage lines follow the message, all on standard
// error so that standard output stays free for results. Returns the status, so that callers can
// report and return in one statement.
int UsageFailure(const std::string& message) {
  std::fprintf(stderr, "tessary: %s\n%s", message.c_str(), Usage().c_str());
  return kUsageStatus;
}

// For runs that were asked for correctly but failed: the message alone, without the usage lines
// that would bury it.
int Failure(const std::string& message) {
  std::fprintf(stderr, "tessary: %s\n", message.c_str());
  return kFailureStatus;
}

// Reads decimal only, with an optional minus sign; from_chars skips no spaces and takes no plus
// sign. A number beyond 64 bits is refused with the same message as a word.
int64_t ParseInteger(const std::string& text, const char* what) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12x" parses as 12 without an error but stops at the x, while an empty
  // text stops at its end and is caught by the error alone.
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string(what) + " must be an integer, not '" + text + "'");
  }
  return value;
}

// CLI11 reads "010" as octal and "0x10" as hexadecimal. The program reads
// every other integer in decimal, leading zeros and all (I and J, the text
// form's coordinates), and so it reads --ndiv: "010" is 10. Rewrites a
// decimal integer without its leading zeros, which CLI11 then reads alike;
// refuses anything else.
std::string ToPlainDecimal(std::string& text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An empty text leaves end equal to the end of the text, so only invalid_argument catches it. A
  // number too large for int64_t passes this test and is left as written. Used as a CLI11
  // validator, the function refuses by returning a message.
  if (end != text.data() + text.size() || error == std::errc::invalid_argument) {
    return "must be a decimal integer, not '" + text + "'";
  }
  // "007" becomes "7" here, in the option's own text, which the checks and the conversion after it
  // then see.
  if (error == std::errc()) text = std::to_string(value);  // too large: the range refuses it
  // An empty string tells CLI::Validator that the value is accepted.
  return {};
}

GridExtent ExtentOf(const std::vector<double>& values, int64_t ndiv) {
  // Expects exactly four values, which FourNumbers and CornersOfBounds deliver. The flags snap and
  // web_mercator keep their default of false; GridExtentOf sets the first afterwards.
  GridExtent extent{values[0], values[1], values[2], values[3], ndiv};
  // A rectangle without width or height cannot be stretched over the grid. Reversed corners are
  // allowed, as they only turn an axis round. The message can name --extent alone, since
  // CornersOfBounds has already refused equal sides of --bounds.
  if (extent.x0 == extent.x1 || extent.y0 == extent.y1) {
    throw UsageError("--extent needs X0 != X1 and Y0 != Y1");
  }
  return extent;
}

// The four comma-separated numbers of `text`, the value of `option` in the
// form `names`. One word on the command line, so that the word after it is
// never taken for one of the numbers.
std::vector<double> FourNumbers(const std::string& text, const std::string& option,
                                const char* names) {
  std::vector<double> numbers;
  for (std::string_view rest = text;;) {
    const std::size_t comma = rest.find(',');
    // Without a further comma, find gives npos and substr takes all that is left, which makes the
    // last number a piece like the others.
    const std::string_view piece = rest.substr(0, comma);
    double value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (end != piece.data() + piece.size() || error == std::errc::invalid_argument) {
      // Clearing the list sends a malformed piece to the count check below, whose message shows
      // the whole value and the expected form. An empty piece takes this way too, so "1,2,3,4," is
      // refused: after its last comma the loop runs once more on nothing.
      numbers.clear();
      break;
    }
    // "8e400" is out of range and "nan" or "inf" parse: neither is a place.
    if (error == std::errc::result_out_of_range || !std::isfinite(value)) {
      throw UsageError(option + ": " + std::string(piece) + " is not a finite number");
    }
    numbers.push_back(value);
    // Must come before the prefix is removed: npos + 1 wraps round to 0, so nothing would be
    // removed and the last number would be read again without end.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Catches too few numbers, too many, and the list emptied above, so callers may index 0 to 3
  // without a test.
  if (numbers.size() != 4) {
    throw UsageError(option + " takes " + names + ", four numbers joined by commas, not '" + text +
                     "'");
  }
  return numbers;
}

// The corners X0,Y0,X1,Y1 of bounds XMIN,YMIN,XMAX,YMAX, north at row 0.
std::vector<double> CornersOfBounds(const std::vector<double>& bounds) {
  const double xmin = bounds[0], ymin = bounds[1], xmax = bounds[2], ymax = bounds[3];
  // Stricter than ExtentOf, which accepts reversed corners: bounds name a minimum and a maximum,
  // so swapped values are taken as a mistake and not as a flipped axis.
  if (!(xmin < xmax && ymin < ymax)) {
    throw UsageError("--bounds needs XMIN < XMAX and YMIN < YMAX");
  }
  // Bounds 0,10,20,50 become the corners 0,50,20,10: row 0 lies at y = 50, the northern side, and
  // row ndiv at y = 10.
  return {xmin, ymax, xmax, ymin};
}

// Holds the parser together with the variables it writes to. CLI11 keeps references to these
// fields, so an object must stay where it was built for as long as it parses. Several fields serve
// more than one option or both cover and combine; that works because just one subcommand is
// accepted and options sharing a field exclude each other. Whether an option was given is asked of
// the command by count, mostly not read from the field's value.
struct Arguments {
  CLI::App app{"tessary: quadtree covers of polygon outlines", "tessary"};
  CLI::App* cover = nullptr;
  CLI::App* code = nullptr;
  CLI::App* combine = nullptr;

  // Some options write directly into this command, such as --stats, --flags and FILE. The rest
  // land in the plain fields below and are carried over by Cover, so the command is complete only
  // after that call.
  CoverCommand cover_command;
  CombineCommand combine_command;
  std::string operation_name;
  int64_t ndiv = 0;
  // The default format is the first entry of the table, and the default mode likewise, so
  // reordering a table changes what the program does without the option, and the default named in
  // its help.
  std::string format_name{kFormatNames[0].name};
  std::string mode_name{kModeNames[0].name};
  std::string output;
  std::string extent_text;
  std::string bounds_text;
  bool strict = false;
  bool snap = false;
  bool progress = false;
  bool no_progress = false;
  std::vector<std::string> code_arguments;
  std::string id_property;
  std::string layer;
  std::string where;
  // Shared by --level and --min-level, which exclude each other; Cover asks which of the two was
  // given.
  int level = 0;
  std::string grid_name;
  int zoom = 0;
  int min_zoom = 0;
  int max_zoom = 0;
  int threads = 0;
  // Shared by the three budget options. The initial 1 is never used as a budget, because BudgetOf
  // returns one only when an option has set this field.
  uint64_t budget_limit = 1;

  Arguments() {
    // Exactly one subcommand has to be given. Run relies on it when it takes the cover command for
    // granted after testing the other two.
    app.require_subcommand(1);
    app.footer(Usage());
    AddCoverCommand();
    AddCodeCommand();
    AddCombineCommand();
  }

  CLI::Option* AddNdivOption(CLI::App* command, const char* description) {
    // The transform runs before the check, so the range is tested on the plain decimal text: "010"
    // has become "10" by then. The option is returned so that others can be made to depend on it.
    return command->add_option("--ndiv", ndiv, description)
        ->transform(CLI::Validator(ToPlainDecimal, ""))
        ->check(CLI::Range(int64_t{1}, kMaxDivisions));
  }

  // The options that cover and combine share.
  void AddGridOptions(CLI::App* command) {
    // Kept for --extent and --bounds below: a rectangle cannot be mapped without the number of
    // divisions, and their needs() makes the parser refuse them without --ndiv.
    CLI::Option* ndiv_option = AddNdivOption(command, "Grid divisions per side, 1 to 2^30");
    // Checking the names against the same tables that Cover and Combine look them up in is what
    // allows those two to dereference the result of ValueNamed without a test.
    command->add_option("--format", format_name, "Output format (default " + format_name + ")")
        ->check(CLI::IsMember(NamesOf(kFormatNames)));
    command->add_option("--mode", mode_name, "Which cells belong (default " + mode_name + ")")
        ->check(CLI::IsMember(NamesOf(kModeNames)));
    command
        ->add_option("--threads", threads,
                     "Threads: 0 (the default) one a build for each 2^20 edge rows, at most 8 "
                     "(with --per-feature, the machine's); 1 the calling thread alone")
        ->type_name("N")
        ->transform(CLI::Validator(ToPlainDecimal, ""))
        ->check(CLI::Range(0, kMaxThreads));
    command->add_option("--output,-o", output,
                        "Write to FILE, complete or not at all (- for standard output)");
    CLI::Option* extent_option =
        command
            ->add_option("--extent", extent_text,
                         "The GeoJSON rectangle that becomes the grid; positions are covered "
                         "exactly")
            ->type_name("X0,Y0,X1,Y1")
            ->needs(ndiv_option);
    // The exclusion means that GridExtentOf finds at most one of the two rectangles, so the order
    // in which it asks does not matter.
    command
        ->add_option("--bounds", bounds_text,
                     "That rectangle in GeoJSON's bbox order, north at row 0: --extent "
                     "XMIN,YMAX,XMAX,YMIN")
        ->type_name("XMIN,YMIN,XMAX,YMAX")
        ->needs(ndiv_option)
        ->excludes(extent_option);
    command->add_flag("--snap", snap,
                      "Round every vertex to the nearest grid point first and cover that polygon "
                      "(as before positions were covered exactly)");
    command->add_flag("--strict", strict,
                      "Refuse unclosed or short GeoJSON rings and vertices outside the grid "
                      "instead of repairing them with a warning");
  }

  // The rectangle that --extent or --bounds of `command` maps onto the grid,
  // snapping with --snap.
  std::optional<GridExtent> GridExtentOf(const CLI::App* command) const {
    // Both commands write to the same text fields, so the command passed in is the one asked which
    // option was given. CLI11 throws when count is asked for an option that a command does not
    // have; the two names used here come from AddGridOptions, which both commands call.
    std::optional<GridExtent> extent;
    if (command->count("--extent") > 0) {
      extent = ExtentOf(FourNumbers(extent_text, "--extent", "X0,Y0,X1,Y1"), ndiv);
    } else if (command->count("--bounds") > 0) {
      extent = ExtentOf(
          CornersOfBounds(FourNumbers(bounds_text, "--bounds", "XMIN,YMIN,XMAX,YMAX")), ndiv);
    } else if (snap) {
      // Without a rectangle the positions are grid units already and must be integers, so there is
      // nothing to round.
      throw UsageError("--snap requires --extent or --bounds");
    }
    // Nothing is returned when no rectangle was given, which leaves the positions in grid units.
    if (extent) extent->snap = snap;
    return extent;
  }

  void AddCoverCommand() {
    cover = app.add_subcommand("cover", "Write the cover of the outlines in FILE");
    cover->footer(CoverHelp());
    AddGridOptions(cover);
    cover->add_flag("--stats", cover_command.stats, "Counts and times on standard error");
    CLI::Option* on = cover->add_flag("--progress", progress, "Always show the progress bar");
    CLI::Option* off = cover->add_flag("--no-progress", no_progress, "Never show it");
    // Excluding works in both directions, so Cover never finds both flags set when it chooses the
    // progress mode.
    on->excludes(off);
    CLI::Option* per_feature =
        cover->add_flag("--per-feature", cover_command.per_feature,
                        "Cover each feature on its own, with its id (tables and GeoJSON)");
    cover
        ->add_option("--id-property", id_property,
                     "The property that holds each feature's id, instead of its \"id\"")
        ->type_name("NAME")
        ->needs(per_feature);
    cover->add_flag("--flags", cover_command.flags,
                    "Flag each code of the overlap cover inside or boundary (tables and GeoJSON)");
    AddOgrOptions();
    CLI::Option* min_level = AddLevelOption("--min-level", "No code coarser than level L");
    AddLevelOption("--level", "Every code at level L: the cells that hold covered cells")
        ->excludes(min_level);
    AddWebMercatorOptions();
    CLI::Option* max_cells = AddBudgetOption(
        "--max-cells", "The least area of at most K cells that holds the overlap cover");
    CLI::Option* max_ranges = AddBudgetOption(
        "--max-ranges", "The least area of at most K ranges that holds the overlap cover");
    CLI::Option* interior = AddBudgetOption(
        "--interior-cells", "The largest area of at most K cells inside the inside cover");
    // Two exclusions from the first option and one from the second cover the three possible pairs.
    // They are needed because the three options write to the one budget_limit, where a second
    // value would replace the first.
    max_cells->excludes(max_ranges)->excludes(interior);
    max_ranges->excludes(interior);
    cover->add_option("FILE", cover_command.input, "Outline file, or - for standard input")
        ->required();
  }

  void AddOgrOptions() {
    cover->add_flag("--ogr", cover_command.ogr.force,
                    "Read FILE through GDAL's OGR, whatever it holds");
    cover->add_option("--layer", layer, "The layer OGR reads (default the first)")
        ->type_name("NAME");
    cover->add_option("--where", where, "Only the features that this OGR attribute filter selects")
        ->type_name("EXPR");
    cover->add_flag("--lonlat", cover_command.ogr.to_lon_lat,
                    "Positions transformed to longitude, latitude (EPSG:4326) by OGR");
  }

  void AddWebMercatorOptions() {
    // With a single name allowed, the value carries no information beyond being there, and Cover
    // only asks whether the option was given.
    CLI::Option* grid = cover->add_option("--grid", grid_name, "The Web Mercator tile grid")
                            ->check(CLI::IsMember({"webmercator"}));
    // The value is taken by reference because CLI11 writes to it later, during parsing; the fields
    // passed in live as long as the parser. Each zoom option needs --grid, so a zoom on its own is
    // refused while parsing.
    const auto add_zoom = [&](const char* name, int& value, const char* description) {
      return cover->add_option(name, value, description)
          ->type_name("Z")
          ->transform(CLI::Validator(ToPlainDecimal, ""))
          ->check(CLI::Range(0, web_mercator::kMaxZoom))
          ->needs(grid);
    };
    CLI::Option* zoom_option = add_zoom("--zoom", zoom, "Every tile at zoom Z, 0 to 30");
    CLI::Option* max_option = add_zoom("--max-zoom", max_zoom, "Tiles of zoom B at the finest");
    // Together these rules leave two forms: --zoom alone, or --max-zoom with or without
    // --min-zoom.
    add_zoom("--min-zoom", min_zoom, "None coarser than zoom A (default 0)")
        ->needs(max_option)
        ->excludes(zoom_option);
    max_option->excludes(zoom_option);
  }

  // The grid, the extent and the levels of --grid webmercator.
  void SetWebMercatorGrid() {
    // The grid and its rectangle follow from the zoom, so each option that would set them or the
    // levels is refused by name. The loop stops at the first one found in this order, not in the
    // order of the command line.
    for (const char* option :
         {"--ndiv", "--extent", "--bounds", "--snap", "--level", "--min-level"}) {
      if (cover->count(option) > 0) {
        throw UsageError(std::string("--grid webmercator sets the grid: give --zoom or "
                                     "--min-zoom and --max-zoom, not ") +
                         option);
      }
    }
    if (cover->count("--zoom") == 0 && cover->count("--max-zoom") == 0) {
      throw UsageError("--grid webmercator needs --zoom Z or --max-zoom B");
    }
    // --zoom Z is the case where both ends are Z. --zoom 12 gives a grid of 4096 tiles a side with
    // no code coarser than level 12, thus single tiles; --min-zoom 5 --max-zoom 12 keeps the same
    // grid but lets four tiles merge down to level 5.
    const int finest = cover->count("--zoom") > 0 ? zoom : max_zoom;
    const int coarsest = cover->count("--zoom") > 0 ? zoom : min_zoom;
    // Can only happen with --min-zoom and --max-zoom, as --zoom sets both ends alike.
    if (coarsest > finest) throw UsageError("--min-zoom must not exceed --max-zoom");
    const Extent world = web_mercator::WorldExtent();
    // Must be set before the extent, which reads the number of divisions back from it.
    cover_command.ndiv = web_mercator::GridOfZoom(finest).Divisions();
    // The last two values are snap, off so that projected positions are kept exactly, and
    // web_mercator, on so that positions are read as longitudes and latitudes.
    cover_command.extent =
        GridExtent{world.x0, world.y0, world.x1, world.y1, *cover_command.ndiv, false, true};
    // Nothing is coarser than level 0, so a lower bound of 0 would change nothing and the levels
    // stay unset.
    if (coarsest > 0) cover_command.levels = LevelControl{coarsest, std::nullopt};
  }

  CLI::Option* AddBudgetOption(const char* name, const char* description) {
    // A budget starts at 1 and may use all 64 unsigned bits. Values above the signed range do not
    // fit the integer in ToPlainDecimal, which passes them on as written for CLI11 to read.
    return cover->add_option(name, budget_limit, description)
        ->type_name("K")
        ->transform(CLI::Validator(ToPlainDecimal, ""))
        ->check(CLI::Range(uint64_t{1}, std::numeric_limits<uint64_t>::max()));
  }

  // The budget of --max-cells, --max-ranges or --interior-cells, if given.
  std::optional<CoverBudget> BudgetOf() const {
    using Kind = CoverBudget::Kind;
    // At most one of the three can be present, since they exclude each other, so the first one
    // found is the only one.
    for (const auto& [name, kind] :
         {std::pair{"--max-cells", Kind::kCells}, std::pair{"--max-ranges", Kind::kRanges},
          std::pair{"--interior-cells", Kind::kInterior}}) {
      if (cover->count(name) > 0) return CoverBudget{kind, budget_limit};
    }
    return std::nullopt;
  }

  CLI::Option* AddLevelOption(const char* name, const char* description) {
    // The range here is the widest that a code can have. The level of the grid in use may be
    // lower, and without --ndiv it depends on the input, which has not been read at this point.
    return cover->add_option(name, level, description)
        ->type_name("L")
        ->transform(CLI::Validator(ToPlainDecimal, ""))
        ->check(CLI::Range(0, CellCode::kMaxLevel));
  }

  // The refusals of options that only some formats or modes take.
  void CheckTableOptions() const {
    const CoverCommand& command = cover_command;
    // Needs the format, mode and budget already set in the command, so Cover calls this after
    // filling them in.
    if ((command.per_feature || command.flags) && !IsFeatureFormat(command.format)) {
      throw UsageError(std::string(command.per_feature ? "--per-feature" : "--flags") +
                       " writes a table or GeoJSON: give --format " + FeatureFormatNames());
    }
    // The mode counts as a clash only when --mode was given: the default mode is no wish of the
    // user, and Cover replaces it by overlap when flags are asked for.
    if (command.flags && cover->count("--mode") > 0 && command.mode != ContainmentMode::kOverlap) {
      throw UsageError("--flags flags the codes of the overlap cover: give --mode overlap or none");
    }
    if (command.budget && command.flags) {
      throw UsageError("a budget's cover has no flags: give --flags or a budget, not both");
    }
    // As with flags, a mode the user did not give is replaced without complaint, while a given one
    // has to be the mode that the budget works on.
    if (command.budget && cover->count("--mode") > 0 && command.mode != command.budget->Mode()) {
      const std::string mode(NameOf(kModeNames, command.budget->Mode()));
      throw UsageError("the budget takes the " + mode + " cover: give --mode " + mode + " or none");
    }
  }

  void AddCodeCommand() {
    code = app.add_subcommand("code", "I J: the code of a unit cell; CODE: its cell");
    // Both required, checked in CodeAnswer so that the arguments are asked
    // for first.
    AddNdivOption(code, "Grid divisions per side, 1 to 2^30 (required)");
    code->add_option("ARGS", code_arguments, "I J (row and column), or CODE")->expected(1, 2);
  }

  void AddCombineCommand() {
    combine = app.add_subcommand("combine", "Combine the covers of A and B");
    combine->footer(CombineHelp());
    AddGridOptions(combine);
    // CLI11 hands out positional words in the order the options are added here, so OPERATION has
    // to come before A, and A before B; for a difference, swapping the inputs would change the
    // result.
    combine->add_option("OPERATION", operation_name, "union, intersection, difference or xor")
        ->required()
        ->check(CLI::IsMember(NamesOf(kOperationNames)));
    combine->add_option("A", combine_command.inputs[0], "Outline file or code list, or -")
        ->required();
    combine->add_option("B", combine_command.inputs[1], "Outline file or code list, or -")
        ->required();
  }

  // Completes the combine command from the parsed options.
  const CombineCommand& Combine() {
    // Left empty without the option, which tells the command to find the grid from its inputs. The
    // field itself would hold 0, outside the permitted range.
    if (combine->count("--ndiv") > 0) combine_command.ndiv = ndiv;
    combine_command.operation = *ValueNamed(kOperationNames, operation_name);
    combine_command.mode = *ValueNamed(kModeNames, mode_name);
    combine_command.format = *ValueNamed(kFormatNames, format_name);
    // The shared --format option accepts each name in the table, so the formats that combine
    // cannot write are sorted out here.
    if (IsTableFormat(combine_command.format)) {
      throw UsageError("--format " + format_name +
                       " is a table of cover; combine writes list, codes, ranges or svg");
    }
    if (!output.empty()) combine_command.output = output;
    combine_command.extent = GridExtentOf(combine);
    combine_command.strict = strict;
    combine_command.threads = threads;
    // Returns a reference into this object, which therefore has to outlive the run of the command.
    return combine_command;
  }

  // Completes the cover command from the parsed options.
  const CoverCommand& Cover() {
    if (cover->count("--ndiv") > 0) cover_command.ndiv = ndiv;
    cover_command.format = *ValueNamed(kFormatNames, format_name);
    cover_command.mode = *ValueNamed(kModeNames, mode_name);
    if (!output.empty()) cover_command.output = output;
    // The Web Mercator grid brings its own divisions and rectangle; --ndiv, --extent, --bounds and
    // --snap beside it are refused there, so GridExtentOf has nothing to add.
    if (cover->count("--grid") > 0) {
      SetWebMercatorGrid();
    } else {
      cover_command.extent = GridExtentOf(cover);
    }
    cover_command.strict = strict;
    cover_command.threads = threads;
    cover_command.progress = progress      ? ProgressMode::kAlways
                             : no_progress ? ProgressMode::kNever
                                           : ProgressMode::kAuto;
    // An empty name is treated as if the option had not been given. For --layer and --where below,
    // it is the presence of the option that counts, even with an empty value.
    if (!id_property.empty()) cover_command.id_property = id_property;
    if (cover->count("--layer") > 0) cover_command.ogr.layer = layer;
    if (cover->count("--where") > 0) cover_command.ogr.where = where;
    // Neither level option can be present with --grid, which has refused them above, so these
    // lines do not overwrite levels that SetWebMercatorGrid has set.
    if (cover->count("--min-level") > 0) cover_command.levels = LevelControl{level, std::nullopt};
    if (cover->count("--level") > 0) cover_command.levels = LevelControl{0, level};
    cover_command.budget = BudgetOf();
    // Has to run after the budget is set and before the next two lines: they overwrite the mode,
    // and the check compares the mode that the user gave.
    CheckTableOptions();
    // A run with both flags and a budget has been refused by the check, so at most one of these
    // two lines changes the mode.
    if (cover_command.flags) cover_command.mode = ContainmentMode::kOverlap;
    if (cover_command.budget) cover_command.mode = cover_command.budget->Mode();
    return cover_command;
  }

  std::string CodeAnswer() const {
    // Asked before --ndiv, so that a bare "tessary code" is told first what it is to convert. ndiv
    // is tested through the command because the field's 0 would otherwise be passed on as a grid.
    if (code_arguments.empty()) throw UsageError("give I J (row and column) or CODE");
    if (code->count("--ndiv") == 0) throw UsageError("--ndiv is required");
    if (code_arguments.size() == 1) return DescribeCell(code_arguments[0], ndiv);
    return CodeOfUnitCell(ParseInteger(code_arguments[0], "I"),
                          ParseInteger(code_arguments[1], "J"), ndiv);
  }
};

// CLI11 takes an unknown first word for a stray argument; name it plainly.
bool IsKnownCommand(std::string_view word) {
  // A first word that starts with a dash is left to CLI11, which knows --help and words its own
  // refusal of other options. A known command is matched as a whole word, so "covers" is unknown.
  return word == "cover" || word == "code" || word == "combine" || word.starts_with("-");
}

int Run(int argc, char** argv) {
  // With no word at all this test is passed over, and the parser then reports that a subcommand is
  // required.
  if (argc > 1 && !IsKnownCommand(argv[1])) {
    return UsageFailure("unknown command '" + std::string(argv[1]) + "'");
  }
  Arguments arguments;
  try {
    arguments.app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    // CLI::Success derives from CLI::ParseError, so it must be caught first, or asking for help
    // would end as a usage error. exit prints the help and returns its status, 0.
    return arguments.app.exit(done);  // --help
  } catch (const CLI::ParseError& error) {
    return UsageFailure(error.what());
  }
  try {
    // The option checks in CodeAnswer, Combine and Cover throw UsageError, so they have to be
    // called inside this try block, and each is done before its command starts to run.
    if (arguments.code->parsed()) {
      const std::string answer = arguments.CodeAnswer();
      // This goes through stdio's buffer, so a failed write may show only when main has the buffer
      // flushed.
      std::printf("%s\n", answer.c_str());
      return 0;
    }
    if (arguments.combine->parsed()) {
      RunCombineCommand(arguments.Combine());
      return 0;
    }
    // The one case left: the parser has made sure that one of the three subcommands was given.
    RunCoverCommand(arguments.Cover());
    return 0;
  } catch (const UsageError& error) {
    return UsageFailure(error.what());
  } catch (const InputError& error) {
    return Failure(error.what());
  } catch (const OutputError& error) {
    return Failure(error.what());
  } catch (const Interrupted&) {
    // The exception carries no signal number, so it is read from the flag that the handler set. No
    // message is written: the user, or whoever sent the signal, knows why the run ended.
    return InterruptedExitStatus(InterruptSignal());
  } catch (const std::bad_alloc&) {
    // Caught apart from std::exception, which it derives from, to give a plain message. The
    // clauses go from the special to the general, as the first that matches is taken.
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
  // printf may succeed by filling the buffer while the disk is full, and the error then appears in
  // fflush; ferror also tells of a write that failed earlier. Either one replaces the status
  // passed in, even a 0, by the failure status.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  return Failure(std::string("cannot write '") + kStandardOutputName +
                 "': " + std::strerror(errno));
}

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  // Must be called from this thread, before any reading or building: the handlers take the calling
  // thread for the one whose waits a signal has to end.
  tessary::InstallInterruptHandlers();
  // Run has returned, and its Arguments are gone, before the flush, so nothing more is written to
  // standard output after the status is decided.
  return tessary::WithStandardOutputFlushed(tessary::Run(argc, argv));
}
