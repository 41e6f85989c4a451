/*
 * Checks the quadtree cell code that packs a row and a column into base-4 digits, two bits to a
 * digit, with the first digit in the highest bits. The tests follow a code from its construction
 * out of cells or text, through printing and reading, to the order and the family relations
 * between codes. Most of them go through the helpers Text and Code, so results are compared as
 * digit strings, for which ordinary string operations serve as the model. Fixed tables cover the
 * edge cases, and seeded random codes cover lengths from 0 to 32 digits.
 */
#include "tessary/qc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "scan_model.h"

namespace tessary {
namespace {

// Goes through operator<<, so each comparison made with it tests the printing too.
std::string Text(const QuadCode& qc) {
  std::ostringstream out;
  out << qc;
  return out.str();
}

QuadCode Code(const char* text) { return QuadCode(text); }

TEST(QuadCodePacking, CellsFromRowAndColumn) {
  struct Case {
    int32_t i, j;
    int16_t nq;
    // This is a std::string and not a pointer because one entry takes its text from a temporary,
    // which is gone once the table is built.
    std::string text;
  };
  const Case cases[] = {
      {5, 3, 3, "213"},
      {13, 3, 3, "213"},  // bit 3 of i lies above the level
      {64, 64, 7, "3000000"},
      {127, 0, 7, "2222222"},
      {0, 127, 7, "1111111"},
      {0, 0, 7, "0000000"},
      {-1, 0, 32, std::string(32, '2').c_str()},
      {123, 456, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each digit is twice the row's bit plus the column's bit, highest bit first. Row 5 is 101 and
    // column 3 is 011, which gives 2, 1, 3.
    QuadCode qc(c.i, c.j, c.nq);
    EXPECT_EQ(qc.nquits, c.nq);
    EXPECT_EQ(Text(qc), c.text);
  }
  // The digits 2, 1, 3 are the bits 10 01 11; they fill the byte from the top, and the unused last
  // pair stays 00, which makes 0x9C.
  EXPECT_EQ(QuadCode(5, 3, 3).qca[0], 0x9C);
}

TEST(QuadCodePacking, ToIJInvertsTheConstructor) {
  struct Case {
    int32_t i, j;
    int16_t nq;
  };
  const Case cases[] = {{5, 3, 3}, {-1, 0, 32}, {0, -1, 32}, {0, 0, 0}, {127, 1, 7}};
  for (const Case& c : cases) {
    // The value 99 differs from every expected result, so an output that ToIJ failed to write
    // would show.
    int32_t i = 99, j = 99;
    int16_t nq = 99;
    QuadCode(c.i, c.j, c.nq).ToIJ(i, j, nq);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(j, c.j);
    EXPECT_EQ(nq, c.nq);
  }
}

TEST(QuadCodePacking, RandomCellsMatchTheDigitModelAndRoundTrip) {
  std::mt19937 rng(20261222);
  for (int n = 0; n < 2000; ++n) {
    const int16_t nq = static_cast<int16_t>(rng() % 33);
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. The mask
    // also keeps row and column below 2^nq, since higher bits are dropped by the packing and could
    // not come back.
    const uint32_t mask = nq == 32 ? 0xFFFFFFFFu : (1u << nq) - 1;
    const uint32_t ui = rng() & mask, uj = rng() & mask;
    QuadCode qc(static_cast<int32_t>(ui), static_cast<int32_t>(uj), nq);
    ASSERT_EQ(Text(qc), model::Digits(ui, uj, nq));
    int32_t i, j;
    int16_t back;
    qc.ToIJ(i, j, back);
    ASSERT_EQ(static_cast<uint32_t>(i), ui);
    ASSERT_EQ(static_cast<uint32_t>(j), uj);
    ASSERT_EQ(back, nq);
  }
}

TEST(QuadCodeText, InitPacksDigitsAndKeepsItsCharacterArithmetic) {
  EXPECT_EQ(Code("").nquits, 0);
  const QuadCode qc = Code("0123");
  EXPECT_EQ(qc.nquits, 4);
  // The digits 0, 1, 2, 3 are the bits 00 01 10 11, or 0x1B.
  EXPECT_EQ(qc.qca[0], 0x1B);
  EXPECT_EQ(Text(Code("0004")), "0010");  // 4 spills into the quit before
  const std::string long_text(40, '1');
  // Digits past the 32nd are cut off without an error, unlike in the stream operator, which
  // refuses 33.
  EXPECT_EQ(Text(Code(long_text.c_str())), std::string(32, '1'));
}

TEST(QuadCodeText, NullTextIsTheEmptyText) {
  QuadCode qc = Code("0123");
  // Starts from a code with a filled byte, so the checks below show that Init clears old content
  // and not merely that a fresh code is empty.
  qc.Init(nullptr);
  EXPECT_EQ(qc.nquits, 0);
  EXPECT_EQ(qc.qca[0], 0);  // the first byte is cleared as for ""
  EXPECT_EQ(QuadCode(static_cast<const char*>(nullptr)).Compare(Code("")), 0);
}

TEST(QuadCodeText, ReadsOneWordAndStopsAfterIt) {
  std::istringstream in("  0312 more");
  QuadCode qc;
  in >> qc;
  EXPECT_TRUE(in);
  EXPECT_EQ(Text(qc), "0312");
  // The blank after the word must stay in the stream for whoever reads next.
  EXPECT_EQ(in.peek(), ' ');
  in >> qc;
  EXPECT_TRUE(in.fail());  // "more" is no quadcode
  EXPECT_EQ(qc.nquits, 0);
}

TEST(QuadCodeText, RejectsWordsThatAreNotQuadcodes) {
  const std::string too_long(33, '0');
  const std::string huge(5000, '1');
  // Reading is stricter than Init: the word 0004 fails here, although Init accepts it and carries
  // the 4 over.
  const std::string inputs[] = {"0004 0123", "01a", "-12", too_long, huge, "", "   "};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 40));
    std::istringstream in(input);
    // Begins with a non-empty code, so that the zero length afterwards proves a failed read resets
    // it.
    QuadCode qc("2222");
    in >> qc;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(qc.nquits, 0);
  }
  std::istringstream exact(std::string(32, '3'));
  QuadCode qc;
  exact >> qc;
  // The word runs up to the end of the stream, so only fail() is asked and not whether the stream
  // is still good.
  EXPECT_FALSE(exact.fail());
  EXPECT_EQ(qc.nquits, 32);
}

