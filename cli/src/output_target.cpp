#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "interrupt.h"

namespace tessary {
namespace {

constexpr const char* kStandardOutputName = "<stdout>";
constexpr const char* kTemporarySuffix = ".XXXXXX";
constexpr mode_t kNewFileMode = 0666;
// Read, write and execute for owner, group and others: not set-user-ID and
// the like, which an output file has no use for.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& name, int error) {
  throw OutputError(std::string(what) + " '" + name + "': " + std::strerror(error));
}

// ".NAME.XXXXXX" in the directory of `path`, for mkstemp.
std::string TemporaryTemplate(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return directory + "." + base + kTemporarySuffix;
}

// The mode a new file gets under the process's umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

// Opens for writing what stands at `path`, waiting (as for a pipe without a
// reader) until a signal ends the wait.
int OpenInPlace(const std::string& path) {
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) ThrowSystemError("cannot open", path, errno);
    ThrowIfInterrupted();
  }
}

}  // namespace

OutputBuffer::OutputBuffer(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(kCapacity) {}

void OutputBuffer::MakeRoom(std::size_t size) {
  Flush();
  if (size > buffer_.size()) buffer_.resize(size);
}

void OutputBuffer::Flush() {
  std::size_t written = 0;
  while (written < used_) {
    const ssize_t done = write(fd_, buffer_.data() + written, used_ - written);
    if (done < 0) {
      if (errno != EINTR) ThrowSystemError("cannot write", name_, errno);
      ThrowIfInterrupted();
      continue;
    }
    written += static_cast<std::size_t>(done);
  }
  used_ = 0;
}

OutputTarget::OutputTarget() : fd_(STDOUT_FILENO), buffer_(fd_, kStandardOutputName) {}

OutputTarget::OutputTarget(const std::string& path) : OutputTarget(path, Open(path)) {}

OutputTarget::OutputTarget(const std::string& path, OpenedFile file)
    : path_(path), temporary_(std::move(file.temporary)), fd_(file.fd), buffer_(fd_, path) {
  if (!temporary_.empty()) SetFileToRemoveOnForcedExit(temporary_);
}

OutputTarget::OpenedFile OutputTarget::Open(const std::string& path) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return {OpenInPlace(path), ""};
  std::string temporary = TemporaryTemplate(path);
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) ThrowSystemError("cannot create a file beside", path, errno);
  // mkstemp makes the file private: give it the mode of the file it replaces,
  // or the one a new file would get.
  fchmod(fd, exists ? existing.st_mode & kPermissionBits : NewFileMode());
  return {fd, std::move(temporary)};
}

OutputTarget::~OutputTarget() {
  if (path_.empty() || fd_ < 0) return;
  close(fd_);
  if (temporary_.empty()) return;
  SetFileToRemoveOnForcedExit("");
  unlink(temporary_.c_str());
}

void OutputTarget::Commit() {
  buffer_.Flush();
  if (path_.empty()) return;
  const int closed = close(fd_);
  const int error = errno;
  fd_ = -1;
  if (temporary_.empty()) {
    if (closed != 0) ThrowSystemError("cannot write", path_, error);
    return;
  }
  const std::string written = temporary_;
  temporary_.clear();
  // Until the rename a forced exit still removes the file; after it, there is
  // nothing left under the temporary name to remove.
  if (closed != 0) {
    unlink(written.c_str());
    SetFileToRemoveOnForcedExit("");
    ThrowSystemError("cannot write", path_, error);
  }
  const int renamed = rename(written.c_str(), path_.c_str());
  const int rename_error = errno;
  if (renamed != 0) unlink(written.c_str());
  SetFileToRemoveOnForcedExit("");
  if (renamed != 0) ThrowSystemError("cannot create", path_, rename_error);
}

std::unique_ptr<OutputTarget> OpenOutputTarget(const std::optional<std::string>& path) {
  if (!path || *path == kStandardOutputPath) return std::make_unique<OutputTarget>();
  return std::make_unique<OutputTarget>(*path);
}

}  // namespace tessary
