#include "geojson_outline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grid_coordinates.h"
#include "input_source.h"
#include "json_scan.h"
#include "quoted_text.h"

namespace tessary {
namespace {

namespace ondemand = simdjson::ondemand;

constexpr std::string_view kJsonWhiteSpace = " \t\r\n";
constexpr char kRecordSeparator = '\x1e';  // starts each record of a text sequence
constexpr unsigned char kFirstPrintable = 0x20;

// A position's x and y as the data writes them.
using DataPoint = std::array<double, 2>;

// Whether `text` is a number as JSON writes one: -?(0|[1-9][0-9]*), then
// optionally a fraction .[0-9]+ and an exponent [eE][+-]?[0-9]+.
bool IsJsonNumber(std::string_view text) {
  std::size_t at = 0;
  const auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - from;
  };
  if (at < text.size() && text[at] == '-') ++at;
  const bool leading_zero = at < text.size() && text[at] == '0';
  const std::size_t integer_digits = digits();
  if (integer_digits == 0 || (leading_zero && integer_digits > 1)) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (digits() == 0) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

// A place in the input: its line and column, counted from 1.
struct TextOrigin {
  uint64_t line = 1;
  uint64_t column = 1;

  // The place just after `text`, which starts here. The newlines are found
  // by memchr, which passes over the long lines of most GeoJSON fastest.
  TextOrigin After(std::string_view text) const {
    const char* const end = text.data() + text.size();
    const char* last_newline = nullptr;
    uint64_t lines = 0;
    for (const char* at = text.data(); at != end; ++at) {
      at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      if (at == nullptr) break;
      last_newline = at;
      ++lines;
    }
    if (last_newline == nullptr) return {line, column + text.size()};
    return {line + lines, static_cast<uint64_t>(end - last_newline)};
  }
};

// What an object in a given place may be.
enum class Expected { kAnyObject, kFeature, kGeometry };

// The points of the ring being read, grid points or positions, and the
// first of them that lies outside the grid.
template <typename RingPoint>
struct RingPoints {
  std::vector<RingPoint> points;
  uint64_t outside = 0;
  RingPoint first_outside{};
  const char* first_outside_at = nullptr;  // where it is written

  void Clear() {
    points.clear();
    outside = 0;
  }

  void Add(const RingPoint& point, bool is_outside, const char* at) {
    if (is_outside && outside++ == 0) {
      first_outside = point;
      first_outside_at = at;
    }
    points.push_back(point);
  }
};

bool HasNoArea(std::string_view type) {
  return type == "Point" || type == "MultiPoint" || type == "LineString" ||
         type == "MultiLineString";
}

// Where a value starts in the input.
const char* Start(ondemand::value value) { return value.raw_json_token().data(); }

// The places of two faults in the strings of a text, which the parser finds
// without telling where: the first control character left raw in a string,
// and the quote of a string that is never closed. A backslash escapes the
// next character wherever it stands, as for the parser.
struct StringFaults {
  const char* raw_control = nullptr;
  const char* unclosed = nullptr;
};

StringFaults FindStringFaults(std::string_view text) {
  StringFaults faults;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char* at = text.data() + k;
    if (*at == '\\') {
      ++k;
    } else if (*at == '"') {
      faults.unclosed = faults.unclosed == nullptr ? at : nullptr;
    } else if (faults.unclosed != nullptr && faults.raw_control == nullptr &&
               static_cast<unsigned char>(*at) < kFirstPrintable) {
      faults.raw_control = at;
    }
  }
  return faults;
}

class GeoJsonParser {
 public:
  GeoJsonParser(std::string_view source_name, const std::optional<GridExtent>& extent,
                const ReadChecks& checks, const FeatureReading& features)
      : source_name_(source_name),
        checks_(checks),
        features_(features),
        exact_(CoverExtentOf(extent)) {
    if (extent && extent->snap) {
      const double ndiv = static_cast<double>(extent->ndiv);
      columns_ = AxisMapping{extent->x0, ndiv / (extent->x1 - extent->x0), true};
      rows_ = AxisMapping{extent->y0, ndiv / (extent->y1 - extent->y0), true};
    }
  }

