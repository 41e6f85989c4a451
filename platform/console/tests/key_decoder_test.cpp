#include "key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tessary::console {
namespace {

std::vector<int> Decode(const std::string& bytes, bool expire_at_end = false) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (char c : bytes) decoder.Feed(static_cast<unsigned char>(c), keys);
  if (expire_at_end) decoder.Expire(keys);
  return keys;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// What common terminals send, and the codes a PC keyboard gives.
const std::vector<KeyCase>& KnownKeys() {
  static const std::vector<KeyCase> cases = {
      {"plain letter", "s", {'s'}},
      {"upper case", "S", {'S'}},
      {"carriage return", "\r", {13}},
      {"backspace as DEL", "\x7f", {8}},
      {"ctrl-a", "\x01", {1}},
      {"up", "\x1b[A", {0, 72}},
      {"down", "\x1b[B", {0, 80}},
      {"right", "\x1b[C", {0, 77}},
      {"left", "\x1b[D", {0, 75}},
      {"up application mode", "\x1bOA", {0, 72}},
      {"left application mode", "\x1bOD", {0, 75}},
      {"home xterm", "\x1b[H", {0, 71}},
      {"end xterm", "\x1b[F", {0, 79}},
      {"home ss3", "\x1bOH", {0, 71}},
      {"end ss3", "\x1bOF", {0, 79}},
      {"home vt", "\x1b[1~", {0, 71}},
      {"home rxvt", "\x1b[7~", {0, 71}},
      {"insert", "\x1b[2~", {0, 82}},
      {"delete", "\x1b[3~", {0, 83}},
      {"end vt", "\x1b[4~", {0, 79}},
      {"end rxvt", "\x1b[8~", {0, 79}},
      {"page up", "\x1b[5~", {0, 73}},
      {"page down", "\x1b[6~", {0, 81}},
      {"f1 ss3", "\x1bOP", {0, 59}},
      {"f4 ss3", "\x1bOS", {0, 62}},
      {"f1 vt", "\x1b[11~", {0, 59}},
      {"f5 vt", "\x1b[15~", {0, 63}},
      {"f6", "\x1b[17~", {0, 64}},
      {"f10", "\x1b[21~", {0, 68}},
      {"f1 linux console", "\x1b[[A", {0, 59}},
      {"f5 linux console", "\x1b[[E", {0, 63}},
      {"ctrl-up", "\x1b[1;5A", {0, 72}},
      {"shift-delete", "\x1b[3;2~", {0, 83}},
      {"f11 has no code", "\x1b[23~", {}},
      {"shift-tab has no code", "\x1b[Z", {}},
  };
  return cases;
}

TEST(KeyDecoder, KnownKeys) {
  for (const KeyCase& c : KnownKeys()) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  }
}

TEST(KeyDecoder, CompleteSequencesLeaveNothingPending) {
  for (const KeyCase& c : KnownKeys()) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (char b : c.bytes) decoder.Feed(static_cast<unsigned char>(b), keys);
    EXPECT_FALSE(decoder.Pending()) << c.name;
  }
}

TEST(KeyDecoder, LoneEscapeWaitsThenCounts) {
  KeyDecoder decoder;
  std::vector<int> keys;
  decoder.Feed(27, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Expire(keys);
  EXPECT_EQ(keys, std::vector<int>{27});
  EXPECT_FALSE(decoder.Pending());
}

struct ExpireCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, CutOffSequencesBecomeTypedKeys) {
  const std::vector<ExpireCase> cases = {
      {"escape bracket", "\x1b[", {27, '['}},
      {"escape O", "\x1bO", {27, 'O'}},
      {"half a delete", "\x1b[3", {27, '[', '3'}},
      {"escape then arrow", "\x1b\x1b[A", {27, 0, 72}},
      {"two escapes", "\x1b\x1b", {27, 27}},
  };
  for (const ExpireCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes, true), c.keys) << c.name;
  }
}

TEST(KeyDecoder, EscapeBeforeOrdinaryCharacterIsTwoKeys) {
  EXPECT_EQ(Decode("\x1bx"), (std::vector<int>{27, 'x'}));
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<int>{27, 13}));
}

TEST(KeyDecoder, MalformedSequenceIsDroppedAndNextByteReadAfresh) {
  // A control character cannot occur inside a sequence.
  EXPECT_EQ(Decode("\x1b[1\rs"), (std::vector<int>{13, 's'}));
  EXPECT_EQ(Decode("\x1b[1\x1b[B"), (std::vector<int>{0, 80}));
}

TEST(KeyDecoder, NulIsAnExtendedKeyOfItsOwn) {
  // Ctrl+@ or Ctrl+Space; a bare 0 would swallow the next key as a scan code.
  EXPECT_EQ(Decode(std::string("\0H", 2)), (std::vector<int>{0, 3, 'H'}));
}

TEST(KeyDecoder, HugeParametersNameNoKey) {
  const std::string bytes[] = {"\x1b[4294967297~", "\x1b[4294967299~", "\x1b[00003~x"};
  EXPECT_EQ(Decode(bytes[0]), std::vector<int>{});
  EXPECT_EQ(Decode(bytes[1]), std::vector<int>{});
  EXPECT_EQ(Decode(bytes[2]), (std::vector<int>{'x'}));  // five digits: too long
}

TEST(KeyDecoder, ByteThatCannotContinueASequenceIsReadAfresh) {
  const std::vector<KeyCase> cases = {
      {"escape after linux console prefix", "\x1b[[\x1b[A", {0, 72}},
      {"escape after ss3 prefix", "\x1bO\x1b[A", {0, 72}},
      {"return after ss3 prefix", "\x1bO\r", {13}},
      {"unknown ss3 key", "\x1bOxs", {'s'}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, OverlongSequenceIsDropped) {
  std::string bytes = "\x1b[" + std::string(40, '1') + "~s";
  std::vector<int> keys = Decode(bytes);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), 's');
  for (int key : keys) EXPECT_NE(key, 0) << "no key decoded from garbage";
}

TEST(KeyDecoder, RandomStreamsOfKeysDecodeToTheirCodes) {
  std::mt19937 random(20240611);
  const std::vector<KeyCase>& keys = KnownKeys();
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::vector<int> expected;
    int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
      const KeyCase& key = keys[pick(random)];
      bytes += key.bytes;
      expected.insert(expected.end(), key.keys.begin(), key.keys.end());
    }
    EXPECT_EQ(Decode(bytes), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace tessary::console
