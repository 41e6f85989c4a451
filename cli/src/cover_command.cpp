#include "cover_command.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "feature_formats.h"
#include "geojson_cover_format.h"
#include "interrupt.h"
#include "names.h"
#include "outline_input.h"
#include "progress_bar.h"
#include "tessary/web_mercator.h"

namespace tessary {
namespace {

using Seconds = std::chrono::duration<double>;

// The command's outlines and the grid they are covered on: the command's,
// or the smallest that holds them.
struct CommandOutlines {
  OutlineSet set;
  int64_t ndiv;
};

// The rectangle that positions are read against: on the Web Mercator grid
// the globe's, of longitudes and latitudes, which are then projected.
std::optional<GridExtent> ReadingExtentOf(const std::optional<GridExtent>& extent) {
  if (!extent || !extent->web_mercator) return extent;
  return GridExtent{-180, 90, 180, -90, extent->ndiv};
}

// Reads them, projected onto the Web Mercator grid when it is the one, and
// warns of what the reader repaired.
CommandOutlines ReadCommandOutlines(const CoverCommand& command) {
  const bool projected = command.extent && command.extent->web_mercator;
  OgrReading ogr = command.ogr;
  ogr.to_lon_lat = ogr.to_lon_lat || projected;  // what OGR reads, in degrees
  NamedOutlines input = ReadInputOutlines(
      command.input, ReadingExtentOf(command.extent), ReadChecks{command.ndiv, command.strict},
      FeatureReading{command.per_feature, command.id_property}, ogr);
  if (projected) {
    for (Outline& outline : input.set.outlines) outline = web_mercator::ProjectOutline(outline);
  }
  ThrowIfInterrupted();
  const int64_t ndiv = command.ndiv ? *command.ndiv : SmallestGridOrRefuse(input.set, input.name);
  WarnOfRepairs(input.set, input.name, ndiv);
  return {std::move(input.set), ndiv};
}

bool ShowsProgress(ProgressMode mode) {
  return mode == ProgressMode::kAlways || (mode == ProgressMode::kAuto && isatty(STDERR_FILENO));
}

void WriteStats(const OutlineSet& set, const CodeCounts& tally, Seconds reading, Seconds covering) {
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

// Throws InputError unless `level` is one of the grid's, 0 .. nquits.
void CheckLevelOption(const char* option, int level, int64_t ndiv) {
  const int nquits = Grid::QuitsFor(ndiv);
  if (level > nquits) {
    throw InputError(std::string(option) + " " + std::to_string(level) +
                     " is finer than the unit cells of the grid of " + std::to_string(ndiv) +
                     ", of level " + std::to_string(nquits));
  }
}

// The features covered: each of the input's with per_feature, else one, of
// id 0, of all outlines; the ids as the tables write them or, with
// `json_ids`, as JSON values.
struct CommandFeatures {
  std::vector<FeatureOutlines> outlines;
  std::vector<std::string> ids;
};

CommandFeatures FeaturesOf(const OutlineSet& set, bool json_ids) {
  CommandFeatures features;
  if (set.features.empty()) {
    features.outlines.emplace_back(set.outlines);
    features.ids.emplace_back("0");
  }
  for (const InputFeature& feature : set.features) {
    features.outlines.push_back(
        FeatureOutlines(set.outlines).subspan(feature.first_outline, feature.outline_count));
    features.ids.push_back(json_ids ? JsonIdOf(feature) : feature.id);
  }
  return features;
}

// Whether the output tells the features and flags apart: a table, or GeoJSON
// of features on their own or flagged.
bool LabelsFeatures(const CoverCommand& command) {
  return IsTableFormat(command.format) || command.per_feature || command.flags;
}

// The writer of the features' covers: one that labels them, or that of the
// format's one cover (its writer kept in `one_cover`).
std::unique_ptr<FeatureCoverSink> FeatureWriterOf(const CoverCommand& command,
                                                  const CommandFeatures& features, int nquits,
                                                  OutputBuffer& out, const SvgScene& scene,
                                                  std::unique_ptr<CoverSink>& one_cover) {
  const FeatureLabels labels{features.ids, NameOf(kModeNames, command.mode)};
  if (!LabelsFeatures(command)) {
    one_cover = MakeFormatWriter(command.format, nquits, out, scene);
    return std::make_unique<FeaturesAsOneCover>(*one_cover);
  }
  if (command.format == CoverFormat::kGeoJsonCells) {
    return MakeGeoJsonFeatureCellsWriter(nquits, out, command.extent, labels);
  }
  if (command.format == CoverFormat::kGeoJsonOutline) {
    return MakeGeoJsonFeatureOutlineWriter(nquits, out, command.extent, labels);
  }
  return MakeTableWriter(command.format, nquits, out, labels.ids, labels.unflagged);
}

// Whether the cover goes through the feature covers: a table, features on
// their own, flags or levels.
bool CoversFeatures(const CoverCommand& command) {
  return IsTableFormat(command.format) || command.per_feature || command.flags || command.levels ||
         command.budget;
}

// The cover of all outlines at once, into the format's writer.
CoverReport CoverWhole(const CoverCommand& command, const OutlineSet& set,
                       const CoverOptions& options, OutputBuffer& out, CodeCounts& counts) {
  const SvgScene scene{options.grid.Divisions(), set.outlines, command.extent};
  const std::unique_ptr<CoverSink> writer =
      MakeFormatWriter(command.format, options.grid.Quits(), out, scene);
  CoverTally tally(*writer, counts);
  return StreamCover(set.outlines, options, tally);
}

// The covers of the features, through the budget and the levels, into a table or, one
// cover, into the format's writer.
CoverReport CoverFeatures(const CoverCommand& command, const OutlineSet& set,
                          const CoverOptions& options, OutputBuffer& out, CodeCounts& counts) {
  const bool json_ids = LabelsFeatures(command) && !IsTableFormat(command.format);
  const CommandFeatures features = FeaturesOf(set, json_ids);
  const SvgScene scene{options.grid.Divisions(), set.outlines, command.extent};
  std::unique_ptr<CoverSink> one_cover;
  const std::unique_ptr<FeatureCoverSink> writer =
      FeatureWriterOf(command, features, options.grid.Quits(), out, scene, one_cover);
  FeatureTally tally(*writer, counts);
  const FeatureStage stage = BudgetThenLevels(options.grid, command.budget, command.levels);
  // Features on their own are covered on the threads asked for, the whole
  // one with the threads of its build.
  const int feature_threads = command.per_feature ? command.threads : 1;
  return command.flags
             ? StreamFlaggedFeatureCovers(features.outlines, options, tally, feature_threads, stage)
             : StreamFeatureCovers(features.outlines, options, tally, feature_threads, stage);
}

}  // namespace

void RunCoverCommand(const CoverCommand& command) {
  const auto start = std::chrono::steady_clock::now();
  const auto [set, ndiv] = ReadCommandOutlines(command);
  if (command.levels) {
    CheckLevelOption(command.levels->level ? "--level" : "--min-level",
                     command.levels->level.value_or(command.levels->min_level), ndiv);
  }
  const auto read_done = std::chrono::steady_clock::now();

  const std::unique_ptr<OutputTarget> target = OpenOutputTarget(command.output);
  CodeCounts counts(Grid::QuitsFor(ndiv));
  ProgressBar bar(STDERR_FILENO, isatty(STDERR_FILENO), [&counts] { return counts.Codes(); });

  CoverOptions options;
  options.grid = Grid(ndiv);
  options.mode = command.mode;
  options.threads = command.threads;
  options.extent = CoverExtentOf(command.extent);
  const bool show_progress = ShowsProgress(command.progress);
  options.progress = [&bar, show_progress](double fraction) {
    if (show_progress) bar.Update(fraction);
    return InterruptSignal() == 0;
  };
  CoverReport report;
  try {
    report = CoversFeatures(command)
                 ? CoverFeatures(command, set, options, target->Buffer(), counts)
                 : CoverWhole(command, set, options, target->Buffer(), counts);
  } catch (const CoverError& error) {
    throw InputError(error.what());
  }
  bar.Finish();
  ThrowIfInterrupted();
  if (report.status != CoverStatus::kComplete) throw Interrupted{};
  target->Commit();
  const auto done = std::chrono::steady_clock::now();
  if (command.stats) WriteStats(set, counts, read_done - start, done - read_done);
}

}  // namespace tessary