  // Reads the whole input `json`.
  OutlineSet Parse(simdjson::padded_string_view json) {
    text_ = json;
    origin_ = {};
    const std::string_view input = json;
    const std::size_t skip = input.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    const std::size_t first =
        std::min(input.find_first_not_of(kJsonWhiteSpace, skip), input.size());
    RefuseOtherRoots(input, json.data() + first);
    ReadDocument(Within(json, skip), json.data() + first, Expected::kAnyObject);
    return TakeOutlines();
  }

  // Reads one element of the "features" of a FeatureCollection read piece
  // by piece: `element` is its text, from its opening brace to its closing
  // one; `text`, which holds it, starts at `origin` in the input.
  void ReadFeatureElement(simdjson::padded_string_view element, std::string_view text,
                          TextOrigin origin) {
    text_ = text;
    origin_ = origin;
    ReadDocument(element, element.data(), Expected::kFeature);
  }

  // Sets the parser up for documents of up to `size` bytes at once.
  void Reserve(std::size_t size) {
    if (parser_.allocate(size) != simdjson::SUCCESS) throw std::bad_alloc();
  }

  OutlineSet TakeOutlines() { return std::move(set_); }

  // Refuses the input at `at` in `text`, which starts at `origin`.
  [[noreturn]] void FailIn(std::string_view text, TextOrigin origin, std::string_view expected,
                           const char* at) {
    text_ = text;
    origin_ = origin;
    Fail(expected, at);
  }

  // JSON at the top that is not one GeoJSON object: an array (of features,
  // say) and a text sequence, refused before it is parsed. `first`: the
  // first byte of `input` that is not white space, or its end.
  void RefuseOtherRoots(std::string_view input, const char* first) const {
    if (first == input.data() + input.size()) return;
    if (*first == '[') {
      Fail("a GeoJSON object (a geometry, Feature or FeatureCollection), not an array", first);
    }
    if (*first == kRecordSeparator) {
      Fail("one GeoJSON object, not a text sequence of them (records after the byte \\x1e)", first);
    }
  }

 private:
  // `json` less its first `skip` bytes.
  static simdjson::padded_string_view Within(simdjson::padded_string_view json, std::size_t skip) {
    return simdjson::padded_string_view(json.data() + skip, json.size() - skip,
                                        json.capacity() - skip);
  }

  // Reads `json`, one object (one that `expected` takes) and white space
  // around it, first not white space at `first`.
  void ReadDocument(simdjson::padded_string_view json, const char* first, Expected expected) {
    const std::string_view kind =
        expected == Expected::kFeature ? "an object in \"features\"" : "a GeoJSON object";
    Iterate(json, first);
    // That the input is one whole object is checked first in effect, its
    // faults hiding any other: after the reading, which has passed over most
    // of the object by then, and when anything fails, before it, afresh.
    try {
      ondemand::object root = ReadRoot(first, expected, kind);
      CheckIsOneObject(root);
    } catch (const InputError&) {
      Iterate(json, first);
      ondemand::object root;
      Check(document_.get_object().get(root), kind, first);
      CheckIsOneObject(root);
      throw;
    }
  }

  void Iterate(simdjson::padded_string_view json, const char* first) {
    json_ = json;
    iterated_ = false;
    const simdjson::error_code error = parser_.iterate(json).get(document_);
    RefuseStringFaults(error, json);
    Check(error, "a JSON document", first);
    iterated_ = true;
  }

  // Reads the root object, which starts at `first`, as `expected`.
  ondemand::object ReadRoot(const char* first, Expected expected, std::string_view kind) {
    ondemand::object root;
    Check(document_.get_object().get(root), kind, first);
    ReadObject(root, expected, first);
    return root;
  }

