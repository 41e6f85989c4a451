#include "input_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "interrupt.h"

namespace tessary {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 20;
constexpr const char* kStandardInputName = "<stdin>";

[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& name, int error) {
  throw InputError(std::string(what) + " '" + name + "': " + std::strerror(error));
}

// Reads up to `size` bytes from fd into `data`; fewer only at its end. A
// signal stops it between reads, as an input without end (a device, a pipe
// from a program that never stops) may never make a read wait.
std::size_t ReadInto(int fd, const std::string& name, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, data + done, std::min(size - done, kReadChunk));
    if (got == 0) break;
    if (got < 0 && errno != EINTR) ThrowSystemError("cannot read", name, errno);
    ThrowIfInterrupted();
    if (got > 0) done += static_cast<std::size_t>(got);
  }
  return done;
}

// Reads fd, of unknown length, to its end.
simdjson::padded_string ReadStream(int fd, const std::string& name) {
  std::string data;
  std::size_t size = 0;
  for (;;) {
    data.resize(size + kReadChunk);
    const std::size_t got = ReadInto(fd, name, data.data() + size, kReadChunk);
    size += got;
    if (got < kReadChunk) break;
  }
  return simdjson::padded_string(data.data(), size);
}

// Reads fd from where it stands to its end: what is left of a regular file
// straight into the padded buffer, with no second copy.
simdjson::padded_string ReadAll(int fd, const std::string& name) {
  struct stat info {};
  const off_t start = lseek(fd, 0, SEEK_CUR);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || start < 0 || start > info.st_size) {
    return ReadStream(fd, name);
  }
  const std::size_t size = static_cast<std::size_t>(info.st_size - start);
  simdjson::padded_string content(size);
  const std::size_t got = ReadInto(fd, name, content.data(), size);
  char extra = 0;
  if (got == size && ReadInto(fd, name, &extra, 1) == 0) return content;
  // The file changed length while it was read: read it again as a stream.
  if (lseek(fd, start, SEEK_SET) != start) ThrowSystemError("cannot read", name, errno);
  return ReadStream(fd, name);
}

}  // namespace

InputSource ReadInputSource(const std::string& path) {
  if (path == kStandardInputPath) {
    return InputSource{kStandardInputName, ReadAll(STDIN_FILENO, kStandardInputName)};
  }
  const int fd = OpenUnlessInterrupted(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError("cannot open", path, errno);
  try {
    struct stat info {};
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    InputSource source{path, ReadAll(fd, path), regular};
    close(fd);
    return source;
  } catch (...) {
    close(fd);
    throw;
  }
}

InputWindow::InputWindow(const std::string& path) {
  if (path == kStandardInputPath) {
    name_ = kStandardInputName;
    fd_ = STDIN_FILENO;
    return;
  }
  name_ = path;
  fd_ = OpenUnlessInterrupted(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) ThrowSystemError("cannot open", path, errno);
  struct stat info {};
  regular_file_ = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
}

InputWindow::~InputWindow() {
  if (fd_ != STDIN_FILENO) close(fd_);
}

void InputWindow::ReadUpTo(std::size_t size) {
  if (size <= size_ || at_end_) return;
  if (size > capacity_) {
    const std::size_t capacity = std::max(size, 2 * capacity_);
    std::unique_ptr<char[]> data(new char[capacity + simdjson::SIMDJSON_PADDING]);
    std::copy_n(data_.get(), size_, data.get());
    data_ = std::move(data);
    capacity_ = capacity;
  }
  const std::size_t want = size - size_;
  const std::size_t got = ReadInto(fd_, name_, data_.get() + size_, want);
  size_ += got;
  at_end_ = got < want;
  ClearPadding();
}

void InputWindow::ClearPadding() {
  std::memset(data_.get() + size_, 0, simdjson::SIMDJSON_PADDING);
}

void InputWindow::ReadToEnd() {
  while (!at_end_) ReadMore(std::max(capacity_, kReadChunk));
}

void InputWindow::Drop(std::size_t count) {
  if (count == 0) return;
  std::memmove(data_.get(), data_.get() + count, size_ - count);
  size_ -= count;
  ClearPadding();
}

std::optional<std::string> RegularFileStart(const std::string& path, std::size_t limit) {
  struct stat info {};
  if (path == kStandardInputPath || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  const int fd = OpenUnlessInterrupted(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string start(limit, '\0');
  try {
    start.resize(ReadInto(fd, path, start.data(), limit));
  } catch (const InputError&) {
    close(fd);
    return std::nullopt;
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
  return start;
}

}  // namespace tessary
