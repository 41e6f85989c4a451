#include "quoted_text.h"

#include <cstdint>
#include <cstdio>

namespace tessary {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
constexpr unsigned char kContinuationMask = 0xc0, kContinuationBits = 0x80;
constexpr unsigned char kPayloadBits = 6;
constexpr uint32_t kLastC1Control = 0x9f;
constexpr uint32_t kFirstSurrogate = 0xd800, kLastSurrogate = 0xdfff;
constexpr uint32_t kLastCodePoint = 0x10ffff;

// What the first byte of a UTF-8 sequence says: its length, the bits of the
// code point it holds, and the smallest code point of that length.
struct SequenceStart {
  unsigned char first, last;  // the range of such first bytes
  std::size_t length;
  unsigned char payload_mask;
  uint32_t smallest;
};

constexpr SequenceStart kSequenceStarts[] = {
    {0xc2, 0xdf, 2, 0x1f, 0x80}, {0xe0, 0xef, 3, 0x0f, 0x800}, {0xf0, 0xf4, 4, 0x07, 0x10000}};

bool IsContinuation(unsigned char byte) { return (byte & kContinuationMask) == kContinuationBits; }

bool IsPrintableCodePoint(uint32_t code_point) {
  return code_point > kLastC1Control &&
         !(code_point >= kFirstSurrogate && code_point <= kLastSurrogate) &&
         code_point <= kLastCodePoint;
}

// The length of the printable character that `text` starts with: 1 for
// printable ASCII, the length of a valid UTF-8 sequence of a character past
// the C1 controls; 0 for anything else.
std::size_t PrintableCharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead >= kFirstPrintable && lead < kDelete) return 1;
  for (const SequenceStart& start : kSequenceStarts) {
    if (lead < start.first || lead > start.last) continue;
    if (text.size() < start.length) return 0;
    uint32_t code_point = lead & start.payload_mask;
    for (std::size_t k = 1; k < start.length; ++k) {
      const auto byte = static_cast<unsigned char>(text[k]);
      if (!IsContinuation(byte)) return 0;
      code_point = code_point << kPayloadBits | (byte & ~kContinuationMask);
    }
    return code_point >= start.smallest && IsPrintableCodePoint(code_point) ? start.length : 0;
  }
  return 0;
}

void AppendEscaped(unsigned char byte, std::string& out) {
  char escaped[sizeof "\\xNN"];
  std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
  out += escaped;
}

}  // namespace

std::string QuotedForMessage(std::string_view text, char quote) {
  std::string quoted(1, quote);
  std::size_t shown = 0;
  while (shown < text.size()) {
    const std::string_view rest = text.substr(shown);
    const std::size_t length = PrintableCharacterLength(rest);
    const std::size_t taken = length == 0 ? 1 : length;
    if (shown + taken > kQuotedTextLimit) break;
    if (length == 0 || rest.front() == quote) {
      AppendEscaped(static_cast<unsigned char>(rest.front()), quoted);
    } else if (rest.front() == '\\') {
      quoted += "\\\\";
    } else {
      quoted += rest.substr(0, length);
    }
    shown += taken;
  }
  quoted += quote;
  if (shown < text.size()) quoted += "...";
  return quoted;
}

}  // namespace tessary