  // The errors of the parser's first pass that it tells without a place,
  // refused at the place.
  void RefuseStringFaults(simdjson::error_code error, std::string_view text) const {
    if (error != simdjson::UNCLOSED_STRING && error != simdjson::UNESCAPED_CHARS) return;
    const StringFaults faults = FindStringFaults(text);
    if (error == simdjson::UNCLOSED_STRING && faults.unclosed != nullptr) {
      Fail("a closing quote for the string that starts here", faults.unclosed);
    }
    if (error == simdjson::UNESCAPED_CHARS && faults.raw_control != nullptr) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(*faults.raw_control));
      Fail(std::string("control characters in strings escaped, not the raw byte ") + byte,
           faults.raw_control);
    }
  }

  // Skips over what is left of the root object `root`: the input must be
  // one object with nothing after it but white space.
  void CheckIsOneObject(ondemand::object& root) {
    std::string_view root_text;
    Check(root.raw_json().get(root_text), "a complete JSON object");
    const std::string_view input(json_.data(), json_.size());
    const std::size_t end =
        static_cast<std::size_t>(root_text.data() - json_.data()) + root_text.size();
    const std::size_t trailing = input.find_first_not_of(kJsonWhiteSpace, end);
    if (trailing != std::string_view::npos) {
      const char* another =
          input[trailing] == '{' ? " (an input holds one object, not a sequence)" : "";
      Fail(std::string("the end of the input after the GeoJSON object") + another,
           json_.data() + trailing);
    }
  }

  // `at`: where the object starts, for messages.
  void ReadObject(ondemand::object object, Expected expected, const char* at) {
    std::string_view type;
    Check(object.find_field_unordered("type").get_string().get(type),
          "an object with a \"type\" string", at);
    if (type == "FeatureCollection" && expected == Expected::kAnyObject) {
      ReadMembers(object, "features", Expected::kFeature, at);
    } else if (type == "Feature" && expected != Expected::kGeometry) {
      ReadFeature(object, at);
    } else if (expected == Expected::kFeature) {
      Fail("a Feature in \"features\"", at);
    } else if (type == "GeometryCollection") {
      ReadCollection(object, at);
    } else if (type == "Polygon") {
      ReadPolygon(Member(object, "coordinates", at));
    } else if (type == "MultiPolygon") {
      ForEach(Member(object, "coordinates", at),
              [&](ondemand::value polygon) { ReadPolygon(polygon); });
    } else if (!HasNoArea(type)) {
      const char* kinds = expected == Expected::kGeometry
                              ? "a GeoJSON geometry"
                              : "a GeoJSON geometry, Feature or FeatureCollection";
      Fail(std::string(kinds) + ", not " + QuotedForMessage(type, '"'), at);
    }
  }

  // The reader descends into collections by recursion, so their depth is
  // bounded.
  void ReadCollection(ondemand::object collection, const char* at) {
    if (collection_depth_ == kMaxCollectionDepth) {
      Fail("GeometryCollections nested at most " + std::to_string(kMaxCollectionDepth) + " deep",
           at);
    }
    ++collection_depth_;
    ReadMembers(collection, "geometries", Expected::kGeometry, at);
    --collection_depth_;
  }

  void ReadMembers(ondemand::object object, std::string_view key, Expected expected,
                   const char* at) {
    ForEach(Member(object, key, at), [&](ondemand::value member) {
      const char* member_at = Start(member);
      ondemand::object member_object;
      Check(member.get_object().get(member_object), "an object in \"" + std::string(key) + "\"",
            member_at);
      ReadObject(member_object, expected, member_at);
    });
  }

  // A Feature's outlines, and with per_feature its id. With per_feature the
  // members are read in one pass from the first, the geometry and the id
  // each where it stands: a search for the one would walk over the other.
  void ReadFeature(ondemand::object feature, const char* at) {
    constexpr std::string_view kGeometryMember = "a Feature with a \"geometry\" member";
    if (!features_.per_feature) {
      ondemand::value geometry;
      Check(feature.find_field_unordered("geometry").get(geometry), kGeometryMember, at);
      ReadFeatureGeometry(geometry);
      return;
    }
    const std::size_t first = set_.outlines.size();
    const std::string_view id_key = features_.id_property ? "properties" : "id";
    std::optional<InputFeature> id;
    bool id_read = false;
    bool geometry_read = false;
    ForEachMember(feature, [&](std::string_view name, ondemand::value value) {
      if (name == "geometry" && !geometry_read) {
        geometry_read = true;
        ReadFeatureGeometry(value);
      } else if (name == id_key && !id_read) {
        id_read = true;
        id = IdOfMember(value);
      }
      return true;
    });
    if (!geometry_read) Fail(kGeometryMember, at);
    InputFeature kept =
        id.value_or(features_.id_property
                        ? InputFeature{"", IdKind::kNone}
                        : InputFeature{std::to_string(set_.features.size()), IdKind::kNumber});
    kept.first_outline = first;
    kept.outline_count = set_.outlines.size() - first;
    set_.features.push_back(std::move(kept));
  }

  // The id that the member holding it gives a feature, its outlines not yet
  // counted: the "id" itself, or with id_property the "properties" object,
  // whose member of that name is the id; nothing for none.
  std::optional<InputFeature> IdOfMember(ondemand::value value) {
    if (!features_.id_property) return IdOf(value, "id");
    bool is_null = false;
    const char* properties_at = Start(value);
    Check(value.is_null().get(is_null), "a \"properties\" object or null", properties_at);
    if (is_null) return std::nullopt;
    ondemand::object members;
    Check(value.get_object().get(members), "a \"properties\" object or null", properties_at);
    return IdOf(FirstMember(members, *features_.id_property), *features_.id_property);
  }

  // Calls visit(name, value) for the members of `object` from its start,
  // field by field, until it returns false: the parser checks each field it
  // passes, which a search that wraps around to the start
  // (find_field_unordered) leaves to the first pass, one that may not have
  // reached that far.
  template <typename Visit>
  void ForEachMember(ondemand::object& object, Visit visit) {
    bool has_fields = false;
    Check(object.reset().get(has_fields), "an object");
    for (auto member : object) {
      ondemand::field field;
      Check(std::move(member).get(field), "an object member");
      std::string_view name;
      Check(field.unescaped_key().get(name), "a member name");
      if (!visit(name, field.value())) return;
    }
  }

  // The value of the first member `key` of `object`.
  std::optional<ondemand::value> FirstMember(ondemand::object& object, std::string_view key) {
    std::optional<ondemand::value> found;
    ForEachMember(object, [&](std::string_view name, ondemand::value value) {
      if (name == key) found = value;
      return !found;
    });
    return found;
  }

  // A member's value as an id: a string's text or a number as written;
  // nothing when it is missing or null. The parser takes any atom that
  // starts like a number for one, so the number's text is checked here.
  std::optional<InputFeature> IdOf(std::optional<ondemand::value> member, std::string_view key) {
    if (!member) return std::nullopt;
    ondemand::value value = *member;
    const char* value_at = Start(value);
    const std::string expected =
        "a string or number as the feature id \"" + std::string(key) + "\"";
    ondemand::json_type type = ondemand::json_type::null;
    Check(value.type().get(type), expected, value_at);
    if (type == ondemand::json_type::null) return std::nullopt;
    if (type == ondemand::json_type::number) {
      std::string_view written = value.raw_json_token();
      written = written.substr(0, written.find_last_not_of(kJsonWhiteSpace) + 1);
      if (!IsJsonNumber(written)) Fail(expected, value_at);
      return InputFeature{std::string(written), IdKind::kNumber};
    }
    if (type != ondemand::json_type::string) Fail(expected, value_at);
    std::string_view text;
    Check(value.get_string().get(text), expected, value_at);
    return InputFeature{std::string(text), IdKind::kText};
  }

  void ReadFeatureGeometry(ondemand::value geometry) {
    const char* geometry_at = Start(geometry);
    bool is_null = false;
    Check(geometry.is_null().get(is_null), "a geometry object or null", geometry_at);
    if (is_null) return;
    ondemand::object geometry_object;
    Check(geometry.get_object().get(geometry_object), "a geometry object or null", geometry_at);
    ReadObject(geometry_object, Expected::kGeometry, geometry_at);
  }

  // One polygon: its rings, the first the outer one, as one outline.
  void ReadPolygon(ondemand::value rings) {
    Outline& outline = set_.outlines.emplace_back();
    ForEach(rings, [&](ondemand::value ring) { ReadRing(ring, outline); });
  }

  // Reads a ring, repairs it (see the header) and adds it to `outline`,
  // unless it is left out.
  void ReadRing(ondemand::value positions, Outline& outline) {
    vertices_.Clear();
    positions_.Clear();
    std::size_t count = 0;
    DataPoint first{}, last{};
    ForEach(positions, [&](ondemand::value position) {
      last = ReadPosition(position);
      if (count++ == 0) first = last;
    });
    const RingRepair repair =
        RepairRing(count, count > 1 && first == last, checks_.strict, set_.repairs);
    if (repair.refusal) Fail(*repair.refusal, Start(positions));
    if (!repair.keep) return;
    if (exact_) {
      KeepRing(positions_, outline);
    } else {
      KeepRing(vertices_, outline);
    }
  }

  // Adds a ring read whole to `outline`: its points outside the grid
  // counted, or with --strict the first of them refused.
  template <typename RingPoint>
  void KeepRing(RingPoints<RingPoint>& ring, Outline& outline) {
    // GeoJSON repeats the first position at the end; the outline closes itself.
    if (ring.points.front() == ring.points.back()) {
      if (IsOutside(ring.points.back())) --ring.outside;  // the first, again
      ring.points.pop_back();
    }
    if (ring.outside > 0) {
      if (checks_.strict) Refuse(Refusal(ring.first_outside), ring.first_outside_at);
      set_.repairs.outside_vertices += ring.outside;
    }
    set_.AddRing(outline, ring.points);
  }

  // Reads a position onto the end of the ring: as it is with an exact
  // extent, else as its grid point. Returns its x and y as written.
  // The places of the position and its numbers are looked up only for a
  // message or an outside vertex, as this runs for every position.
  DataPoint ReadPosition(ondemand::value position) {
    DataPoint written{};
    DataPoint grid{};
    std::size_t count = 0;
    ForEach(position, [&](ondemand::value number) {
      double value = 0;
      Check(number.get_double().get(value), "a number in a position", number);
      if (count < 2) {
        written[count] = value;
        if (!exact_) grid[count] = FitOnGrid(value, count == 0 ? columns_ : rows_, number);
      }
      ++count;
    });
    if (count < 2) Fail("a position of at least two numbers [x, y]", Start(position));
    if (exact_) {
      const Position kept{written[0], written[1]};
      AddPoint(positions_, kept, position);
    } else {
      const Vertex vertex{static_cast<int64_t>(grid[1]), static_cast<int64_t>(grid[0])};
      AddPoint(vertices_, vertex, position);
    }
    return written;
  }

  template <typename RingPoint>
  void AddPoint(RingPoints<RingPoint>& ring, const RingPoint& point, ondemand::value position) {
    const bool outside = IsOutside(point);
    ring.Add(point, outside, outside ? Start(position) : nullptr);
  }

  bool IsOutside(const Vertex& v) const { return OutsideTheGrid(v, checks_.ndiv); }
  bool IsOutside(const Position& p) const { return OutsideTheGrid(p, *exact_); }
  std::string Refusal(const Vertex& v) const { return OutsideTheGridRefusal(v, checks_.ndiv); }
  std::string Refusal(const Position& p) const { return OutsideTheGridRefusal(p, *exact_); }

  // The grid coordinate of a data coordinate.
  double FitOnGrid(double value, const AxisMapping& axis, ondemand::value number) {
    double grid = 0;
    const GridFit fit = FitCoordinate(value, axis, grid);
    if (fit != GridFit::kFits) Fail(GridFitRefusal(fit, value), Start(number));
    return grid;
  }

  // Calls visit with every element of the array `array`.
  template <typename Visit>
  void ForEach(ondemand::value array, Visit visit) {
    ondemand::array elements;
    Check(array.get_array().get(elements), "an array", array);
    for (auto element : elements) {
      ondemand::value value;
      Check(element.get(value), "an array element");
      visit(value);
    }
  }

  // The member `key` of the object that starts at `at`.
  ondemand::value Member(ondemand::object object, std::string_view key, const char* at) {
    ondemand::value member;
    Check(object.find_field_unordered(key).get(member), "a member \"" + std::string(key) + "\"",
          at);
    return member;
  }

  // `at`: where the problem lies; nothing for where the parser stands.
  // `expected` is a view so that a literal costs nothing on the way through
  // (this runs for every number of the input).
  void Check(simdjson::error_code error, std::string_view expected, const char* at = nullptr) {
    if (error != simdjson::SUCCESS) [[unlikely]] {
      RefuseError(error, expected, at);
    }
  }

  // As above, the place being where `value` starts, found only on failure.
  void Check(simdjson::error_code error, std::string_view expected, ondemand::value value) {
    if (error != simdjson::SUCCESS) [[unlikely]] {
      RefuseError(error, expected, Start(value));
    }
  }

  [[noreturn]] void RefuseError(simdjson::error_code error, std::string_view expected,
                                const char* at) {
    if (error == simdjson::INCORRECT_TYPE || error == simdjson::NO_SUCH_FIELD) Fail(expected, at);
    // A syntax error: the parser's own position tells more than the value's.
    // Before the document is set up (input that is not UTF-8, say) only the
    // given place is known.
    if (error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) {
      at = json_.data() + json_.size();
    } else if (iterated_ && document_.current_location().get(at) != simdjson::SUCCESS) {
      at = nullptr;
    }
    Fail(std::string(expected) + " (" + simdjson::error_message(error) + ")", at);
  }

  [[noreturn]] void Fail(std::string_view expected, const char* at) const {
    Refuse("invalid GeoJSON: expected " + std::string(expected), at);
  }

  [[noreturn]] void Refuse(const std::string& message, const char* at) const {
    throw InputError(std::string(source_name_) + ":" + LineAndColumn(at) + ": " + message);
  }

  // LINE:COLUMN of `at` (the end of the input when nothing), counted from 1.
  std::string LineAndColumn(const char* at) const {
    std::size_t offset = text_.size();
    if (at != nullptr && at >= text_.data()) {
      offset = std::min(static_cast<std::size_t>(at - text_.data()), text_.size());
    }
    const TextOrigin place = origin_.After(text_.substr(0, offset));
    return std::to_string(place.line) + ":" + std::to_string(place.column);
  }

  std::string_view source_name_;
  // The document being read; the text that places are told in (the whole
  // input, or the part of it kept), and where that starts in the input.
  simdjson::padded_string_view json_;
  std::string_view text_;
  TextOrigin origin_;
  ondemand::parser parser_;  // one for all the documents read, its buffers reused
  const ReadChecks& checks_;
  const FeatureReading& features_;
  // The extent, when positions are kept as they are; else the mapping of
  // each axis onto grid points.
  std::optional<Extent> exact_;
  AxisMapping columns_;
  AxisMapping rows_;
  ondemand::document document_;
  bool iterated_ = false;     // document_ stands on the input
  int collection_depth_ = 0;  // GeometryCollections open around the reader
  OutlineSet set_;
  RingPoints<Vertex> vertices_;  // the ring being read, of one kind or the other
  RingPoints<Position> positions_;
};

