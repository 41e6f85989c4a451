// The tessary._tessary extension: the core's covers of features, its codes
// and its algebra on numpy arrays. The Python package (tessary/__init__.py)
// checks and documents the arguments; this module does the work.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "feature_results.h"
#include "geometry_input.h"
#include "tessary/cell_code.h"
#include "tessary/cover.h"
#include "tessary/cover_algebra.h"
#include "tessary/cover_budget.h"
#include "tessary/cover_error.h"
#include "tessary/feature_cover.h"

namespace tessary::python {
namespace {

namespace py = pybind11;

using CodeArray = py::array_t<uint64_t, py::array::c_style | py::array::forcecast>;

// Read in both directions: Named goes from the text to the mode, ModeNameOf from the mode back to
// the text. A mode missing here could be neither asked for nor reported.
constexpr std::array<std::pair<const char*, ContainmentMode>, 5> kModes{{
    {"scan", ContainmentMode::kScan},
    {"centre", ContainmentMode::kCentre},
    {"overlap", ContainmentMode::kOverlap},
    {"inside", ContainmentMode::kInside},
    {"boundary", ContainmentMode::kBoundary},
}};

constexpr std::array<std::pair<const char*, CoverBudget::Kind>, 3> kBudgets{{
    {"cells", CoverBudget::Kind::kCells},
    {"ranges", CoverBudget::Kind::kRanges},
    {"interior", CoverBudget::Kind::kInterior},
}};

constexpr std::array<std::pair<const char*, SetOperation>, 4> kOperations{{
    {"union", SetOperation::kUnion},
    {"intersection", SetOperation::kIntersection},
    {"difference", SetOperation::kDifference},
    {"xor", SetOperation::kSymmetricDifference},
}};

// Finds a name by linear search. The known names are collected on the way, so a miss can list them
// all: "budget is one of cells, ranges, interior, not 'x'".
template <typename Value, std::size_t N>
Value Named(const std::array<std::pair<const char*, Value>, N>& names, const std::string& name,
            const char* what) {
  std::string known;
  for (const auto& [text, value] : names) {
    if (name == text) return value;
    known += known.empty() ? "" : ", ";
    known += text;
  }
  throw CoverError(std::string(what) + " is one of " + known + ", not '" + name + "'");
}

// How often, at most, a build running without the GIL takes it back to let
// Python handle its signals (Ctrl+C).
constexpr std::chrono::milliseconds kSignalCheckInterval{20};

// The progress callback of a build run without the GIL: now and then takes
// the GIL and runs Python's signal handlers; when one raises (SIGINT's raises
// KeyboardInterrupt), keeps that error and cancels the build.
class SignalWatch {
 public:
  bool Check() {
    const auto now = std::chrono::steady_clock::now();
    // Most calls should end here, on a clock reading alone; taking the GIL each time would make
    // the build wait for other Python threads.
    if (now - last_check_ < kSignalCheckInterval) return true;
    last_check_ = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return true;
    // Kept rather than thrown, so that the build stops by its ordinary cancelling and the error is
    // raised later by RaiseIfInterrupted.
    error_.emplace();  // fetches the error that the handler raised
    return false;
  }

  // Raises the kept error, if any; with the GIL held.
  void RaiseIfInterrupted() {
    if (error_) {
      // restore makes the kept error Python's current one again, and the new error_already_set
      // below picks it up from there, so these steps cannot change places.
      error_->restore();
      error_.reset();
      throw py::error_already_set();
    }
  }

