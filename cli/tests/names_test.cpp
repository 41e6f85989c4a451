// The name tables of the command line and the help lists made from them.
#include "names.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tessary {
namespace {

// Every name of a table gives its own entry back: a name given twice would
// hide the later entry's value.
template <typename Value, std::size_t kSize>
void ExpectEachNameGivesItsValue(const std::array<NamedValue<Value>, kSize>& table) {
  std::set<std::string_view> seen;
  for (const NamedValue<Value>& entry : table) {
    // A repeated name fails here even when both entries hold the same value, which the lookup
    // below would let pass.
    EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
    EXPECT_EQ(ValueNamed(table, entry.name), entry.value) << entry.name;
  }
  // Neither name may be in any table passed here, so adding a "png" entry to one of them breaks
  // this check.
  EXPECT_EQ(ValueNamed(table, ""), std::nullopt);
  EXPECT_EQ(ValueNamed(table, "png"), std::nullopt);
}

TEST(NameTables, EachNameGivesItsValue) {
  ExpectEachNameGivesItsValue(kModeNames);
  ExpectEachNameGivesItsValue(kFormatNames);
  ExpectEachNameGivesItsValue(kOperationNames);
}

TEST(NameTables, DefaultsComeFirst) {
  EXPECT_EQ(kModeNames[0].value, ContainmentMode::kCentre);
  EXPECT_EQ(kFormatNames[0].value, CoverFormat::kList);
}

TEST(Alternatives, JoinsNamesWithBars) {
  EXPECT_EQ(Alternatives(NamesOf(kOperationNames)), "union|intersection|difference|xor");
  EXPECT_EQ(Alternatives(std::vector<std::string>{}), "");
}

// A newline at the end of the text adds no empty last line, since getline stops there.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HelpList, NamesInOneColumnMeaningsInTheNextWrappedToEightyColumns) {
  const std::pair<std::string_view, std::string_view> entries[] = {
      {"a", "short"},
      {"longer",
       "a meaning long enough that it has to wrap onto a second line and then onto a "
       "third one as well, since it goes on and on well past eighty columns of text"}};
  const std::vector<std::string> lines = LinesOf(HelpList(entries));
  ASSERT_GE(lines.size(), 3u);
  // Meanings start at column 11: two blanks, the six letters of "longer" and a gap of three. The
  // one-letter name therefore needs eight blanks after it.
  EXPECT_EQ(lines[0], "  a" + std::string(8, ' ') + "short");
  EXPECT_EQ(lines[1].substr(0, 11), "  longer   ");
  std::string words;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    EXPECT_LE(lines[k].size(), 80u) << lines[k];
    // The entry's first line has its name before column 11; only the wrapped lines must be blank
    // up to there.
    if (k > 1) {
      EXPECT_EQ(lines[k].find_first_not_of(' '), 11u) << lines[k];
    }
    words += lines[k].substr(11) + " ";
  }
  // Each line gave back one blank, so a word lost, repeated or split by the wrapping shows here,
  // and the last line's blank needs its match.
  EXPECT_EQ(words, std::string(entries[1].second) + " ");
}

}  // namespace
}  // namespace tessary