// A FeatureCollection read piece by piece from `input`: the members of its
// root object scanned (their values skipped, "type" kept), and each element
// of its "features" handed to the parser on its own, the text before it
// dropped once it is read. Holds about `window` bytes of the input at once,
// more only while one feature is longer.
class FeatureCollectionStream {
 public:
  FeatureCollectionStream(InputWindow& input, GeoJsonParser& parser, std::size_t window)
      : input_(input), parser_(parser), window_(std::max<std::size_t>(window, 1)) {}

  // Scans the input from its start up to the first feature: whether it is an
  // object that has "features", a "type" before them other than
  // "FeatureCollection" ending the scan. Nothing is dropped until then: an
  // input that is not is read whole instead.
  bool Begin() {
    if (Text().starts_with(kUtf8ByteOrderMark)) at_ = kUtf8ByteOrderMark.size();
    SkipWhiteSpace();
    parser_.RefuseOtherRoots(Text(), Text().data() + at_);
    if (!Take('{')) return false;
    const bool read = ScanToFeatures();
    keep_all_ = !read;
    return read;
  }

 private:
  bool ScanToFeatures() {
    for (bool first = true;; first = false) {
      if (!first && !Take(',')) return false;
      SkipWhiteSpace();
      std::string_view key;
      if (Peek() != '"' || !SkipValue(key)) return false;
      const std::string name(key);
      SkipWhiteSpace();
      if (!Take(':')) return false;
      SkipWhiteSpace();
      if (name == "\"features\"" && Peek() == '[') break;
      std::string_view value;
      if (!SkipValue(value)) return false;
      if (name == "\"type\"" && !type_) {
        type_ = std::string(value);
        if (*type_ != kFeatureCollection) return false;
      }
      SkipWhiteSpace();
    }
    ++at_;
    return true;
  }

