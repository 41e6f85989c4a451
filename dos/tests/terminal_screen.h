// What a terminal shows of the output of a full-screen program: enough of
// a terminal to read tessaryd's braille pictures back as dots.
#ifndef TESSARY_DOS_TESTS_TERMINAL_SCREEN_H_
#define TESSARY_DOS_TESTS_TERMINAL_SCREEN_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tessary::test_support {

class TerminalScreen {
 public:
  static constexpr int kDotsAcross = 2, kDotsDown = 4;  // per character

  TerminalScreen(int columns, int rows);

  // Applies output: UTF-8 characters, cursor positioning (ESC [ row ; col H),
  // clearing (ESC [ 2 J) and the switches to and from the alternate screen
  // (ESC [ ? 1049 h / l, each a cleared screen here); other sequences are
  // read and left without effect.
  void Feed(const std::string& bytes);

  // Whether the braille dot at (x, y) is set.
  bool Dot(int x, int y) const;
  int DotsAcross() const { return columns_ * kDotsAcross; }
  int DotsDown() const { return rows_ * kDotsDown; }

 private:
  void Clear();
  void Put(uint32_t code_point);
  void Apply(const std::string& sequence);

  int columns_, rows_;
  int column_ = 0, row_ = 0;
  std::vector<uint32_t> cells_;
  std::string pending_;   // an escape sequence under way
  uint32_t partial_ = 0;  // a UTF-8 character under way
  int continuation_bytes_ = 0;
};

}  // namespace tessary::test_support

#endif  // TESSARY_DOS_TESTS_TERMINAL_SCREEN_H_
