// The tables of per-feature covers, for loading into a database and joining
// by range: a header, then one row a code or one a key range, each with its
// feature's id and its flag.
//   csv, tsv                feature,code,level,flag
//   csv-ranges, tsv-ranges  feature,first,last,flag
// first and last are the inclusive unit-cell numbers of the ranges format,
// adjacent ranges of one feature and one flag joined. The flag is inside or
// boundary in a flagged cover (and boundary for a cell that a coarsening to
// one level leaves partly covered), else the mode's name. csv quotes a field
// that holds a comma, a quote or a line end (quotes doubled); tsv writes a
// backslash, tab, line feed and carriage return in a field as \\, \t, \n and
// \r (the text form of database copies). Like the other formats, a table
// writes nothing before its first code, and nothing more after an
// incomplete cover.
#ifndef TESSARY_CLI_FEATURE_FORMATS_H_
#define TESSARY_CLI_FEATURE_FORMATS_H_

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cover_formats.h"
#include "output_target.h"
#include "tessary/feature_cover.h"

namespace tessary {

bool IsTableFormat(CoverFormat format);
// Whether `format` tells the features and flags of their covers apart: the
// tables and, labelled (geojson_cover_format.h), the GeoJSON formats.
bool IsFeatureFormat(CoverFormat format);

// A table writer of `format` (IsTableFormat) for a grid of `nquits` quits:
// feature f's id is ids[f]; codes of no flag get `unflagged` in the flag
// column. `ids` must outlive the writer.
std::unique_ptr<FeatureCoverSink> MakeTableWriter(CoverFormat format, int nquits, OutputBuffer& out,
                                                  std::span<const std::string> ids,
                                                  std::string_view unflagged);

// A field of csv: as it is, or quoted when it must be.
std::string CsvField(std::string_view text);
// A field of tsv, its special characters escaped.
std::string TsvField(std::string_view text);

// CoverTally for feature covers: counts the codes as they pass, drops them
// after a signal, and then tells the next sink the cover is incomplete.
class FeatureTally : public FeatureCoverSink {
 public:
  FeatureTally(FeatureCoverSink& next, CodeCounts& counts) : next_(next), counts_(counts) {}

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override;
  void FinishFeature(uint32_t feature) override;
  void Finish(bool complete) override;

 private:
  FeatureCoverSink& next_;
  CodeCounts& counts_;
};

// The codes of feature covers passed on to a writer of one cover, features
// and flags left out: for the formats that do not tell them apart.
class FeaturesAsOneCover : public FeatureCoverSink {
 public:
  explicit FeaturesAsOneCover(CoverSink& next) : next_(next) {}

  void Put(uint32_t, CellFlag, std::span<const CellCode> codes) override { next_.Put(codes); }
  void FinishFeature(uint32_t) override {}
  void Finish(bool complete) override { next_.Finish(complete); }

 private:
  CoverSink& next_;
};

}  // namespace tessary

#endif  // TESSARY_CLI_FEATURE_FORMATS_H_