 public:
  // Reads the features, up to the end of their array.
  void ReadFeatures() {
    SkipWhiteSpace();
    if (Take(']')) return;
    for (;;) {
      if (Peek() != '{') Fail("an object in \"features\"");
      const std::size_t end = ElementEnd().value_or(Text().size());
      const simdjson::padded_string_view text = input_.PaddedText();
      const simdjson::padded_string_view element(text.data() + at_, end - at_,
                                                 text.capacity() - at_);
      parser_.ReadFeatureElement(element, Text(), origin_);
      at_ = end;
      SkipWhiteSpace();
      if (Take(']')) return;
      if (!Take(',')) Fail("',' or ']' after a feature in \"features\"");
      SkipWhiteSpace();
    }
  }

  // Scans the members after the features, the end of the root object and
  // of the input.
  void End() {
    SkipWhiteSpace();
    while (Take(',')) {
      SkipWhiteSpace();
      std::string_view key;
      if (Peek() != '"' || !SkipValue(key)) Fail("a member name");
      const std::string name(key);
      SkipWhiteSpace();
      if (!Take(':')) Fail("':' after a member name");
      SkipWhiteSpace();
      std::string_view value;
      if (!SkipValue(value)) Fail("a member value");
      if (name == "\"type\"" && !type_) type_ = std::string(value);
      SkipWhiteSpace();
    }
    if (!Take('}')) Fail("',' or '}' after a member of the GeoJSON object");
    SkipWhiteSpace();
    if (Peek() != '\0' || !AtEnd()) {
      Fail(std::string("the end of the input after the GeoJSON object") +
           (Peek() == '{' ? " (an input holds one object, not a sequence)" : ""));
    }
    if (type_ != kFeatureCollection)
      Fail("\"type\": \"FeatureCollection\" in an object of \"features\"");
  }

