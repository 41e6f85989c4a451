// For the libFuzzer targets: a reader that turns any input into fields, and
// FUZZ_CHECK.
#ifndef TESSARY_TESTING_FUZZ_INPUT_H_
#define TESSARY_TESTING_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"

// Reads the input front to back as little-endian fields; past its end every
// field reads 0, so every input decodes to something.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | (uint16_t{U8()} << 8));
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | (uint32_t{U16()} << 16);
  }
  bool AtEnd() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

#endif  // TESSARY_TESTING_FUZZ_INPUT_H_
