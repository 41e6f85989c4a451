// Reading quadcodes from text: the whole input is read word by word with
// operator>>, and every NUL-separated piece of it is given to Init and to the
// text constructor. Each read must leave a valid code (0-32 quits, zero
// places after the last quit); a word of 1-32 digits 0-3 must come back
// exactly, anything else must set failbit, leave the code empty and still
// consume the word.
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_input.h"
#include "tessary/qc.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsQuitWord(const std::string& word) {
  if (word.empty() || word.size() > 32) return false;
  for (char c : word) {
    if (c < '0' || c > '3') return false;
  }
  return true;
}

std::string Text(const QuadCode& qc) {
  std::ostringstream out;
  out << qc;
  return out.str();
}

// 0-32 quits, and the places after the last quit of its last byte are 0.
void CheckValid(const QuadCode& qc) {
  FUZZ_CHECK(qc.nquits >= 0 && qc.nquits <= QuadCode::kMaxQuits);
  if (qc.nquits == 0) return;
  const int last_place = (qc.nquits - 1) % 4;
  const int unused_bits = 2 * (3 - last_place);
  FUZZ_CHECK((qc.qca[(qc.nquits - 1) / 4] & ((1 << unused_bits) - 1)) == 0);
}

// A code with quits in every byte, so that a read that forgets to empty it
// shows.
QuadCode Filled() {
  QuadCode qc;
  std::memset(qc.qca, 0xE4, sizeof qc.qca);
  qc.nquits = QuadCode::kMaxQuits;
  return qc;
}

void CheckStreamReading(const std::string& text) {
  std::istringstream in(text);
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string word = text.substr(pos, end - pos);

    QuadCode qc = Filled();
    in >> qc;
    CheckValid(qc);
    if (IsQuitWord(word)) {
      FUZZ_CHECK(!in.fail());
      FUZZ_CHECK(Text(qc) == word);
    } else {
      FUZZ_CHECK(in.fail());
      FUZZ_CHECK(qc.nquits == 0);
    }
    if (word.empty()) return;  // the end of the input
    pos = end;
    in.clear();
  }
}

// Init's documented arithmetic for one character at quit k.
uint8_t Contribution(char c, int k) {
  const uint32_t digit = static_cast<uint32_t>(static_cast<int8_t>(c) - 48);
  return static_cast<uint8_t>(digit << (6 - 2 * (k % 4)));
}

void CheckInit(const char* piece, std::size_t length) {
  // An exactly sized copy, so that reading past the terminator is caught.
  std::unique_ptr<char[]> text(new char[length + 1]);
  std::memcpy(text.get(), piece, length);
  text[length] = '\0';

  const int n = length > 32 ? 32 : static_cast<int>(length);
  uint8_t expected[8] = {};
  for (int k = 0; k < n; ++k) expected[k / 4] |= Contribution(text[k], k);
  const int used_bytes = n > 0 ? (n - 1) / 4 + 1 : 0;

  QuadCode initialised = Filled();
  initialised.Init(text.get());
  const QuadCode constructed(text.get());
  for (const QuadCode* qc : {static_cast<const QuadCode*>(&initialised), &constructed}) {
    CheckValid(*qc);
    FUZZ_CHECK(qc->nquits == n);
    FUZZ_CHECK(std::memcmp(qc->qca, expected, used_bytes) == 0);
  }
  FUZZ_CHECK(constructed == initialised);
  const std::string head(text.get(), n);
  if (IsQuitWord(head)) FUZZ_CHECK(Text(initialised) == head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckStreamReading(text);
  std::size_t start = 0;
  while (start <= size) {
    const std::size_t nul = text.find('\0', start);
    const std::size_t end = nul == std::string::npos ? size : nul;
    CheckInit(text.data() + start, end - start);
    start = end + 1;
  }
  return 0;
}