// A code comes before everything inside it, and otherwise the first differing digit decides,
// whatever the lengths: 01 is before 0100, but 02 is after 0133.
TEST(QuadCodeOrder, CompareFollowsDepthFirstOrder) {
  struct Case {
    const char *a, *b;
    int expected;
  };
  const Case cases[] = {
      {"", "", 0},       {"", "0", -1},         {"0", "", 1},        {"01", "0100", -1},
      {"0100", "01", 1}, {"02", "0133", 1},     {"1", "0333", 1},    {"013", "02", -1},
      {"3", "30", -1},   {"0123", "01230", -1}, {"0123", "0123", 0}, {"01233", "01230", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Code(c.a).Compare(Code(c.b)), c.expected);
    // All six operators must agree with the sign of Compare.
    EXPECT_EQ(Code(c.a) < Code(c.b), c.expected < 0);
    EXPECT_EQ(Code(c.a) <= Code(c.b), c.expected <= 0);
    EXPECT_EQ(Code(c.a) > Code(c.b), c.expected > 0);
    EXPECT_EQ(Code(c.a) >= Code(c.b), c.expected >= 0);
    EXPECT_EQ(Code(c.a) == Code(c.b), c.expected == 0);
    EXPECT_EQ(Code(c.a) != Code(c.b), c.expected != 0);
  }
}

