#include "input_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Reads fd to its end.
std::string ReadAll(int fd, const std::string& name) {
  std::string data;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    data.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::size_t size = 0;
  for (;;) {
    if (data.size() < size + kReadChunk) data.resize(size + kReadChunk);
    const ssize_t got = read(fd, data.data() + size, kReadChunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) ThrowSystemError("cannot read", name, errno);
      ThrowIfInterrupted();
      continue;
    }
    size += static_cast<std::size_t>(got);
  }
  data.resize(size);
  return data;
}

}  // namespace

InputSource ReadInputSource(const std::string& path) {
  if (path == kStandardInputPath) {
    const std::string data = ReadAll(STDIN_FILENO, kStandardInputName);
    return InputSource{kStandardInputName, simdjson::padded_string(data)};
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError("cannot open", path, errno);
  try {
    const std::string data = ReadAll(fd, path);
    close(fd);
    return InputSource{path, simdjson::padded_string(data)};
  } catch (...) {
    close(fd);
    throw;
  }
}

}  // namespace tessary
