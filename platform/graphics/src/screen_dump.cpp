#include "screen_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "palette.h"

namespace tessary::graphics {
namespace {

constexpr const char* kDumpVariable = "TESSARY_GRAPHICS_DUMP";
constexpr mode_t kNewFileMode = 0666;  // less the user's umask

std::string ErrnoText() { return std::strerror(errno); }

constexpr const char* kNotRegular = "it is not a regular file";

// The open file, or -1 with why set. Anything but a regular file is refused
// before it is opened; O_NONBLOCK keeps the open from waiting should a FIFO
// take the path's place in between.
int OpenRegularFile(const std::string& path, std::string& why) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    why = kNotRegular;
    return -1;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    why = ErrnoText();
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = kNotRegular;
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) errno = EIO;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

std::string Picture(const FrameBuffer& screen) {
  std::string picture =
      "P6\n" + std::to_string(screen.Width()) + " " + std::to_string(screen.Height()) + "\n255\n";
  picture.reserve(picture.size() + 3 * screen.Pixels().size());
  for (uint8_t pixel : screen.Pixels()) {
    uint32_t rgb = ShownRgb(pixel, screen.MaxColor());
    picture += static_cast<char>(rgb >> 16);
    picture += static_cast<char>(rgb >> 8);
    picture += static_cast<char>(rgb);
  }
  return picture;
}

}  // namespace

std::string DumpPath() {
  const char* path = std::getenv(kDumpVariable);
  return path ? path : "";
}

std::string CheckDumpFile(const std::string& path) {
  std::string why;
  int fd = OpenRegularFile(path, why);
  if (fd >= 0) close(fd);
  return why;
}

std::string WriteDump(const std::string& path, const FrameBuffer& screen) {
  std::string why;
  int fd = OpenRegularFile(path, why);
  if (fd < 0) return why;
  if (ftruncate(fd, 0) != 0 || !WriteAll(fd, Picture(screen))) why = ErrnoText();
  if (close(fd) != 0 && why.empty()) why = ErrnoText();
  return why;
}

std::string DumpFailure(const std::string& path, const std::string& why) {
  return std::string(kDumpVariable) + "=" + path + " cannot take the screen's picture: " + why;
}

}  // namespace tessary::graphics