 private:
  std::chrono::steady_clock::time_point last_check_ = std::chrono::steady_clock::now();
  std::optional<py::error_already_set> error_;
};

// The arguments of one cover_geometries call other than the geometries. Names are still plain text
// here; OptionsOf and BudgetOf turn them into values and throw for unknown ones.
struct CoverRequest {
  int64_t ndiv = 0;
  std::optional<std::array<double, 4>> extent;
  std::string mode;
  bool flags = false;
  int min_level = 0;
  std::optional<int> level;
  std::optional<std::string> budget;
  uint64_t budget_limit = 1;
  bool ranges = false;
  int threads = 0;
  int feature_threads = 1;
};

CoverOptions OptionsOf(const CoverRequest& request) {
  CoverOptions options;
  // The grid is built but not checked here; CoverGeometries calls CheckGrid right after.
  options.grid = Grid(request.ndiv);
  options.threads = request.threads;
  options.mode = Named(kModes, request.mode, "mode");
  if (request.extent) {
    const auto& e = *request.extent;
    options.extent = Extent{e[0], e[1], e[2], e[3]};
  }
  return options;
}

// The budget asked for, if any.
std::optional<CoverBudget> BudgetOf(const CoverRequest& request) {
  // Without a budget name, budget_limit is ignored.
  if (!request.budget) return std::nullopt;
  return CoverBudget{Named(kBudgets, *request.budget, "budget"), request.budget_limit};
}

// The name of the mode whose cover the request gives: a plain cover's
// codes carry it in the tables' flag column.
const char* ModeNameOf(const CoverRequest& request, ContainmentMode mode) {
  // The later line wins: flags replace the requested mode with overlap, and a budget's own mode
  // replaces both. A request for "centre" with flags and no budget is reported as "overlap".
  if (request.flags) mode = ContainmentMode::kOverlap;
  if (const std::optional<CoverBudget> budget = BudgetOf(request)) mode = budget->Mode();
  for (const auto& [name, value] : kModes) {
    if (value == mode) return name;
  }
  return "";
}

// The covers of `features`, through the budget and the levels as the
// program's tables take them, gathered into `results`. Runs without the GIL.
CoverReport CoverFeatures(std::span<const FeatureOutlines> features, const CoverRequest& request,
                          CoverOptions options, FeatureResults& results) {
  std::optional<LevelControl> levels;
  // A min_level of 0 with no level means no level control, and the stage is then given none.
  if (request.min_level != 0 || request.level) {
    levels = LevelControl{request.min_level, request.level};
  }
  const std::optional<CoverBudget> budget = BudgetOf(request);
  // options is a copy, so this change does not reach the caller. That is why ModeNameOf works out
  // the budget's mode once more for the report.
  if (budget) options.mode = budget->Mode();
  const FeatureStage stage = BudgetThenLevels(options.grid, budget, levels);
  return request.flags
             ? StreamFlaggedFeatureCovers(features, options, results, request.feature_threads,
                                          stage)
             : StreamFeatureCovers(features, options, results, request.feature_threads, stage);
}

template <typename T>
py::array_t<T> ToArray(const std::vector<T>& values) {
  // The array gets memory of its own and the values are copied, so the vector may go away
  // afterwards.
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

// Reads all geometries with the GIL held, covers them with it released, and builds the arrays once
// it is held again. The grid is checked first, so a bad ndiv fails before any geometry is read.
py::tuple CoverGeometries(py::iterable geometries, const CoverRequest& request) {
  CoverOptions options = OptionsOf(request);
  cover_internal::CheckGrid(options.grid);
  FeatureSet set;
  std::size_t read = 0;
  for (const py::handle geometry : geometries) {
    set.Add(geometry);
    // SignalWatch serves only the build, so the reading loop looks for Ctrl+C itself, once every
    // 4096 geometries. The handler's error is already set then and is just passed on.
    if (++read % 4096 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  // These spans point into set, which must stay alive and unchanged until the build is over.
  const std::vector<FeatureOutlines> features = set.Features();
  FeatureResults results(options.grid.Quits(), request.ranges);
  SignalWatch watch;
  // The callback holds a reference to watch, which therefore has to outlive the build.
  options.progress = [&watch](double) { return watch.Check(); };
  CoverReport report;
  {
    // Inside this block nothing may touch a Python object without taking the GIL back, as Check
    // does. The block ends before the results become arrays.
    py::gil_scoped_release released;
    report = CoverFeatures(features, request, options, results);
  }
  // Comes before the status test, so that Ctrl+C surfaces as the handler's own error, such as
  // KeyboardInterrupt, and not as the general message about a cancelled cover.
  watch.RaiseIfInterrupted();
  if (report.status != CoverStatus::kComplete) throw std::runtime_error("the cover was cancelled");
  py::array_t<uint64_t> values = ToArray(results.Values());
  // Ranges store two values for each flag, so three ranges turn 6 values into an array of shape
  // (3, 2).
  if (request.ranges)
    values = values.reshape({static_cast<py::ssize_t>(results.Flags().size()), py::ssize_t{2}});
  return py::make_tuple(ToArray(results.Offsets()), values, ToArray(results.Flags()),
                        ModeNameOf(request, options.mode));
}

// The codes of an array, each checked to name a cell.
std::vector<CellCode> CodesOf(const CodeArray& ids) {
  // CodeArray is contiguous in C order, so a flat index walks an array of any shape row by row,
  // and the position in the error counts the same way.
  std::vector<CellCode> codes;
  codes.reserve(static_cast<std::size_t>(ids.size()));
  for (py::ssize_t k = 0; k < ids.size(); ++k) {
    const CellCode code = CellCode::FromId(ids.data()[k]);
    if (!code.IsValid()) {
      throw CoverError("invalid cell code " + std::to_string(ids.data()[k]) + " at position " +
                       std::to_string(k));
    }
    codes.push_back(code);
  }
  return codes;
}

// The result has one dimension whatever the shape of the input was; Children reshapes it
// afterwards.
py::array_t<uint64_t> IdsOf(const std::vector<CellCode>& codes) {
  py::array_t<uint64_t> ids(static_cast<py::ssize_t>(codes.size()));
  for (std::size_t k = 0; k < codes.size(); ++k) ids.mutable_data()[k] = codes[k].id();
  return ids;
}

void CheckLevel(int level, int at_most, const char* what) {
  // Both ends are allowed: 0 and at_most pass.
  if (level < 0 || level > at_most) {
    throw CoverError(std::string(what) + " " + std::to_string(level) + " is not in 0 .. " +
                     std::to_string(at_most));
  }
}

py::array_t<uint64_t> FromCells(
    py::array_t<int64_t, py::array::c_style | py::array::forcecast> rows,
    py::array_t<int64_t, py::array::c_style | py::array::forcecast> columns, int level) {
  // Has to come before the shift below, which is undefined for a negative or too large level.
  CheckLevel(level, CellCode::kMaxLevel, "level");
  const py::buffer_info r = rows.request(), c = columns.request();
  if (r.size != c.size) throw CoverError("rows and columns differ in length");
  // Level 3 has 8 rows and 8 columns, numbered 0 to 7.
  const int64_t side = int64_t{1} << level;
  std::vector<CellCode> codes;
  for (py::ssize_t k = 0; k < r.size; ++k) {
    const int64_t i = static_cast<const int64_t*>(r.ptr)[k];
    const int64_t j = static_cast<const int64_t*>(c.ptr)[k];
    // Signed 64-bit input lets a negative row be seen and refused here. Narrowed to uint32_t
    // first, it would turn into a large positive number.
    if (i < 0 || j < 0 || i >= side || j >= side) {
      throw CoverError("row " + std::to_string(i) + ", column " + std::to_string(j) +
                       " is not a cell of level " + std::to_string(level));
    }
    codes.push_back(CellCode::FromCell(static_cast<uint32_t>(i), static_cast<uint32_t>(j), level));
  }
  return IdsOf(codes);
}

// Returns three arrays of equal length, in which entry k of each describes code k.
py::tuple CellsOf(const CodeArray& ids) {
  const std::vector<CellCode> codes = CodesOf(ids);
  std::vector<int64_t> rows, columns, levels;
  for (const CellCode code : codes) {
    rows.push_back(code.Row());
    columns.push_back(code.Column());
    levels.push_back(code.Level());
  }
  return py::make_tuple(ToArray(rows), ToArray(columns), ToArray(levels));
}

// Levels as uint8, one column of a table of millions of codes.
py::array_t<uint8_t> Levels(const CodeArray& ids) {
  py::array_t<uint8_t> levels(ids.size());
  for (py::ssize_t k = 0; k < ids.size(); ++k) {
    const CellCode code = CellCode::FromId(ids.data()[k]);
    // Checks and reads in one pass, without a vector of codes. CodesOf is called only once a code
    // has failed, for its error message; as the loop stops at the first invalid code, both mean
    // the same one.
    if (!code.IsValid()) CodesOf(ids);  // throws for the first invalid one
    levels.mutable_data()[k] = static_cast<uint8_t>(code.Level());
  }
  return levels;
}

py::array_t<uint64_t> Ancestors(const CodeArray& ids, int levels) {
  std::vector<CellCode> codes = CodesOf(ids);
  for (CellCode& code : codes) {
    // The limit is each code's own level: a code of level 5 can go up 0 to 5 levels. One code that
    // is too coarse fails the whole call.
    CheckLevel(levels, code.Level(), "levels up");
    code = code.Ancestor(levels);
  }
  return IdsOf(codes);
}

py::array_t<uint64_t> Children(const CodeArray& ids) {
  std::vector<CellCode> children;
  for (const CellCode code : CodesOf(ids)) {
    if (code.Level() == CellCode::kMaxLevel) {
      throw CoverError("the code " + code.ToString() + " of level 30 has no children");
    }
    // The four children of a code stand next to each other in quit order, which the reshape below
    // relies on: row k holds the children of code k.
    for (int quit = 0; quit < 4; ++quit) children.push_back(code.Child(quit));
  }
  return IdsOf(children).reshape({static_cast<py::ssize_t>(children.size() / 4), py::ssize_t{4}});
}

py::list Texts(const CodeArray& ids) {
  py::list texts;
  for (const CellCode code : CodesOf(ids)) texts.append(code.ToString());
  return texts;
}

py::array_t<uint64_t> FromTexts(const std::vector<std::string>& texts) {
  std::vector<CellCode> codes;
  for (const std::string& text : texts) {
    const std::optional<CellCode> code = CellCode::FromString(text);
    if (!code) {
      // Shows at most the first 40 characters, so a very long text does not fill the message.
      throw CoverError("a code is 0 to 30 digits 0-3, not '" + text.substr(0, 40) + "'");
    }
    codes.push_back(*code);
  }
  return IdsOf(codes);
}

py::array_t<uint64_t> UnitRanges(const CodeArray& ids, int64_t ndiv) {
  const Grid grid(ndiv);
  // Checked before Quits is used for the levels and the bounds below.
  cover_internal::CheckGrid(grid);
  std::vector<uint64_t> bounds;
  for (const CellCode code : CodesOf(ids)) {
    // A code finer than the unit cells covers only part of one, so it has no range of whole unit
    // cells.
    if (code.Level() > grid.Quits()) {
      throw CoverError("the code " + code.ToString() + " is finer than the unit cells of the grid");
    }
    bounds.push_back(code.FirstUnitCell(grid.Quits()));
    bounds.push_back(code.LastUnitCell(grid.Quits()));
  }
  // One row per code, in input order: its first and its last unit cell, both included.
  return ToArray(bounds).reshape({static_cast<py::ssize_t>(bounds.size() / 2), py::ssize_t{2}});
}

// Checks that each code names a cell, but neither the grid nor the order of the codes;
// ContainsCodes tests those itself.
Cover CoverOf(const CodeArray& ids, int64_t ndiv) { return Cover{Grid(ndiv), CodesOf(ids)}; }

py::array_t<uint64_t> CombineCodes(const std::string& operation, const CodeArray& a,
                                   const CodeArray& b, int64_t ndiv) {
  const SetOperation op = Named(kOperations, operation, "operation");
  // Both operands are built with the same ndiv, so they share one grid.
  return IdsOf(Combine(op, CoverOf(a, ndiv), CoverOf(b, ndiv)).codes);
}

py::array_t<bool> ContainsCodes(const CodeArray& cover, const CodeArray& ids, int64_t ndiv) {
  const Cover normal = CoverOf(cover, ndiv);
  if (!IsNormalized(normal)) {
    // Asked first for the reason: if the grid is at fault, this throws its own error, and only
    // otherwise are the codes blamed.
    cover_internal::CheckGrid(normal.grid);
    throw CoverError("the cover is not in normal form (ascending, disjoint, merged)");
  }
  const std::vector<CellCode> codes = CodesOf(ids);
  // One answer for each code of ids, in their order.
  py::array_t<bool> inside(static_cast<py::ssize_t>(codes.size()));
  for (std::size_t k = 0; k < codes.size(); ++k)
    inside.mutable_data()[k] = Contains(normal, codes[k]);
  return inside;
}

py::array_t<uint64_t> NormalizeCodes(const CodeArray& ids, int64_t ndiv) {
  // Unlike ContainsCodes, this does not ask for codes that are already in normal form.
  return IdsOf(Normalized(Grid(ndiv), CodesOf(ids)).codes);
}

}  // namespace
}  // namespace tessary::python

PYBIND11_MODULE(_tessary, m) {
  namespace py = pybind11;
  using namespace tessary::python;
  m.doc() = "The compiled part of tessary; use the functions of the tessary package.";
  m.def(
      "cover_geometries",
      [](py::iterable geometries, int64_t ndiv, std::optional<std::array<double, 4>> extent,
         std::string mode, bool flags, int min_level, std::optional<int> level,
         std::optional<std::string> budget, uint64_t budget_limit, bool ranges, int threads,
         int feature_threads) {
        // CoverRequest is filled by position, so this list must keep the order of its fields.
        // Neighbours of one type, such as threads and feature_threads, could be swapped without
        // the compiler noticing.
        return CoverGeometries(
            geometries,
            CoverRequest{ndiv, extent, std::move(mode), flags, min_level, level, std::move(budget),
                         budget_limit, ranges, threads, feature_threads});
      },
      py::arg("geometries"), py::arg("ndiv"), py::arg("extent"), py::arg("mode"), py::arg("flags"),
      py::arg("min_level"), py::arg("level"), py::arg("budget"), py::arg("budget_limit"),
      py::arg("ranges"), py::arg("threads"), py::arg("feature_threads"),
      "(offsets, values, flags, mode) of the covers of the geometries, one feature each.");
  // None of the functions gives its arguments defaults, so the calling package has to pass every
  // one; the names given here are the keywords it may use.
  m.def("from_cells", &FromCells, py::arg("rows"), py::arg("columns"), py::arg("level"));
  m.def("cells", &CellsOf, py::arg("codes"));
  m.def("levels", &Levels, py::arg("codes"));
  m.def("ancestors", &Ancestors, py::arg("codes"), py::arg("levels"));
  m.def("children", &Children, py::arg("codes"));
  m.def("texts", &Texts, py::arg("codes"));
  m.def("from_texts", &FromTexts, py::arg("texts"));
  m.def("unit_ranges", &UnitRanges, py::arg("codes"), py::arg("ndiv"));
  m.def("combine", &CombineCodes, py::arg("operation"), py::arg("a"), py::arg("b"),
        py::arg("ndiv"));
  m.def("contains", &ContainsCodes, py::arg("cover"), py::arg("codes"), py::arg("ndiv"));
  m.def("normalize", &NormalizeCodes, py::arg("codes"), py::arg("ndiv"));
}
