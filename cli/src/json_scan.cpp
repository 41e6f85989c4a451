#include "json_scan.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessary {
namespace {

constexpr std::size_t kBlock = 64;

// The bytes of a block that are `c`, as bits (bit k for byte k).
struct BlockBytes {
#if defined(__SSE2__)
  __m128i part[4];
  explicit BlockBytes(const char* block) {
    for (int k = 0; k < 4; ++k) {
      part[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    }
  }
  // The bytes b with (b | bits) == c.
  uint64_t Equal(char c, char bits = 0) const {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i bytes = _mm_or_si128(part[k], _mm_set1_epi8(bits));
      const auto hits =
          static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
      mask |= uint64_t{hits} << (16 * k);
    }
    return mask;
  }
#else
  const char* bytes;
  explicit BlockBytes(const char* block) : bytes(block) {}
  uint64_t Equal(char c, char bits = 0) const {
    uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
      mask |= uint64_t{static_cast<char>(bytes[k] | bits) == c} << k;
    }
    return mask;
  }
#endif
};

// Bit k set when an odd number of the bits 0 .. k of `bits` are.
uint64_t PrefixXor(uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

// The number of bits set, without the call that std::popcount makes where
// the processor's own instruction is not assumed.
int CountBits(uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((bits * 0x0101010101010101ull) >> 56);
}

// '[' and '{' differ by the bit 0x20 only, as do ']' and '}'.
constexpr char kCaseBit = 0x20;

}  // namespace

std::optional<std::size_t> JsonValueScan::Continue(std::string_view text) {
  std::size_t at = 0;
  for (; at + kBlock <= text.size(); at += kBlock) {
    const std::size_t close = ScanBlock(text.data() + at);
    if (close < kBlock) return at + close + 1;
  }
  const std::size_t close = ScanBytes(text.data() + at, text.size() - at);
  if (close < text.size() - at) return at + close + 1;
  return std::nullopt;
}

std::size_t JsonValueScan::ScanBlock(const char* block) {
  const BlockBytes bytes(block);
  // Backslashes are rare outside of some strings: a block with one is
  // scanned byte by byte.
  if (escaped_ || bytes.Equal('\\') != 0) return ScanBytes(block, kBlock);
  const uint64_t in_string = PrefixXor(bytes.Equal('"')) ^ (in_string_ ? ~uint64_t{0} : 0);
  in_string_ = (in_string >> 63) != 0;
  const uint64_t open = bytes.Equal('{', kCaseBit) & ~in_string;
  const uint64_t close = bytes.Equal('}', kCaseBit) & ~in_string;
  if (CountBits(close) < depth_) {
    depth_ += CountBits(open) - CountBits(close);
    return kBlock;
  }
  return CloseAmong(open, close);
}

std::size_t JsonValueScan::CloseAmong(uint64_t open, uint64_t close) {
  for (uint64_t brackets = open | close; brackets != 0; brackets &= brackets - 1) {
    const int k = std::countr_zero(brackets);
    if ((open >> k) & 1) {
      ++depth_;
    } else if (--depth_ == 0) {
      return static_cast<std::size_t>(k);
    }
  }
  return kBlock;
}

std::size_t JsonValueScan::ScanBytes(const char* block, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    const char c = block[k];
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
    } else if (c == '"') {
      in_string_ = true;
    } else if ((c | kCaseBit) == '{') {
      ++depth_;
    } else if ((c | kCaseBit) == '}' && --depth_ == 0) {
      return k;
    }
  }
  return size;
}

}  // namespace tessary
