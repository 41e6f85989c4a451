// Reading the whole of an input file, or of standard input, into memory with
// the padding that the JSON parser needs past the end.
#ifndef TESSARY_CLI_INPUT_SOURCE_H_
#define TESSARY_CLI_INPUT_SOURCE_H_

#include <simdjson.h>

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

// The first `limit` bytes (fewer in a shorter file) of `path` when it is a
// regular file that can be read; nothing otherwise (standard input, a pipe,
// a device, a file that cannot be opened), which ReadInputSource then reads
// or refuses.
std::optional<std::string> RegularFileStart(const std::string& path, std::size_t limit);

}  // namespace tessary

#endif  // TESSARY_CLI_INPUT_SOURCE_H_
