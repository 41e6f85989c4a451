#include "key_decoder.h"

#include "tessary/scan_codes.h"

namespace tessary::console {
namespace {

using namespace tessary::scan_code;

constexpr unsigned char kEscape = key_code::kEscape;
constexpr unsigned char kDelByte = 127;  // what terminals send for Backspace
constexpr std::size_t kLongestSequence = 16;
constexpr int kF6 = FunctionKey(6);

void PushExtended(int scan, std::vector<int>& keys) {
  keys.push_back(key_code::kExtendedPrefix);
  keys.push_back(scan);
}

// Final letters shared by CSI and SS3 sequences.
int ScanCodeForLetter(unsigned char letter) {
  switch (letter) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    default:
      return -1;
  }
}

// "ESC [ n ~" forms, n being the first parameter.
int ScanCodeForTilde(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return kF1 + (n - 11);
  if (n >= 17 && n <= 21) return kF6 + (n - 17);
  return -1;
}

bool IsCsiParameterOrIntermediate(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }

bool IsCsiFinal(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// The first parameter of "ESC [ n ; m ~", or -1 when it is missing or too
// long to name any key.
int FirstParameter(const std::string& parameters) {
  int n = 0;
  std::size_t digits = 0;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    if (++digits > 4) return -1;
    n = n * 10 + (c - '0');
  }
  return digits == 0 ? -1 : n;
}

}  // namespace

void KeyDecoder::Feed(unsigned char byte, std::vector<int>& keys) {
  if (pending_.empty()) {
    if (byte == kEscape)
      pending_.push_back(static_cast<char>(byte));
    else
      FeedPlain(byte, keys);
    return;
  }
  if (pending_.size() == 1) {  // just Escape so far
    if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
    } else {
      // Escape followed by something that starts no sequence: two keys.
      keys.push_back(kEscape);
      pending_.clear();
      Feed(byte, keys);
    }
    return;
  }
  if (!IsCsiParameterOrIntermediate(byte) && !IsCsiFinal(byte)) {
    // Not a well-formed sequence: drop it and read the byte afresh.
    pending_.clear();
    Feed(byte, keys);
    return;
  }
  if (pending_[1] == 'O') {
    pending_.clear();
    FinishSs3(byte, keys);
    return;
  }
  // CSI. The Linux console sends F1-F5 as "ESC [ [ letter".
  if (pending_ == "\x1b[[") {
    pending_.clear();
    if (byte >= 'A' && byte <= 'E') PushExtended(kF1 + (byte - 'A'), keys);
    return;
  }
  if (byte == '[' && pending_.size() == 2) {
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  if (IsCsiFinal(byte)) {
    FinishCsi(byte, keys);
    pending_.clear();
    return;
  }
  if (pending_.size() < kLongestSequence) {
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  // Too long for any key: drop it and read the byte afresh.
  pending_.clear();
  Feed(byte, keys);
}

void KeyDecoder::Expire(std::vector<int>& keys) {
  std::string typed;
  typed.swap(pending_);
  for (char c : typed) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == kEscape)
      keys.push_back(kEscape);
    else
      FeedPlain(byte, keys);
  }
}

void KeyDecoder::FeedPlain(unsigned char byte, std::vector<int>& keys) {
  // A lone 0 would read as the start of an extended key.
  if (byte == 0) {
    PushExtended(kCtrlAt, keys);
    return;
  }
  keys.push_back(byte == kDelByte ? key_code::kBackspace : byte);
}

void KeyDecoder::FinishCsi(unsigned char final_byte, std::vector<int>& keys) {
  int scan = -1;
  if (final_byte == '~') {
    // pending_ is "ESC [" followed by the parameters, e.g. "1;5".
    scan = ScanCodeForTilde(FirstParameter(pending_.substr(2)));
  } else {
    scan = ScanCodeForLetter(final_byte);
  }
  // Sequences of keys without a PC code (modifiers alone, mouse reports)
  // are dropped rather than turned into stray characters.
  if (scan >= 0) PushExtended(scan, keys);
}

void KeyDecoder::FinishSs3(unsigned char final_byte, std::vector<int>& keys) {
  int scan = ScanCodeForLetter(final_byte);
  if (final_byte >= 'P' && final_byte <= 'S') scan = kF1 + (final_byte - 'P');
  if (scan >= 0) PushExtended(scan, keys);
}

}  // namespace tessary::console
