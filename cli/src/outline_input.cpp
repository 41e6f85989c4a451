#include "outline_input.h"

#include <string_view>

#include "text_outline.h"

namespace tessary {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";
// No line of the text form starts with these.
constexpr std::string_view kJsonStarts = "{[\x1e";

bool LooksLikeJson(std::string_view content) {
  if (content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
  const std::size_t first = content.find_first_not_of(kWhiteSpace);
  return first != std::string_view::npos &&
         kJsonStarts.find(content[first]) != std::string_view::npos;
}

OutlineSet ReadAnyForm(const InputSource& source, const std::optional<GridExtent>& extent,
                       const ReadChecks& checks, const FeatureReading& features) {
  const std::string_view content(source.content.data(), source.content.size());
  if (LooksLikeJson(content)) {
    return ParseGeoJsonOutlines(source.name, source.content, extent, checks, features);
  }
  if (extent) {
    throw InputError(source.name +
                     ": --extent is for GeoJSON input; the vertices of the text form are grid "
                     "points already");
  }
  return ParseTextOutline(source.name, content, checks);
}

}  // namespace

OutlineSet ReadOutlines(const InputSource& source, const std::optional<GridExtent>& extent,
                        const ReadChecks& checks, const FeatureReading& features) {
  OutlineSet set = ReadAnyForm(source, extent, checks, features);
  if (features.per_feature && set.features.empty()) {
    set.features.push_back({"0", IdKind::kNumber, 0, set.outlines.size()});
  }
  return set;
}

}  // namespace tessary
