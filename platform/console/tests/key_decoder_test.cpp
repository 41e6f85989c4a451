/*
 * Feeds byte strings to KeyDecoder and compares the keys that come out, covering complete,
 * cut-off, malformed and overlong sequences. The KnownKeys table serves three tests: each entry
 * alone, each entry checked for leftover bytes, and random runs of entries joined together. No
 * terminal or clock is involved; a test calls Expire where a real caller would have waited long
 * enough. A separate test pins the scan codes to their numbers, because the other tables mostly
 * compare by constant and would not notice a wrong value.
 */
#include "key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tessary/scan_codes.h"

namespace tessary::console {
namespace {

using namespace tessary::scan_code;
constexpr int kExt = tessary::key_code::kExtendedPrefix;
constexpr int kEsc = tessary::key_code::kEscape;
constexpr int kEnter = tessary::key_code::kEnter;

// Uses a fresh decoder for each call, so no pending bytes carry over. Unless expire_at_end is set,
// an unfinished sequence at the end adds no keys and goes unnoticed here.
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
  // Each entry must be complete in itself, because the random test joins entries without calling
  // Expire. Empty keys mean the sequence is consumed silently: 23 lies outside the ranges 11 to 15
  // and 17 to 21, so F11 gives nothing. Modifiers are ignored: "3;2" is read as 3 up to the
  // semicolon, which is Delete.
  static const std::vector<KeyCase> cases = {
      {"plain letter", "s", {'s'}},
      {"upper case", "S", {'S'}},
      {"carriage return", "\r", {kEnter}},
      {"backspace as DEL", "\x7f", {8}},
      {"ctrl-a", "\x01", {1}},
      {"up", "\x1b[A", {kExt, kUp}},
      {"down", "\x1b[B", {kExt, kDown}},
      {"right", "\x1b[C", {kExt, kRight}},
      {"left", "\x1b[D", {kExt, kLeft}},
      {"up application mode", "\x1bOA", {kExt, kUp}},
      {"left application mode", "\x1bOD", {kExt, kLeft}},
      {"home xterm", "\x1b[H", {kExt, kHome}},
      {"end xterm", "\x1b[F", {kExt, kEnd}},
      {"home ss3", "\x1bOH", {kExt, kHome}},
      {"end ss3", "\x1bOF", {kExt, kEnd}},
      {"home vt", "\x1b[1~", {kExt, kHome}},
      {"home rxvt", "\x1b[7~", {kExt, kHome}},
      {"insert", "\x1b[2~", {kExt, kInsert}},
      {"delete", "\x1b[3~", {kExt, kDelete}},
      {"end vt", "\x1b[4~", {kExt, kEnd}},
      {"end rxvt", "\x1b[8~", {kExt, kEnd}},
      {"page up", "\x1b[5~", {kExt, kPageUp}},
      {"page down", "\x1b[6~", {kExt, kPageDown}},
      {"f1 ss3", "\x1bOP", {kExt, kF1}},
      {"f4 ss3", "\x1bOS", {kExt, FunctionKey(4)}},
      {"f1 vt", "\x1b[11~", {kExt, kF1}},
      {"f5 vt", "\x1b[15~", {kExt, FunctionKey(5)}},
      {"f6", "\x1b[17~", {kExt, FunctionKey(6)}},
      {"f10", "\x1b[21~", {kExt, kF10}},
      {"f1 linux console", "\x1b[[A", {kExt, kF1}},
      {"f5 linux console", "\x1b[[E", {kExt, FunctionKey(5)}},
      {"ctrl-up", "\x1b[1;5A", {kExt, kUp}},
      {"shift-delete", "\x1b[3;2~", {kExt, kDelete}},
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

// Decode throws its decoder away, so only this test sees bytes left in pending_. Sequences that
// yield no key must clear it too, or the next key press would be read as their continuation.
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
  decoder.Feed(kEsc, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Expire(keys);
  EXPECT_EQ(keys, std::vector<int>{kEsc});
  EXPECT_FALSE(decoder.Pending());
}

struct ExpireCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// Expire replays the pending bytes as plain keys, so "ESC [ 3" becomes 27, '[' and '3'. In "escape
// then arrow" the second Escape makes Feed emit the first and start a new sequence, which
// completes before Expire and leaves it nothing to do.
TEST(KeyDecoder, CutOffSequencesBecomeTypedKeys) {
  const std::vector<ExpireCase> cases = {
      {"escape bracket", "\x1b[", {kEsc, '['}},
      {"escape O", "\x1bO", {kEsc, 'O'}},
      {"half a delete", "\x1b[3", {kEsc, '[', '3'}},
      {"escape then arrow", "\x1b\x1b[A", {kEsc, kExt, kUp}},
      {"two escapes", "\x1b\x1b", {kEsc, kEsc}},
  };
  for (const ExpireCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes, true), c.keys) << c.name;
  }
}

TEST(KeyDecoder, EscapeBeforeOrdinaryCharacterIsTwoKeys) {
  // Both keys come out of Feed without Expire, since 'x' is neither '[' nor 'O' and so settles
  // that the Escape stood alone.
  EXPECT_EQ(Decode("\x1bx"), (std::vector<int>{kEsc, 'x'}));
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<int>{kEsc, kEnter}));
}

