// Reading an input file, or standard input, into memory with the padding
// that the JSON parser needs past the end: the whole of it, or piece by
// piece.
#ifndef TESSARY_CLI_INPUT_SOURCE_H_
#define TESSARY_CLI_INPUT_SOURCE_H_

#include <simdjson.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors.h"

namespace tessary {

// An input read into memory, under the name that messages give it.
struct InputSource {
  std::string name;  // the path, or "<stdin>"
  simdjson::padded_string content;
  bool regular_file = false;  // a file that can be opened again by its path
};

// What some editors write at the start of a UTF-8 file; no part of its text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The path "-" names standard input.
inline constexpr const char* kStandardInputPath = "-";

// Reads `path` (or standard input for "-") to its end. Throws InputError when
// it cannot be opened or read, and Interrupted (see interrupt.h) when a
// signal comes while it opens or reads.
InputSource ReadInputSource(const std::string& path);

// An input read piece by piece into a buffer that keeps what is not yet
// dropped, with the parser's padding past it: a reader of a long input holds
// only the part it is at.
class InputWindow {
 public:
  // Opens `path` (standard input for "-"). Throws InputError when it
  // cannot be opened, and Interrupted when a signal comes while it opens.
  explicit InputWindow(const std::string& path);
  ~InputWindow();
  InputWindow(const InputWindow&) = delete;
  InputWindow& operator=(const InputWindow&) = delete;

  const std::string& Name() const { return name_; }
  bool RegularFile() const { return regular_file_; }
  // The bytes read and not yet dropped.
  std::string_view Text() const { return {data_.get(), size_}; }
  simdjson::padded_string_view PaddedText() const {
    return simdjson::padded_string_view(data_.get(), size_, capacity_ + simdjson::SIMDJSON_PADDING);
  }
  // Whether the input has been read to its end.
  bool AtEnd() const { return at_end_; }
  // Reads on until `size` bytes are kept or the input ends, the buffer
  // growing when it must. Throws as ReadInputSource.
  void ReadUpTo(std::size_t size);
  // Reads on until `size` more bytes are kept, or the input ends.
  void ReadMore(std::size_t size) { ReadUpTo(size_ + size); }
  // Reads on to the end of the input.
  void ReadToEnd();
  // Drops the first `count` bytes kept, which the reader is done with.
  void Drop(std::size_t count);

 private:
  // Zeroes the padding past the bytes kept, as in a simdjson::padded_string.
  void ClearPadding();

  std::string name_;
  int fd_ = -1;
  bool regular_file_ = false;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;  // bytes that data_ holds before its padding
  std::size_t size_ = 0;
  bool at_end_ = false;
};

// The first `limit` bytes (fewer in a shorter file) of `path` when it is a
// regular file that can be read; nothing otherwise (standard input, a pipe,
// a device, a file that cannot be opened), which ReadInputSource then reads
// or refuses.
std::optional<std::string> RegularFileStart(const std::string& path, std::size_t limit);

}  // namespace tessary

#endif  // TESSARY_CLI_INPUT_SOURCE_H_