 private:
  static constexpr std::string_view kFeatureCollection = "\"FeatureCollection\"";

  std::string_view Text() const { return input_.Text(); }
  bool AtEnd() const { return at_ == Text().size() && input_.AtEnd(); }

  // The byte at the cursor, reading on when it is not yet there; '\0' at the
  // end of the input.
  char Peek() {
    if (at_ == Text().size()) ReadOn();
    return at_ < Text().size() ? Text()[at_] : '\0';
  }

  // Drops what is read and reads on: the window full again, or, while a
  // value longer than it is scanned, half a window more.
  void ReadOn() {
    DropRead();
    input_.ReadUpTo(std::max(window_, Text().size() + std::max<std::size_t>(window_ / 2, 1)));
  }

  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }

  void SkipWhiteSpace() {
    while (kJsonWhiteSpace.find(Peek()) != std::string_view::npos) ++at_;
  }

  // Moves the cursor past the value that starts there; `value`: its text.
  // False when the input ends first. An array or an object is scanned to
  // its closing bracket, a string to its closing quote, anything else to
  // the next comma, bracket or white space: the parser never sees these
  // values, so only their extent matters.
  bool SkipValue(std::string_view& value) {
    kept_ = at_;
    const char first = Peek();
    if (first == '{' || first == '[') {
      const std::optional<std::size_t> end = ElementEnd();
      if (!end) return false;
      at_ = *end;
    } else if (first == '"') {
      for (++at_; Peek() != '"'; ++at_) {
        if (Peek() == '\0' && AtEnd()) return false;
        if (Peek() == '\\') {
          // The escaped byte, looked at through Peek so that an escape cut
          // by the window's end is read on, not stepped over.
          ++at_;
          if (Peek() == '\0' && AtEnd()) return false;
        }
      }
      ++at_;
    } else {
      while (Peek() != '\0' &&
             std::string_view(",]} \t\r\n").find(Peek()) == std::string_view::npos)
        ++at_;
    }
    const std::size_t start = std::exchange(kept_, kNothingKept);
    value = Text().substr(start, at_ - start);
    return at_ > start;
  }

  // The end of the array or object at the cursor, just past its closing
  // bracket; nothing when the input ends first. Reads on as far as it must;
  // the text before the cursor may be dropped on the way.
  std::optional<std::size_t> ElementEnd() {
    JsonValueScan scan;
    std::size_t scanned = at_;
    for (;;) {
      if (const std::optional<std::size_t> length = scan.Continue(Text().substr(scanned))) {
        return scanned + *length;
      }
      scanned = Text().size();
      if (input_.AtEnd()) return std::nullopt;
      const std::size_t start = at_;
      ReadOn();
      scanned -= start - at_;
    }
  }

  // Drops the text before the cursor, or before the value being skipped,
  // unless all of it is kept.
  void DropRead() {
    if (keep_all_) return;
    const std::size_t dropped = std::min(at_, kept_);
    origin_ = origin_.After(Text().substr(0, dropped));
    input_.Drop(dropped);
    at_ -= dropped;
    if (kept_ != kNothingKept) kept_ -= dropped;
  }

  [[noreturn]] void Fail(const std::string& expected) {
    Peek();
    parser_.FailIn(Text(), origin_, expected, Text().data() + std::min(at_, Text().size()));
  }

  InputWindow& input_;
  GeoJsonParser& parser_;
  const std::size_t window_;
  std::size_t at_ = 0;  // the cursor, in Text()
  static constexpr std::size_t kNothingKept = std::numeric_limits<std::size_t>::max();
  std::size_t kept_ = kNothingKept;  // the start of the value being skipped
  TextOrigin origin_;                // where Text() starts in the input
  std::optional<std::string> type_;  // the root's "type" as written, once read
  bool keep_all_ = true;             // until the features start: the input may be read whole
};

}  // namespace

std::optional<Extent> CoverExtentOf(const std::optional<GridExtent>& extent) {
  if (!extent || extent->snap) return std::nullopt;
  return Extent{extent->x0, extent->y0, extent->x1, extent->y1};
}

OutlineSet ParseGeoJsonOutlines(std::string_view source_name, simdjson::padded_string_view json,
                                const std::optional<GridExtent>& extent, const ReadChecks& checks,
                                const FeatureReading& features) {
  return GeoJsonParser(source_name, extent, checks, features).Parse(json);
}

OutlineSet ReadGeoJsonOutlines(InputWindow& input, std::size_t window,
                               const std::optional<GridExtent>& extent, const ReadChecks& checks,
                               const FeatureReading& features) {
  input.ReadUpTo(window);
  GeoJsonParser parser(input.Name(), extent, checks, features);
  if (!input.AtEnd()) {
    FeatureCollectionStream stream(input, parser, window);
    if (stream.Begin()) {
      parser.Reserve(window);
      stream.ReadFeatures();
      stream.End();
      return parser.TakeOutlines();
    }
    input.ReadToEnd();
  }
  return parser.Parse(input.PaddedText());
}

}  // namespace tessary
