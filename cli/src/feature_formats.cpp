/*
 * Writes covers of several features as comma- or tab-separated tables, one row per code or per
 * joined range of unit cells. Ids and flag names are escaped once, at construction, so rows only
 * append ready fields. Codes flow through the tally, which counts them and stops the flow after a
 * signal, into the table writer. In the range shapes a row is held back until a code that does not
 * continue it, the feature's end or a complete finish writes it.
 */
#include "feature_formats.h"

#include <array>
#include <vector>

#include "interrupt.h"

namespace tessary {
namespace {

constexpr std::string_view kCsvSpecial = ",\"\r\n";

struct TableShape {
  char separator;
  bool ranges;  // key ranges, not codes
};

// Expects a table format: whatever is not one of the two comma formats gets a tab.
TableShape ShapeOf(CoverFormat format) {
  return {format == CoverFormat::kCsv || format == CoverFormat::kCsvRanges ? ',' : '\t',
          format == CoverFormat::kCsvRanges || format == CoverFormat::kTsvRanges};
}

class TableWriter : public FeatureCoverSink {
 public:
  TableWriter(OutputBuffer& out, int nquits, TableShape shape, std::span<const std::string> ids,
              std::string_view unflagged)
      : out_(out),
        nquits_(nquits),
        shape_(shape),
        flags_{std::string(unflagged), "inside", "boundary"} {
    // The escaped copies are indexed by feature number, so `ids` must hold an entry for each
    // feature passed to Put.
    for (const std::string& id : ids) {
      ids_.push_back(shape.separator == ',' ? CsvField(id) : TsvField(id));
    }
    for (std::string& flag : flags_) {
      flag = shape.separator == ',' ? CsvField(flag) : TsvField(flag);
    }
  }

  void Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) override {
    if (!started_) WriteHeader();
    for (const CellCode code : codes) {
      if (shape_.ranges) {
        AddRange(feature, flag, code);
      } else {
        WriteCode(feature, flag, code);
      }
    }
  }

  // Writing the range here keeps a finished feature's last row even if the cover later ends
  // incomplete. With plain codes nothing is open and this does nothing.
  void FinishFeature(uint32_t) override { WriteOpenRange(); }

  void Finish(bool complete) override {
    // A range still open is dropped, since codes that would have extended it may not have come.
    if (!complete) return;
    // A complete cover without codes still gets its header row.
    if (!started_) WriteHeader();
    WriteOpenRange();
  }

 private:
  void WriteHeader() {
    started_ = true;
    const std::array<std::string_view, 4> names =
        shape_.ranges ? std::array<std::string_view, 4>{"feature", "first", "last", "flag"}
                      : std::array<std::string_view, 4>{"feature", "code", "level", "flag"};
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (k > 0) out_.Append(shape_.separator);
      out_.Append(names[k]);
    }
    out_.Append('\n');
  }

  void WriteCode(uint32_t feature, CellFlag flag, CellCode code) {
    out_.Append(ids_[feature]);
    out_.Append(shape_.separator);
    WriteDigits(out_, code);
    out_.Append(shape_.separator);
    WriteNumber(out_, static_cast<uint64_t>(code.Level()));
    WriteFlag(flag);
  }

  // The open range grows while the codes of one feature and one flag
  // touch; any other code writes it.
  void AddRange(uint32_t feature, CellFlag flag, CellCode code) {
    const uint64_t first = code.FirstUnitCell(nquits_);
    const uint64_t last = code.LastUnitCell(nquits_);
    // With two quits, code 0 spans unit cells 0 to 3 and code 1 spans 4 to 7, so they join as 0 to
    // 7. A change of flag between them gives two rows instead.
    if (open_ && feature == feature_ && flag == flag_ && first == last_ + 1) {
      last_ = last;
      return;
    }
    WriteOpenRange();
    open_ = true;
    feature_ = feature;
    flag_ = flag;
    first_ = first;
    last_ = last;
  }

  void WriteOpenRange() {
    if (!open_) return;
    open_ = false;
    out_.Append(ids_[feature_]);
    out_.Append(shape_.separator);
    WriteNumber(out_, first_);
    out_.Append(shape_.separator);
    WriteNumber(out_, last_);
    WriteFlag(flag_);
  }

  void WriteFlag(CellFlag flag) {
    out_.Append(shape_.separator);
    // The flag's numeric value is the index, so the array must follow the enum's order, the
    // unflagged text first.
    out_.Append(flags_[static_cast<std::size_t>(flag)]);
    out_.Append('\n');
  }

  OutputBuffer& out_;
  int nquits_;
  TableShape shape_;
  std::vector<std::string> ids_;      // as fields
  std::array<std::string, 3> flags_;  // the fields of the CellFlags, in their order
  bool started_ = false;
  bool open_ = false;  // a range waits
  uint32_t feature_ = 0;
  CellFlag flag_ = CellFlag::kNone;
  uint64_t first_ = 0;
  uint64_t last_ = 0;
};

}  // namespace

bool IsTableFormat(CoverFormat format) {
  return format == CoverFormat::kCsv || format == CoverFormat::kTsv ||
         format == CoverFormat::kCsvRanges || format == CoverFormat::kTsvRanges;
}

bool IsFeatureFormat(CoverFormat format) {
  return IsTableFormat(format) || format == CoverFormat::kGeoJsonCells ||
         format == CoverFormat::kGeoJsonOutline;
}

std::unique_ptr<FeatureCoverSink> MakeTableWriter(CoverFormat format, int nquits, OutputBuffer& out,
                                                  std::span<const std::string> ids,
                                                  std::string_view unflagged) {
  return std::make_unique<TableWriter>(out, nquits, ShapeOf(format), ids, unflagged);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(kCsvSpecial) == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string TsvField(std::string_view text) {
  std::string field;
  for (const char c : text) {
    switch (c) {
      // Escaping the backslash itself keeps a tab, written \t, distinct from a backslash followed
      // by t, written \\t.
      case '\\':
        field += "\\\\";
        break;
      case '\t':
        field += "\\t";
        break;
      case '\n':
        field += "\\n";
        break;
      case '\r':
        field += "\\r";
        break;
      default:
        field += c;
    }
  }
  return field;
}

void FeatureTally::Put(uint32_t feature, CellFlag flag, std::span<const CellCode> codes) {
  if (InterruptSignal() != 0) return;
  counts_.Add(codes);
  next_.Put(feature, flag, codes);
}

void FeatureTally::FinishFeature(uint32_t feature) {
  // After a signal, codes may have been dropped, so the feature is not reported as finished and
  // its open range stays unwritten.
  if (InterruptSignal() == 0) next_.FinishFeature(feature);
}

void FeatureTally::Finish(bool complete) { next_.Finish(complete && InterruptSignal() == 0); }

}  // namespace tessary
