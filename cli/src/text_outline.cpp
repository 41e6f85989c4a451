/*
 * Turns text into an OutlineSet with a single outline by cutting it into lines and trying a
 * one-pass read of each. A line which that pass cannot take goes to a slower reader that works
 * word by word and alone reports faults of syntax. Both end in the same step, which checks a
 * vertex against the grid and appends it to the current ring; a blank line or the end of the text
 * closes that ring. A parser serves one Parse call, as the result is moved out at its end.
 */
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

// Coordinates are parsed into 64 bits, so the 32-bit limit needs its own check: 2147483648 parses
// without error and is refused here.
bool FitsCoordinate(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// Must accept the same characters as kBlanks, or the two line readers would split a line
// differently. Tab to carriage return is one run of codes with the newline inside it, hence the
// exception.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n'); }

// Reads an integer coordinate of the 32-bit range at `at`, a '+' before it
// allowed; the end of it, or nothing when there is none.
const char* ReadCoordinate(const char* at, const char* end, int64_t& value) {
  if (end - at > 1 && *at == '+') ++at;
  const auto [stop, error] = std::from_chars(at, end, value);
  // The returned end may lie inside a word, as in "12x", so the caller has to look at what follows
  // it.
  return error == std::errc() && FitsCoordinate(value) ? stop : nullptr;
}

const char* SkipBlanks(const char* at, const char* end) {
  while (at != end && IsBlank(*at)) ++at;
  return at;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Without this return, substr would be called with npos and throw on an all-blank text.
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
  // A word that reaches the end of the text gives npos, which min turns into the size so that
  // remove_prefix stays in range.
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
      // The last line may have no newline: for "0 0" the end is 3, and removing 4 characters would
      // pass the end of the text.
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    // The last ring needs no blank line after it.
    EndRing();
    return std::move(set_);
  }

 private:
  // The lines of most texts are vertices written plainly ("i j", blanks
  // around, a comment after): they are read in one pass over the line.
  // Anything else, faults among it, is read word by word below.
  void ReadLine(uint64_t line_number, std::string_view line) {
    const char* const end = line.data() + line.size();
    const char* at = SkipBlanks(line.data(), end);
    if (at == end) {
      EndRing();
      return;
    }
    if (*at == kCommentStart) return;
    Vertex vertex{};
    at = ReadCoordinate(at, end, vertex.i);
    // The first number has to end at a blank; "1x 2" and a lone "1" go to the word reader for
    // their message.
    if (at != nullptr && at != end && IsBlank(*at)) {
      at = ReadCoordinate(SkipBlanks(at, end), end, vertex.j);
      if (at != nullptr) at = SkipBlanks(at, end);
      if (at == end || (at != nullptr && *at == kCommentStart)) {
        AddVertex(line_number, vertex);
        return;
      }
    }
    ReadLineByWords(line_number, line);
  }

  void ReadLineByWords(uint64_t line_number, std::string_view line) {
    if (Trim(line).empty()) {
      EndRing();
      return;
    }
    // Without a comment, find gives npos and substr keeps the whole line.
    const std::string_view content = Trim(line.substr(0, line.find(kCommentStart)));
    if (content.empty()) return;
    std::string_view rest = content;
    const std::string_view i = NextWord(rest);
    const std::string_view j = NextWord(rest);
    if (j.empty() || !Trim(rest).empty()) Fail(line_number, "expected a vertex 'i j'", content);
    // Braced initializers are evaluated left to right, so when both words are bad the row is the
    // one reported.
    AddVertex(line_number, Vertex{Coordinate(line_number, i), Coordinate(line_number, j)});
  }

  void AddVertex(uint64_t line_number, const Vertex& vertex) {
    if (OutsideTheGrid(vertex, checks_.ndiv)) {
      if (checks_.strict) Fail(line_number, OutsideTheGridRefusal(vertex, checks_.ndiv));
      ++set_.repairs.outside_vertices;
    }
    ring_.push_back(vertex);
  }

  // Stricter than ReadCoordinate: the whole word must be the number, and the two kinds of fault
  // get their own messages. 3000000000 is out of range, 12x is not an integer.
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

  void EndRing() {
    // Several blank lines in a row, or blank lines at the start, add no empty rings.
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
  // Held by reference, so the checks must outlive the parser; ParseTextOutline uses it within a
  // single expression.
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
