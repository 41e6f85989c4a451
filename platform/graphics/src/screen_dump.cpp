#include "screen_dump.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "palette.h"

namespace tessary::graphics {
namespace {

constexpr const char* kDumpVariable = "TESSARY_GRAPHICS_DUMP";
constexpr mode_t kNewFileMode = 0666;  // less the user's umask
constexpr const char* kWrongKind = "it is neither a regular file nor a FIFO";

std::string ErrnoText() { return std::strerror(errno); }

enum class Kind { kMissing, kRegular, kFifo, kOther };

Kind KindOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return Kind::kMissing;
  if (S_ISREG(info.st_mode)) return Kind::kRegular;
  return S_ISFIFO(info.st_mode) ? Kind::kFifo : Kind::kOther;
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

// A regular file, created when missing, emptied and written.
std::string WriteFile(const std::string& path, const std::string& picture) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return ErrnoText();
  std::string why;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    why = kWrongKind;  // something else took the path's place
  else if (ftruncate(fd, 0) != 0 || !WriteAll(fd, picture))
    why = ErrnoText();
  if (close(fd) != 0 && why.empty()) why = ErrnoText();
  return why;
}

// A FIFO takes the picture only while a reader holds it open: opening it
// for writing without blocking fails when there is none, and the picture is
// then left out. A reader that goes away midway costs the rest of it, not
// the program (its SIGPIPE is taken back).
void WriteFifo(const std::string& path, const std::string& picture) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // the reader's pace
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  if (!WriteAll(fd, picture) && errno == EPIPE) {
    const timespec at_once{0, 0};
    sigtimedwait(&pipe_signal, nullptr, &at_once);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(fd);
}

}  // namespace

std::string DumpPath() {
  const char* path = std::getenv(kDumpVariable);
  return path ? path : "";
}

std::string CheckDumpFile(const std::string& path) {
  switch (KindOf(path)) {
    case Kind::kFifo:
      return {};
    case Kind::kOther:
      return kWrongKind;
    case Kind::kMissing:
    case Kind::kRegular:
      break;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return ErrnoText();
  close(fd);
  return {};
}

std::string WriteDump(const std::string& path, const FrameBuffer& screen) {
  switch (KindOf(path)) {
    case Kind::kFifo:
      WriteFifo(path, Picture(screen));
      return {};
    case Kind::kOther:
      return kWrongKind;
    case Kind::kMissing:
    case Kind::kRegular:
      break;
  }
  return WriteFile(path, Picture(screen));
}

std::string DumpFailure(const std::string& path, const std::string& why) {
  return std::string(kDumpVariable) + "=" + path + " cannot take the screen's picture: " + why;
}

}  // namespace tessary::graphics
