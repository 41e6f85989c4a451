/*
 * Reads two inputs, brings each to a cover on one common grid and streams their combination into
 * the writer of the chosen format. An input is first tried as a code list and read as outlines
 * only when it is not one. The grid is settled after both are read, as without --ndiv it depends
 * on both. The output is opened once both covers exist and committed last, so that a refusal or a
 * signal before then leaves it uncommitted.
 */
#include "combine_command.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "input_source.h"
#include "interrupt.h"
#include "outline_input.h"
#include "quoted_text.h"

namespace tessary {
namespace {

// The blanks around a code: ' ', '\t' and '\r'.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// `line` less the blanks at either end; a loop of its own, as find_first_not_of
// of a set takes longer than the code list's lines are.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// True of an empty text too, so ParseCodeList skips blank lines before asking.
bool AllQuitDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '3'; });
}

// One input: its code list, or its outlines.
struct CombineInput {
  std::string name;
  std::optional<CodeList> codes;
  OutlineSet outlines;
};

CombineInput ReadCombineInput(const std::string& path, const CombineCommand& command) {
  const InputSource source = ReadInputSource(path);
  ThrowIfInterrupted();
  CombineInput input{source.name, {}, {}};
  const std::string_view text(source.content.data(), source.content.size());
  input.codes = ParseCodeList(source.name, text);
  // For a code list the outlines stay empty, so the later loops over outlines pass it by.
  if (!input.codes) {
    input.outlines = ReadOutlines(source, command.extent, ReadChecks{command.ndiv, command.strict});
  }
  ThrowIfInterrupted();
  return input;
}

// A code list is taken on the grid --ndiv names: it needs one, and one that
// holds its finest code.
void CheckCodeListGrid(const CombineInput& input, const std::optional<int64_t>& ndiv) {
  if (!input.codes) return;
  const CellCode finest = input.codes->finest;
  const int64_t coarsest_grid = int64_t{1} << finest.Level();
  if (!ndiv) {
    throw InputError(input.name +
                     ": a code list does not tell its grid; give --ndiv, the grid it " +
                     "was made on (at least " + std::to_string(coarsest_grid) + " for its codes)");
  }
  // A finest code of 5 digits needs 5 quits, a grid of 32; the message names the line that code
  // was first found on.
  if (finest.Level() > Grid::QuitsFor(*ndiv)) {
    throw InputError(input.name + ":" + std::to_string(input.codes->finest_line) + ": code " +
                     finest.ToString() + " needs a grid of " + std::to_string(coarsest_grid) +
                     " or finer, not the --ndiv grid of " + std::to_string(*ndiv));
  }
}

// The grid --ndiv names, or else the smallest power of two that holds every
// vertex of the two outlines.
int64_t GridOf(const std::optional<int64_t>& ndiv, const std::array<CombineInput, 2>& inputs) {
  for (const CombineInput& input : inputs) CheckCodeListGrid(input, ndiv);
  if (ndiv) return *ndiv;
  int64_t smallest = 1;
  // Reached only without --ndiv, where the check above has already refused code lists, so both
  // inputs are outlines here.
  for (const CombineInput& input : inputs) {
    smallest = std::max(smallest, SmallestGridOrRefuse(input.outlines, input.name));
  }
  return smallest;
}

Cover CoverOf(const CombineInput& input, int64_t ndiv, const CombineCommand& command) {
  // ParseCodeList keeps the codes in the order of their lines, so they go through Normalized
  // before Combine sees them.
  if (input.codes) return Normalized(Grid(ndiv), input.codes->codes);
  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = command.mode;
  options.threads = command.threads;
  options.extent = CoverExtentOf(command.extent);
  options.progress = [](double) { return InterruptSignal() == 0; };
  Cover cover;
  CoverReport report;
  try {
    report = MakeCover(input.outlines.outlines, options, cover);
  } catch (const CoverError& error) {
    throw InputError(input.name + ": " + error.what());
  }
  ThrowIfInterrupted();
  // A cover that stopped early must not be returned, as Combine would take it for the whole one.
  if (report.status != CoverStatus::kComplete) throw Interrupted{};
  return cover;
}

}  // namespace

std::optional<CodeList> ParseCodeList(std::string_view source_name, std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  CodeList list;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    // Without a further newline, find gives npos and the end is clamped to the text's size; the
    // clamp on end + 1 below likewise keeps the last line from running past the end.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    const bool first = list.codes.empty();
    if (!AllQuitDigits(line)) {
      if (first) return std::nullopt;
      throw InputError(std::string(source_name) + ":" + std::to_string(line_number) +
                       ": expected a code (digits 0 to 3), found " + QuotedForMessage(line, '\''));
    }
    const std::optional<CellCode> code = CellCode::FromString(line);
    // A first line of too many digits is refused here as well, not handed on as an outline.
    if (!code) {
      throw InputError(std::string(source_name) + ":" + std::to_string(line_number) + ": code " +
                       QuotedForMessage(line, '\'') + " has more than " +
                       std::to_string(CellCode::kMaxLevel) + " digits");
    }
    if (first || code->Level() > list.finest.Level()) {
      list.finest = *code;
      list.finest_line = line_number;
    }
    list.codes.push_back(*code);
  }
  if (list.codes.empty()) return std::nullopt;  // empty: an outline of no rings as well
  return list;
}

void RunCombineCommand(const CombineCommand& command) {
  // Standard input can be read through only once, so the second read would find nothing left.
  if (command.inputs[0] == kStandardInputPath && command.inputs[1] == kStandardInputPath) {
    throw InputError("only one of the two inputs can be standard input");
  }
  std::array<CombineInput, 2> inputs = {ReadCombineInput(command.inputs[0], command),
                                        ReadCombineInput(command.inputs[1], command)};
  const int64_t ndiv = GridOf(command.ndiv, inputs);
  for (const CombineInput& input : inputs) WarnOfRepairs(input.outlines, input.name, ndiv);
  const Cover a = CoverOf(inputs[0], ndiv, command);
  const Cover b = CoverOf(inputs[1], ndiv, command);

  std::vector<Outline> drawn;
  for (CombineInput& input : inputs) {
    // Moves the outlines out, so it has to follow both CoverOf calls, which read them.
    std::move(input.outlines.outlines.begin(), input.outlines.outlines.end(),
              std::back_inserter(drawn));
  }
  const std::unique_ptr<OutputTarget> target = OpenOutputTarget(command.output);
  const SvgScene scene{ndiv, drawn, command.extent};
  const std::unique_ptr<CoverSink> writer =
      MakeFormatWriter(command.format, a.grid.Quits(), target->Buffer(), scene);
  // Both covers were made on the same ndiv, so a's grid serves for b's codes too.
  Combine(command.operation, a.grid, a.codes.begin(), a.codes.end(), b.codes.begin(), b.codes.end(),
          *writer);
  // A signal that came during the combining is caught here, before Commit.
  ThrowIfInterrupted();
  target->Commit();
}

}  // namespace tessary
