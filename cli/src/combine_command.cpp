/*
 * Reads two inputs, brings both to covers on one common grid and writes the result of a set
 * operation on them. Each input is tried as a code list first and read as outlines only when it is
 * not one. The grid must be settled before either cover is made, because both are combined at the
 * same number of quits. The output target is opened only after both covers exist, and is committed
 * last, so an earlier exception skips the commit.
 */
#include "combine_command.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "input_source.h"
#include "interrupt.h"
#include "outline_input.h"

namespace tessary {
namespace {

constexpr std::string_view kBlanks = " \t\r";

// Blanks inside the line stay, so "1 2" does not pass as a run of quit digits.
std::string_view Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

bool AllQuitDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '3'; });
}

// One input: its code list, or its outlines.
struct CombineInput {
  std::string name;
  // Set for a code list, and then outlines stays empty; SmallestGridOf and CoverOf choose their
  // path by this.
  std::optional<std::vector<CellCode>> codes;
  OutlineSet outlines;
};

CombineInput ReadCombineInput(const std::string& path, const std::optional<GridExtent>& extent) {
  const InputSource source = ReadInputSource(path);
  ThrowIfInterrupted();
  CombineInput input{source.name, {}, {}};
  const std::string_view text(source.content.data(), source.content.size());
  input.codes = ParseCodeList(source.name, text);
  if (!input.codes) input.outlines = ReadOutlines(source, extent);
  ThrowIfInterrupted();
  return input;
}

// The smallest power-of-two grid that holds every vertex and every code.
int64_t SmallestGridOf(const std::array<CombineInput, 2>& inputs) {
  int64_t ndiv = 1;
  for (const CombineInput& input : inputs) {
    if (input.codes) {
      // A code of level n needs 2^n divisions for its cell to exist: three digits ask for a grid
      // of 8.
      for (const CellCode code : *input.codes) ndiv = std::max(ndiv, int64_t{1} << code.Level());
      continue;
    }
    ndiv = std::max(ndiv, SmallestGridOrRefuse(input.outlines, input.name));
  }
  return ndiv;
}

Cover CoverOf(const CombineInput& input, int64_t ndiv, ContainmentMode mode) {
  const int nquits = UnitCellQuits(ndiv);
  if (input.codes) {
    try {
      return Normalized(nquits, *input.codes);
    } catch (const CoverError& error) {
      // Adds the input's name, since with two inputs the bare message would not tell which one is
      // at fault.
      throw InputError(input.name + ": " + error.what());
    }
  }
  CoverOptions options;
  options.ndiv = ndiv;
  options.mode = mode;
  // Returning false asks the build to stop, so a signal ends a long cover early.
  options.progress = [](double) { return InterruptSignal() == 0; };
  Cover cover;
  const CoverReport report = MakeCover(input.outlines.outlines, options, cover.codes);
  // Comes before the status checks so that a signal is reported as an interruption, whatever
  // status the stopped build returned.
  ThrowIfInterrupted();
  if (report.status == CoverStatus::kBadInput) throw InputError(input.name + ": " + report.error);
  if (report.status != CoverStatus::kComplete) throw Interrupted{};
  cover.nquits = report.nquits;
  return cover;
}

}  // namespace

std::optional<SetOperation> SetOperationNamed(std::string_view name) {
  if (name == "union") return SetOperation::kUnion;
  if (name == "intersection") return SetOperation::kIntersection;
  if (name == "difference") return SetOperation::kDifference;
  if (name == "xor") return SetOperation::kSymmetricDifference;
  return std::nullopt;
}

std::optional<std::vector<CellCode>> ParseCodeList(std::string_view source_name,
                                                   std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  std::vector<CellCode> codes;
  std::size_t line_number = 0;
  bool any_line = false;
  while (!text.empty()) {
    // Blank lines count too, so the number in a message matches the line in the input.
    ++line_number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    // The last line may lack a line end; then end is already text.size(), and the minimum keeps
    // end + 1 from passing it.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    // One other character anywhere rejects the whole text, even after good codes, and the caller
    // then reads it as outlines.
    if (!AllQuitDigits(line)) return std::nullopt;
    const std::optional<CellCode> code = CellCode::FromString(line);
    if (!code) {
      throw InputError(std::string(source_name) + ":" + std::to_string(line_number) + ": code '" +
                       std::string(line) + "' has more than " +
                       std::to_string(CellCode::kMaxLevel) + " digits");
    }
    codes.push_back(*code);
    any_line = true;
  }
  if (!any_line) return std::nullopt;  // empty: an outline of no rings as well
  return codes;
}

void RunCombineCommand(const CombineCommand& command) {
  if (command.inputs[0] == kStandardInputPath && command.inputs[1] == kStandardInputPath) {
    throw InputError("only one of the two inputs can be standard input");
  }
  std::array<CombineInput, 2> inputs = {ReadCombineInput(command.inputs[0], command.extent),
                                        ReadCombineInput(command.inputs[1], command.extent)};
  // A grid given in the command is used as it is, without comparing it to what the inputs need.
  const int64_t ndiv = command.ndiv ? *command.ndiv : SmallestGridOf(inputs);
  const Cover a = CoverOf(inputs[0], ndiv, command.mode);
  const Cover b = CoverOf(inputs[1], ndiv, command.mode);

  std::vector<Outline> drawn;
  // Moving empties the inputs' outlines, so this must follow both CoverOf calls. The scene only
  // views drawn, which therefore has to outlive the writer.
  for (CombineInput& input : inputs) {
    std::move(input.outlines.outlines.begin(), input.outlines.outlines.end(),
              std::back_inserter(drawn));
  }
  const std::unique_ptr<OutputTarget> target = OpenOutputTarget(command.output);
  const SvgScene scene{ndiv, drawn};
  const std::unique_ptr<CoverSink> writer =
      MakeFormatWriter(command.format, a.nquits, target->Buffer(), scene);
  Combine(command.operation, a.nquits, a.codes.begin(), a.codes.end(), b.codes.begin(),
          b.codes.end(), *writer);
  // Combine is given no progress callback, so a signal that arrived while it ran is checked here,
  // before the output is committed.
  ThrowIfInterrupted();
  target->Commit();
}

}  // namespace tessary
