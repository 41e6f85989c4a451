/*
 * Fills lines greedily to build help and usage text. Wrapped and ChoiceLine keep finished lines in
 * `out` and the open one in `line`, which is flushed last, so even empty input yields one line;
 * HelpList calls Wrapped per entry.
 */
#include "names.h"

#include <algorithm>
#include <sstream>

namespace tessary {
namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kNameIndent = 2;
constexpr std::size_t kNameGap = 3;  // at least, between a name and its meaning

// `text` wrapped to lines of at most kHelpWidth columns, the first starting
// after `first_line`, every later one after `indent` blanks.
std::string Wrapped(std::string_view text, std::string first_line, std::size_t indent) {
  std::string out;
  std::string line = std::move(first_line);
  std::istringstream words{std::string(text)};
  bool line_has_words = false;
  for (std::string word; words >> word;) {
    // The 1 counts the joining blank: after 74 columns a 5-letter word fits, a 6-letter one wraps.
    // An overlong word stays whole on its own line.
    if (line_has_words && line.size() + 1 + word.size() > kHelpWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
      line_has_words = false;
    }
    if (line_has_words) line += ' ';
    line += word;
    line_has_words = true;
  }
  return out + line + "\n";
}

}  // namespace

std::string ChoiceLine(std::string lead, std::span<const std::string> names, std::size_t indent) {
  std::string out;
  std::string line = std::move(lead);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string piece = names[k] + (k + 1 < names.size() ? "|" : "");
    // The piece includes its "|", so breaks follow the bar; the first name always stays beside the
    // lead.
    if (k > 0 && line.size() + piece.size() > kHelpWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
    }
    line += piece;
  }
  return out + line + "\n";
}

std::string HelpList(std::span<const std::pair<std::string_view, std::string_view>> entries) {
  std::size_t widest = 0;
  for (const auto& [name, meaning] : entries) widest = std::max(widest, name.size());
  // If the longest name has 7 characters, meanings start after 2 + 7 + 3 = 12.
  const std::size_t column = kNameIndent + widest + kNameGap;
  std::string out;
  for (const auto& [name, meaning] : entries) {
    std::string start = std::string(kNameIndent, ' ') + std::string(name);
    // Only ever pads, since `column` exceeds every indented name.
    start.resize(column, ' ');
    out += Wrapped(meaning, std::move(start), column);
  }
  return out;
}

}  // namespace tessary
