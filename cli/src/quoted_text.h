// Text from the input as the readers' one-line messages show it.
#ifndef TESSARY_CLI_QUOTED_TEXT_H_
#define TESSARY_CLI_QUOTED_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// At most this many bytes of a text from the input are shown in a message.
inline constexpr std::size_t kQuotedTextLimit = 40;

// `text` between two `quote` characters, safe to print on a terminal: every
// byte that is not printable ASCII or part of a printable UTF-8 character
// (control characters, C1 controls, bytes of no valid UTF-8 sequence), and
// the quote character itself, is written as \xNN and a backslash as \\, so
// the message stays on one line, sends no terminal escapes and shows where
// the text ends. A text longer than kQuotedTextLimit bytes is
// cut short before the character that would pass it and "..." follows the
// closing quote.
std::string QuotedForMessage(std::string_view text, char quote);

}  // namespace tessary

#endif  // TESSARY_CLI_QUOTED_TEXT_H_
