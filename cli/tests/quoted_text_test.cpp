/*
 * Checks how QuotedForMessage turns bytes into a quoted string for a message: control characters
 * and malformed UTF-8 become \xNN escapes, other well-formed UTF-8 stays as it is, and long text
 * is cut at kQuotedTextLimit. One parameterized test runs over a table of cases, whose names also
 * name the tests. Expected strings include the surrounding quotes.
 */
#include "quoted_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessary {
namespace {

struct QuotedCase {
  const char* name;
  // A std::string rather than a pointer, so that a case can hold a NUL byte.
  std::string text;
  std::string shown;
};

// gtest finds this by argument-dependent lookup and prints the name instead of the struct's
// contents.
void PrintTo(const QuotedCase& c, std::ostream* os) { *os << c.name; }

class QuotedForMessageShows : public testing::TestWithParam<QuotedCase> {};

TEST_P(QuotedForMessageShows, SafeBoundedText) {
  EXPECT_EQ(QuotedForMessage(GetParam().text, '\''), GetParam().shown);
}

std::string Repeated(const std::string& part, std::size_t times) {
  std::string text;
  for (std::size_t k = 0; k < times; ++k) text += part;
  return text;
}

const std::string kLimit(kQuotedTextLimit, 'x');

// The limit counts input bytes, not output: of kQuotedTextLimit + 1 bytes \x01, all but the last
// appear as escapes, and the dots follow the closing quote. A two-byte character straddling the
// limit is dropped whole. Literals are split before 31m because a hex escape would swallow the
// digits after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedForMessageShows,
    testing::Values(QuotedCase{"Plain", "a b~", "'a b~'"}, QuotedCase{"Empty", "", "''"},
                    QuotedCase{"TerminalEscape", "\x1b[2J\x1b]0;t\x07", "'\\x1b[2J\\x1b]0;t\\x07'"},
                    QuotedCase{"LineBreaksTabAndDelete", "a\nb\r\t\x7f",
                               "'a\\x0ab\\x0d\\x09\\x7f'"},
                    QuotedCase{"NulByte", std::string("a\0b", 3), "'a\\x00b'"},
                    QuotedCase{"BackslashAndQuote", "a\\x41'", "'a\\\\x41\\x27'"},
                    QuotedCase{"Utf8Kept", "\xc3\x8ele \xe2\x82\xac \xf0\x9f\x97\xba",
                               "'\xc3\x8ele \xe2\x82\xac \xf0\x9f\x97\xba'"},
                    QuotedCase{"C1ControlInUtf8",
                               "a\xc2\x9b"
                               "31m",
                               "'a\\xc2\\x9b31m'"},
                    QuotedCase{"LoneC1Byte",
                               "a\x9b"
                               "31m",
                               "'a\\x9b31m'"},
                    QuotedCase{"Overlong", "\xc0\xaf\xe0\x80\xaf", "'\\xc0\\xaf\\xe0\\x80\\xaf'"},
                    QuotedCase{"Surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
                    QuotedCase{"BeyondUnicode", "\xf4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"},
                    QuotedCase{"SequenceCutShort", "ab\xe2\x82", "'ab\\xe2\\x82'"},
                    QuotedCase{"AtTheLimit", kLimit, "'" + kLimit + "'"},
                    QuotedCase{"PastTheLimit", kLimit + "yz", "'" + kLimit + "'..."},
                    QuotedCase{"CutBeforeACharacter", kLimit.substr(1) + "\xc3\xa9",
                               "'" + kLimit.substr(1) + "'..."},
                    QuotedCase{"EscapedBytesCountOnce", std::string(kQuotedTextLimit + 1, '\x01'),
                               "'" + Repeated("\\x01", kQuotedTextLimit) + "'..."}),
    [](const testing::TestParamInfo<QuotedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessary
