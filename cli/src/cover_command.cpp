#include "cover_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "interrupt.h"
#include "outline_input.h"
#include "progress_bar.h"

namespace tessary {
namespace {

using Seconds = std::chrono::duration<double>;

// The command's outlines and the grid they are covered on: the command's,
// or the smallest that holds them.
struct CommandOutlines {
  OutlineSet set;
  int64_t ndiv;
};

// Reads them, and warns of what the reader repaired.
CommandOutlines ReadCommandOutlines(const CoverCommand& command) {
  const InputSource source = ReadInputSource(command.input);
  ThrowIfInterrupted();
  OutlineSet set = ReadOutlines(source, command.extent, ReadChecks{command.ndiv, command.strict});
  ThrowIfInterrupted();
  const int64_t ndiv = command.ndiv ? *command.ndiv : SmallestGridOrRefuse(set, source.name);
  WarnOfRepairs(set, source.name, ndiv);
  return {std::move(set), ndiv};
}

bool ShowsProgress(ProgressMode mode) {
  return mode == ProgressMode::kAlways || (mode == ProgressMode::kAuto && isatty(STDERR_FILENO));
}

void WriteStats(const OutlineSet& set, const CoverTally& tally, Seconds reading, Seconds covering) {
  std::string levels;
  const auto& per_level = tally.CodesPerLevel();
  for (std::size_t level = 0; level < per_level.size(); ++level) {
    if (per_level[level] == 0) continue;
    if (!levels.empty()) levels += ' ';
    levels += std::to_string(level);
    levels += ':';
    levels += std::to_string(per_level[level]);
  }
  std::fprintf(
      stderr,
      "vertices: %llu\nrings: %llu\nrings of fewer than four positions left out: %llu\n"
      "unclosed rings closed: %llu\nvertices outside the grid: %llu\ncodes: %llu\n"
      "unit cells: %llu\ncodes per level: %s\ntime: read %.3f s, cover %.3f s, total %.3f s\n",
      static_cast<unsigned long long>(set.vertices), static_cast<unsigned long long>(set.rings),
      static_cast<unsigned long long>(set.repairs.short_rings),
      static_cast<unsigned long long>(set.repairs.unclosed_rings),
      static_cast<unsigned long long>(set.repairs.outside_vertices),
      static_cast<unsigned long long>(tally.Codes()),
      static_cast<unsigned long long>(tally.UnitCells()), levels.empty() ? "none" : levels.c_str(),
      reading.count(), covering.count(), (reading + covering).count());
}

}  // namespace

void RunCoverCommand(const CoverCommand& command) {
  const auto start = std::chrono::steady_clock::now();
  const auto [set, ndiv] = ReadCommandOutlines(command);
  const int nquits = Grid::QuitsFor(ndiv);
  const auto read_done = std::chrono::steady_clock::now();

  const std::unique_ptr<OutputTarget> target = OpenOutputTarget(command.output);
  const SvgScene scene{ndiv, set.outlines, command.extent};
  const std::unique_ptr<CoverSink> writer =
      MakeFormatWriter(command.format, nquits, target->Buffer(), scene);
  CoverTally tally(*writer, nquits);
  ProgressBar bar(STDERR_FILENO, isatty(STDERR_FILENO), [&tally] { return tally.Codes(); });

  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = command.mode;
  const bool show_progress = ShowsProgress(command.progress);
  options.progress = [&bar, show_progress](double fraction) {
    if (show_progress) bar.Update(fraction);
    return InterruptSignal() == 0;
  };
  CoverReport report;
  try {
    report = StreamCover(set.outlines, options, tally);
  } catch (const CoverError& error) {
    throw InputError(error.what());
  }
  bar.Finish();
  ThrowIfInterrupted();
  if (report.status != CoverStatus::kComplete) throw Interrupted{};
  target->Commit();
  const auto done = std::chrono::steady_clock::now();
  if (command.stats) WriteStats(set, tally, read_done - start, done - read_done);
}

}  // namespace tessary