// Siblings have equal length and differ in the last digit only. A code is not its own sibling, and
// the empty code has none. The five-digit pairs put that last digit into the second byte.
TEST(QuadCodeRelations, SiblingTable) {
  struct Case {
    const char *a, *b;
    int expected;
  };
  const Case cases[] = {{"012", "013", 1}, {"3", "0", 1},      {"01230", "01233", 1},
                        {"012", "012", 0}, {"012", "021", 0},  {"012", "0120", 0},
                        {"", "", 0},       {"0123", "1123", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // Sibling takes a pointer, so the second code needs a name and cannot be a temporary.
    const QuadCode b = Code(c.b);
    EXPECT_EQ(Code(c.a).Sibling(&b), c.expected);
  }
  EXPECT_EQ(Code("01").Sibling(nullptr), 0);
}

// Containing means being a prefix, and a code contains itself. The pairs that fail differ in the
// first byte, in the second byte or in length.
TEST(QuadCodeRelations, ContainsTable) {
  struct Case {
    const char *a, *b;
    int expected;
  };
  const Case cases[] = {{"", "0123", 1},      {"01", "0123", 1}, {"01", "01", 1},
                        {"0123", "01230", 1}, {"0123", "01", 0}, {"01", "02", 0},
                        {"0120", "01233", 0}, {"1", "01", 0},    {"01232", "01233", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " in " + c.b);
    EXPECT_EQ(Code(c.a).Contains(Code(c.b)), c.expected);
  }
}

TEST(QuadCodeRelations, MakeParentDropsTheLastQuit) {
  QuadCode qc("0123");
  qc.MakeParent();
  EXPECT_EQ(Text(qc), "012");
  // Dropping the 3 from 0123 also clears its bits: 0x1B becomes 0x18.
  EXPECT_EQ(qc.qca[0], 0x18);
  QuadCode longer("01233");
  longer.MakeParent();
  EXPECT_EQ(Text(longer), "0123");
  EXPECT_EQ(longer.qca[1], 0);  // Compare and Sibling rely on cleared places
  QuadCode one("2");
  one.MakeParent();
  EXPECT_EQ(one.nquits, 0);
  one.MakeParent();  // the empty code has no parent; it stays empty
  EXPECT_EQ(one.nquits, 0);
}

// The relations against string operations on random digit strings, including
// codes that share long prefixes.
TEST(QuadCodeRelations, RandomCodesAgreeWithStringModel) {
  std::mt19937 rng(7);
  // Starts with a random part of the given prefix and adds digits up to a total of 32. Building b
  // from a makes containment and siblings turn up often, which two independent codes would rarely
  // do. The text is never longer than 32, so the modulus 33 - size is at least 1.
  auto random_text = [&](const std::string& prefix) {
    std::string text = prefix.substr(0, rng() % (prefix.size() + 1));
    const size_t extra = rng() % (33 - text.size());
    for (size_t k = 0; k < extra; ++k) text += char('0' + rng() % 4);
    return text;
  };
  for (int n = 0; n < 5000; ++n) {
    const std::string a = random_text("");
    const std::string b = random_text(a);
    const QuadCode qa = Code(a.c_str()), qb = Code(b.c_str());
    // String order serves as the model because a prefix sorts before its extensions, just as a
    // cell comes before its parts.
    const int order = a < b ? -1 : (a == b ? 0 : 1);
    ASSERT_EQ(qa.Compare(qb), order) << a << " " << b;
    const bool contains = b.compare(0, a.size(), a) == 0;
    ASSERT_EQ(qa.Contains(qb), contains) << a << " " << b;
    // The test for an empty text comes first, since size() - 1 would wrap around for it.
    const bool sibling = !a.empty() && a.size() == b.size() && a != b &&
                         a.compare(0, a.size() - 1, b, 0, b.size() - 1) == 0;
    ASSERT_EQ(qa.Sibling(&qb), sibling) << a << " " << b;
    QuadCode parent = qa;
    parent.MakeParent();
    ASSERT_EQ(Text(parent), a.substr(0, a.empty() ? 0 : a.size() - 1));
    // Equality with a freshly built code checks that MakeParent leaves no old bits behind.
    ASSERT_EQ(parent == Code(a.substr(0, a.empty() ? 0 : a.size() - 1).c_str()), 1);
  }
}

TEST(QuadCodeLimits, OutOfRangeArgumentsStayInsideTheCode) {
  EXPECT_EQ(QuadCode(1, 1, -5).nquits, 0);
  const QuadCode wide(-1, -1, 40);
  // A length above 32 is cut to 32 and a negative one is raised to 0.
  EXPECT_EQ(wide.nquits, 32);
  EXPECT_EQ(Text(wide), std::string(32, '3'));
  QuadCode qc("0123");
  EXPECT_EQ(qc.GetQuit(-1), 0);
  EXPECT_EQ(qc.GetQuit(32), 0);
  EXPECT_EQ(qc.GetQuit(3), 3);
  EXPECT_EQ(qc.GetQuit(5), 0);  // inside the bytes, past the code
  // Writes outside the 32 places are ignored, so the text stays as it was.
  qc.SetQuit(-3, 3);
  qc.SetQuit(32, 3);
  EXPECT_EQ(Text(qc), "0123");
  qc.SetQuit(0, 2);
  EXPECT_EQ(Text(qc), "2123");
  EXPECT_EQ(qc.nquits, 4);
}

}  // namespace
}  // namespace tessary
