#include "text_outline.h"

#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "input_source.h"
#include "quoted_text.h"

namespace tessary {
namespace {

constexpr char kCommentStart = '#';
constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Splits off the first blank-separated word of `text`.
std::string_view NextWord(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  const std::size_t end = std::min(text.find_first_of(kBlanks, start), text.size());
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

class TextOutlineParser {
 public:
  TextOutlineParser(std::string_view source_name, const ReadChecks& checks)
      : source_name_(source_name), checks_(checks) {}

  OutlineSet Parse(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    set_.outlines.resize(1);
    uint64_t line_number = 0;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      ReadLine(++line_number, text.substr(0, end));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    EndRing();
    return std::move(set_);
  }

 private:
  void ReadLine(uint64_t line_number, std::string_view line) {
    if (Trim(line).empty()) {
      EndRing();
      return;
    }
    const std::string_view content = Trim(line.substr(0, line.find(kCommentStart)));
    if (content.empty()) return;
    std::string_view rest = content;
    const std::string_view i = NextWord(rest);
    const std::string_view j = NextWord(rest);
    if (j.empty() || !Trim(rest).empty()) Fail(line_number, "expected a vertex 'i j'", content);
    const Vertex vertex{Coordinate(line_number, i), Coordinate(line_number, j)};
    if (OutsideTheGrid(vertex, checks_.ndiv)) {
      if (checks_.strict) Fail(line_number, OutsideTheGridRefusal(vertex, checks_.ndiv));
      ++set_.repairs.outside_vertices;
    }
    ring_.push_back(vertex);
  }

  int64_t Coordinate(uint64_t line_number, std::string_view word) {
    // from_chars takes no leading '+'; a sign of either kind is allowed.
    std::string_view digits = word;
    if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool whole_word = end == digits.data() + digits.size();
    if (error == std::errc::result_out_of_range ||
        (error == std::errc() && whole_word && !FitsCoordinate(value))) {
      Fail(line_number, "a coordinate must lie in the 32-bit range", word);
    }
    if (error != std::errc() || !whole_word) {
      Fail(line_number, "expected an integer coordinate", word);
    }
    return value;
  }

  static bool FitsCoordinate(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
  }

  void EndRing() {
    if (ring_.empty()) return;
    set_.AddRing(set_.outlines.front(), ring_);
    ring_.clear();
  }

  [[noreturn]] void Fail(uint64_t line_number, std::string_view expected,
                         std::string_view found) const {
    Fail(line_number, std::string(expected) + ", found " + QuotedForMessage(found, '\''));
  }

  [[noreturn]] void Fail(uint64_t line_number, const std::string& message) const {
    throw InputError(std::string(source_name_) + ":" + std::to_string(line_number) + ": " +
                     message);
  }

  std::string_view source_name_;
  const ReadChecks& checks_;
  OutlineSet set_;
  std::vector<Vertex> ring_;
};

}  // namespace

OutlineSet ParseTextOutline(std::string_view source_name, std::string_view text,
                            const ReadChecks& checks) {
  return TextOutlineParser(source_name, checks).Parse(text);
}

}  // namespace tessary
