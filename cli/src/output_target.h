// Where a command's output goes: standard output, or a file that appears
// only when complete. The links of the path are followed first, so that
// what is written is what the path names, never the link itself. A regular
// file (or none yet: a dangling link's target is then created, as the
// shell's > does) is written under a temporary name ".NAME.tessary-XXXXXX"
// in its directory (NAME cut short to keep within NAME_MAX) and renamed into
// place by Commit; until then, and after any failure or interruption, the
// final name is left as it was. Anything else (a pipe, a terminal, a device
// such as /dev/null) is written where it stands, and a link to one of the
// program's own descriptors (/dev/stdout, /proc/self/fd/N) writes to that
// descriptor as it is, as standard output is written.
#ifndef TESSARY_CLI_OUTPUT_TARGET_H_
#define TESSARY_CLI_OUTPUT_TARGET_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

namespace tessary {

// A buffered writer to one file descriptor. Not thread-safe.
class OutputBuffer {
 public:
  OutputBuffer(int fd, std::string name);

  void Append(std::string_view text) {
    if (text.size() > buffer_.size() - used_) MakeRoom(text.size());
    text.copy(buffer_.data() + used_, text.size());
    used_ += text.size();
  }
  void Append(char c) {
    if (used_ == buffer_.size()) Flush();
    buffer_[used_++] = c;
  }

  // Room for `size` (at most kCapacity) characters at the returned place;
  // Commit(n) then keeps the first n of them.
  char* Reserve(std::size_t size) {
    if (size > buffer_.size() - used_) Flush();
    return buffer_.data() + used_;
  }
  void Commit(std::size_t size) { used_ += size; }

  // Writes what is buffered. Throws OutputError, or Interrupted when a
  // signal ends a blocked write.
  void Flush();

  static constexpr std::size_t kCapacity = std::size_t{1} << 20;

 private:
  void MakeRoom(std::size_t size);

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

class OutputTarget {
 public:
  // Standard output.
  OutputTarget();
  // What `path` names: for a regular file a new file beside it, renamed to
  // it by Commit, with the permissions of the file it replaces. Throws
  // OutputError, or Interrupted when a signal ends the wait to open a pipe.
  explicit OutputTarget(const std::string& path);
  // Removes the temporary file unless committed.
  ~OutputTarget();

  OutputTarget(const OutputTarget&) = delete;
  OutputTarget& operator=(const OutputTarget&) = delete;

  OutputBuffer& Buffer() { return buffer_; }

  // Flushes, and for a file closes it and renames it into place. Throws
  // OutputError.
  void Commit();

 private:
  struct OpenedFile {
    int fd;
    std::string temporary;    // empty when written in place
    std::string destination;  // the name it is renamed to
  };
  static OpenedFile Open(const std::string& path);
  OutputTarget(const std::string& path, OpenedFile file);

  std::string path_;         // as given; empty for standard output
  std::string temporary_;    // the file being written, empty when in place
  std::string destination_;  // where the links of path_ lead
  int fd_;                   // -1 once closed
  OutputBuffer buffer_;
};

// The path "-" names standard output.
inline constexpr std::string_view kStandardOutputPath = "-";
// Standard output's name in messages.
inline constexpr const char* kStandardOutputName = "<stdout>";

// The file at `path`, or standard output when there is none or it is "-".
std::unique_ptr<OutputTarget> OpenOutputTarget(const std::optional<std::string>& path);

}  // namespace tessary

#endif  // TESSARY_CLI_OUTPUT_TARGET_H_
