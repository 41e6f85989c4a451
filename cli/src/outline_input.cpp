/*
 * Decides from an input's first bytes whether it is the text form, GeoJSON or data for OGR, and
 * hands it to the matching reader. A named file is judged by its start, so that OGR can open it by
 * path before its content is read here. Other input fills a window: GeoJSON that runs past it is
 * streamed, and the rest is read to its end and judged again as a whole. Each route ends in the
 * same step, which guarantees at least one feature when features are asked for.
 */
#include "outline_input.h"

#include <string_view>

#include "interrupt.h"
#include "text_outline.h"

namespace tessary {
namespace {

// JSON's own four blanks. A form feed before "{" is not among them, so such input is not taken for
// GeoJSON.
constexpr std::string_view kWhiteSpace = " \t\r\n";
constexpr std::string_view kBlanks = " \t\r\f\v";
// No line of the text form starts with these.
constexpr std::string_view kJsonStarts = "{[";
// A line of the text form starts with one of these, or is a comment.
constexpr std::string_view kTextStarts = "0123456789+-";
constexpr char kCommentStart = '#';
// Enough of a file's start to tell its form.
constexpr std::size_t kRecognisedLength = 64 * 1024;

enum class InputForm { kText, kGeoJson, kOgr };

// The first line that is neither blank nor a comment decides: "# a" followed by "12 7" is text,
// while a CSV header "id,WKT" goes to OGR. Content with no such line counts as text.
InputForm FormOf(std::string_view content, const OgrReading& ogr) {
  if (NeedsOgr(ogr)) return InputForm::kOgr;
  if (content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
  const std::size_t first = content.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return InputForm::kText;
  if (kJsonStarts.find(content[first]) != std::string_view::npos) return InputForm::kGeoJson;
  while (!content.empty()) {
    const std::size_t end = std::min(content.find('\n'), content.size());
    const std::string_view line = content.substr(0, end);
    const std::size_t start = line.find_first_not_of(kBlanks);
    if (start != std::string_view::npos && line[start] != kCommentStart) {
      return kTextStarts.find(line[start]) != std::string_view::npos ? InputForm::kText
                                                                     : InputForm::kOgr;
    }
    // A last line without a line end has `end` equal to the size, so `end + 1` would step past the
    // content: for "# a" the smaller of 4 and 3 is removed, which ends the loop.
    content.remove_prefix(std::min(end + 1, content.size()));
  }
  return InputForm::kText;
}

// `name`: what messages call the input, and its path when `regular_file`.
OutlineSet ReadAnyForm(const std::string& name, simdjson::padded_string_view content,
                       bool regular_file, const std::optional<GridExtent>& extent,
                       const ReadChecks& checks, const FeatureReading& features,
                       const OgrReading& ogr) {
  switch (FormOf(content, ogr)) {
    case InputForm::kGeoJson:
      return ParseGeoJsonOutlines(name, content, extent, checks, features);
    case InputForm::kOgr:
      // By its path, GDAL can also use the file name's extension; `content` is then left unused.
      if (regular_file) return ReadOgrOutlines(name, name, extent, checks, features, ogr);
      return ReadOgrOutlinesInMemory(name, content, extent, checks, features, ogr);
    case InputForm::kText:
      break;
  }
  if (extent) {
    throw InputError(name +
                     ": the text form takes no --extent, --bounds or --grid webmercator: its "
                     "vertices are grid points already");
  }
  if (ogr.to_lon_lat) {
    throw InputError(name +
                     ": --lonlat is for geographic data; the vertices of the text form are grid "
                     "points");
  }
  return ParseTextOutline(name, content, checks);
}

// An input without a Feature is one feature, of id "0".
OutlineSet WithOneFeatureAtLeast(OutlineSet set, const FeatureReading& features) {
  if (features.per_feature && set.features.empty()) {
    // The one feature spans every outline: with three outlines it starts at 0 and counts 3, with
    // none it counts 0.
    set.features.push_back({"0", IdKind::kNumber, 0, set.outlines.size()});
  }
  return set;
}

// Whether OGR reads `path` by its name, without a look at its content.
bool OgrReadsByName(const std::string& path, const OgrReading& ogr) {
  return IsGdalVirtualPath(path) || (ogr.force && path != kStandardInputPath);
}

}  // namespace

OutlineSet ReadOutlines(const InputSource& source, const std::optional<GridExtent>& extent,
                        const ReadChecks& checks, const FeatureReading& features,
                        const OgrReading& ogr) {
  return WithOneFeatureAtLeast(
      ReadAnyForm(source.name, source.content, source.regular_file, extent, checks, features, ogr),
      features);
}

NamedOutlines ReadInputOutlines(const std::string& path, const std::optional<GridExtent>& extent,
                                const ReadChecks& checks, const FeatureReading& features,
                                const OgrReading& ogr, std::size_t window) {
  std::optional<std::string> start;
  if (!OgrReadsByName(path, ogr)) start = RegularFileStart(path, kRecognisedLength);
  // Without a start to judge, even --layer or --where waits for the window below, and the content
  // then reaches OGR from memory unless it is a regular file.
  if (OgrReadsByName(path, ogr) || (start && FormOf(*start, ogr) == InputForm::kOgr)) {
    OutlineSet set = ReadOgrOutlines(path, path, extent, checks, features, ogr);
    return {path, WithOneFeatureAtLeast(std::move(set), features)};
  }
  // Only GeoJSON is read on past the window without holding all of it.
  InputWindow input(path);
  input.ReadUpTo(window);
  ThrowIfInterrupted();
  OutlineSet set;
  // Input that ends within the window is already held whole, so it takes the other branch even
  // when it is GeoJSON.
  if (!input.AtEnd() && FormOf(input.Text(), ogr) == InputForm::kGeoJson) {
    set = ReadGeoJsonOutlines(input, window, extent, checks, features);
  } else {
    input.ReadToEnd();
    set = ReadAnyForm(input.Name(), input.PaddedText(), input.RegularFile(), extent, checks,
                      features, ogr);
  }
  ThrowIfInterrupted();
  return {input.Name(), WithOneFeatureAtLeast(std::move(set), features)};
}

}  // namespace tessary
