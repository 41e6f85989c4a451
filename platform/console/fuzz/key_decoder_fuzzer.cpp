// The terminal key decoder on arbitrary byte streams.
//
// Input: the first byte chooses the feeding. Even: the rest is one stream of
// bytes, expired at the end. Odd: the rest is pairs of (control, byte); a
// control with its low bit set expires what is pending before the byte, as
// when the terminal goes quiet in the middle of a sequence.
//
// The keys must always read as the keyboard gives them: a plain code 1-255,
// or 0 followed by a PC scan code. Nothing may stay pending after an
// expiry, a stream without Escape or NUL must come through unchanged (DEL
// as Backspace), and no byte may turn into more than two codes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "key_decoder.h"
#include "tessary/scan_codes.h"

namespace {

constexpr uint8_t kDelByte = 127;  // what terminals send for Backspace

// Scan codes of the keys the console reports: Ctrl+@, F1-F10, Home, Up,
// PgUp, Left, Right, End, Down, PgDn, Insert, Delete.
bool IsScanCode(int code) {
  using namespace tessary::scan_code;
  if (code >= kF1 && code <= kF10) return true;
  static constexpr int kCodes[] = {kCtrlAt, kHome, kUp,       kPageUp, kLeft,  kRight,
                                   kEnd,    kDown, kPageDown, kInsert, kDelete};
  for (int known : kCodes) {
    if (code == known) return true;
  }
  return false;
}

void CheckKeys(const std::vector<int>& keys) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k] == 0) {
      FUZZ_CHECK(k + 1 < keys.size());
      FUZZ_CHECK(IsScanCode(keys[k + 1]));
      ++k;
    } else {
      FUZZ_CHECK(keys[k] >= 1 && keys[k] <= 255);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool paired = (data[0] & 1) != 0;
  tessary::console::KeyDecoder decoder;
  std::vector<int> keys;
  std::vector<uint8_t> fed;
  for (std::size_t k = 1; k < size; ++k) {
    if (paired) {
      if ((data[k] & 1) != 0) {
        decoder.Expire(keys);
        FUZZ_CHECK(!decoder.Pending());
      }
      if (++k == size) break;
    }
    decoder.Feed(data[k], keys);
    fed.push_back(data[k]);
  }
  decoder.Expire(keys);
  FUZZ_CHECK(!decoder.Pending());

  CheckKeys(keys);
  FUZZ_CHECK(keys.size() <= 2 * fed.size());
  // Bytes that start no sequence are their own keys. (NUL has no code of
  // its own and is left out.)
  bool plain = true;
  for (uint8_t b : fed) plain = plain && b != tessary::key_code::kEscape && b != 0;
  if (plain) {
    FUZZ_CHECK(keys.size() == fed.size());
    for (std::size_t k = 0; k < fed.size(); ++k) {
      FUZZ_CHECK(keys[k] == (fed[k] == kDelByte ? tessary::key_code::kBackspace : fed[k]));
    }
  }
  return 0;
}
