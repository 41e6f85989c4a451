// Finding where a JSON array or object ends without parsing it, in text
// that may arrive in pieces: a reader of one large document can then hand
// each of its members to the parser on its own.
#ifndef TESSARY_CLI_JSON_SCAN_H_
#define TESSARY_CLI_JSON_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessary {

// A scan of the text of one array or object from its opening bracket on.
// It counts brackets outside strings (a string running from a quote to the
// next quote not escaped by a backslash) and does not check that they pair
// up: the parser, given the text, does that.
class JsonValueScan {
 public:
  // Scans on over `text`, the continuation of what the scan has been given
  // so far (the first piece starting at the opening bracket). Returns the
  // length of `text` up to and with the bracket that closes the value, or
  // nothing when `text` ends before it.
  std::optional<std::size_t> Continue(std::string_view text);

 private:
  // Scans the 64 bytes at `block`; returns the closing bracket's place in
  // them, or 64 when it is not there.
  std::size_t ScanBlock(const char* block);
  // The same, byte by byte, over `size` bytes.
  std::size_t ScanBytes(const char* bytes, std::size_t size);
  // The place of the byte among `open` and `close` (bit sets of a block's
  // brackets outside strings) where the depth comes back to 0.
  std::size_t CloseAmong(uint64_t open, uint64_t close);

  int64_t depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;  // the last byte scanned was a backslash in a string, escaping the next
};

}  // namespace tessary

#endif  // TESSARY_CLI_JSON_SCAN_H_