TEST(KeyDecoder, MalformedSequenceIsDroppedAndNextByteReadAfresh) {
  // A control character cannot occur inside a sequence.
  EXPECT_EQ(Decode("\x1b[1\rs"), (std::vector<int>{kEnter, 's'}));
  // Escape is outside the 0x20 to 0x7E range a sequence may contain, so "ESC [ 1" is dropped and
  // the same Escape opens the next sequence, giving 0 and 80.
  EXPECT_EQ(Decode("\x1b[1\x1b[B"), (std::vector<int>{kExt, kDown}));
}

// 'H' is 72, the scan code of Up, so a bare 0 before it would read as that arrow.
TEST(KeyDecoder, NulIsAnExtendedKeyOfItsOwn) {
  // Ctrl+@ or Ctrl+Space; a bare 0 would swallow the next key as a scan code.
  EXPECT_EQ(Decode(std::string("\0H", 2)), (std::vector<int>{0, 3, 'H'}));
}

TEST(KeyDecoder, HugeParametersNameNoKey) {
  // The first two numbers are 2^32 + 1 and 2^32 + 3, which would wrap to 1 (Home) and 3 (Delete)
  // in 32 bits. FirstParameter gives up at the fifth digit, before n can overflow, and the '~'
  // still ends the sequence.
  const std::string bytes[] = {"\x1b[4294967297~", "\x1b[4294967299~", "\x1b[00003~x"};
  EXPECT_EQ(Decode(bytes[0]), std::vector<int>{});
  EXPECT_EQ(Decode(bytes[1]), std::vector<int>{});
  EXPECT_EQ(Decode(bytes[2]), (std::vector<int>{'x'}));  // five digits: too long
}

// The check for bytes that fit no sequence comes before the SS3 and Linux console branches, so an
// Escape or return after either prefix is not lost. In the last case 'x' is a possible final byte
// but names no key, so it is consumed and only 's' remains.
TEST(KeyDecoder, ByteThatCannotContinueASequenceIsReadAfresh) {
  const std::vector<KeyCase> cases = {
      {"escape after linux console prefix", "\x1b[[\x1b[A", {kExt, kUp}},
      {"escape after ss3 prefix", "\x1bO\x1b[A", {kExt, kUp}},
      {"return after ss3 prefix", "\x1bO\r", {kEnter}},
      {"unknown ss3 key", "\x1bOxs", {'s'}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, OverlongSequenceIsDropped) {
  // Pending bytes reach the limit of 16 with Escape, '[' and 14 ones. The fifteenth one drops them
  // and is read as a plain key, as are the other 25, the '~' and the 's'. The test therefore
  // allows stray characters but no 0, which would begin an extended key.
  std::string bytes = "\x1b[" + std::string(40, '1') + "~s";
  std::vector<int> keys = Decode(bytes);
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), 's');
  for (int key : keys) EXPECT_NE(key, 0) << "no key decoded from garbage";
}

// The names stand for the PC keyboard's own numbers, which programs written
// against it compare with.
TEST(ScanCodes, AreThePcKeyboardNumbers) {
  struct Named {
    const char* name;
    int code, pc_number;
  };
  // The decoder computes function keys by offset, so they must be consecutive: F6 is 59 + 5 = 64
  // and F10 is 64 + 4 = 68.
  const Named table[] = {{"up", kUp, 72},
                         {"down", kDown, 80},
                         {"left", kLeft, 75},
                         {"right", kRight, 77},
                         {"home", kHome, 71},
                         {"end", kEnd, 79},
                         {"page up", kPageUp, 73},
                         {"page down", kPageDown, 81},
                         {"insert", kInsert, 82},
                         {"delete", kDelete, 83},
                         {"f1", kF1, 59},
                         {"f6", FunctionKey(6), 64},
                         {"f10", kF10, 68},
                         {"ctrl-@", kCtrlAt, 3},
                         {"escape", kEsc, 27},
                         {"enter", kEnter, 13},
                         {"extended prefix", kExt, 0}};
  for (const Named& n : table) EXPECT_EQ(n.code, n.pc_number) << n.name;
}

TEST(KeyDecoder, RandomStreamsOfKeysDecodeToTheirCodes) {
  // The fixed seed repeats the same rounds on each run with a given standard library, so the round
  // number in a failure is enough to reproduce it.
  std::mt19937 random(20240611);
  const std::vector<KeyCase>& keys = KnownKeys();
  // Both bounds are inclusive, hence the size less one.
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::vector<int> expected;
    int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
      const KeyCase& key = keys[pick(random)];
      bytes += key.bytes;
      // Entries without keys add bytes but nothing here, which checks that a dropped sequence does
      // not disturb its neighbours.
      expected.insert(expected.end(), key.keys.begin(), key.keys.end());
    }
    EXPECT_EQ(Decode(bytes), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace tessary::console
