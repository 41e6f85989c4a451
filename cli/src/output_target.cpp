#include "output_target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "interrupt.h"

namespace tessary {
namespace {

// What a temporary file's name adds to the name of the file it becomes, so
// that one left by a killed run can be told for what it is.
constexpr std::string_view kTemporarySuffix = ".tessary-XXXXXX";
constexpr mode_t kNewFileMode = 0666;
// Read, write and execute for owner, group and others: not set-user-ID and
// the like, which an output file has no use for.
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
// Links followed at most, as many as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;
// Where the links of the program's own descriptors are.
constexpr const char* kOwnDescriptors = "/proc/self/fd";

[[noreturn]] void ThrowSystemError(std::string_view what, const std::string& name, int error) {
  throw OutputError(std::string(what) + " '" + name + "': " + std::strerror(error));
}

// The directory part of `path` with its last '/', or "" for none.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) { return path.substr(DirectoryOf(path).size()); }

// The longest start of `name` of at most `size` bytes that does not end
// within a UTF-8 character.
std::string_view WholeCharactersIn(std::string_view name, std::size_t size) {
  if (name.size() <= size) return name;
  constexpr unsigned char kContinuationMask = 0xC0;
  constexpr unsigned char kContinuation = 0x80;
  while (size > 0 && (static_cast<unsigned char>(name[size]) & kContinuationMask) == kContinuation)
    --size;
  return name.substr(0, size);
}

// ".NAME.tessary-XXXXXX" beside `path`, for mkstemp, NAME cut short where
// the whole would not fit in NAME_MAX bytes.
std::string TemporaryTemplate(const std::string& path) {
  const std::size_t room = NAME_MAX - 1 - kTemporarySuffix.size();
  return DirectoryOf(path) + "." + std::string(WholeCharactersIn(BaseOf(path), room)) +
         std::string(kTemporarySuffix);
}

// The mode a new file gets under the process's umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return kNewFileMode & ~mask;
}

// Whether `link` is one of /proc's links, which name an open file or a
// process's part rather than a path.
bool IsProcLink(const std::string& link) {
  struct statfs where {};
  const std::string directory = DirectoryOf(link);
  return statfs(directory.empty() ? "." : directory.c_str(), &where) == 0 &&
         where.f_type == PROC_SUPER_MAGIC;
}

// The path's links followed as the kernel follows them, up to the first
// name that is no link (or does not exist) or is a link of /proc.
std::string FollowLinks(const std::string& path) {
  std::string name = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || IsProcLink(name)) return name;
    std::string target(PATH_MAX, '\0');
    const ssize_t size = readlink(name.c_str(), target.data(), target.size());
    if (size < 0) ThrowSystemError("cannot open", path, errno);
    target.resize(static_cast<std::size_t>(size));
    // A relative target is relative to the link's directory.
    name = target.starts_with('/') ? target : DirectoryOf(name) + target;
  }
  ThrowSystemError("cannot open", path, ELOOP);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The descriptor that `link` in /proc stands for when it is one of the
// program's own, else nothing.
std::optional<int> OwnDescriptor(const std::string& link) {
  const std::string base = BaseOf(link);
  int fd = -1;
  const auto [end, error] = std::from_chars(base.data(), base.data() + base.size(), fd);
  if (error != std::errc() || end != base.data() + base.size() ||
      !SameFile(DirectoryOf(link), kOwnDescriptors)) {
    return std::nullopt;
  }
  return fd;
}

// Opens for writing what stands at `name`, waiting (as for a pipe without a
// reader) until a signal ends the wait; a descriptor of the program's own is
// written through a copy of it, as it stands.
int OpenInPlace(const std::string& name, const std::string& path) {
  const std::optional<int> own = OwnDescriptor(name);
  const int fd =
      own ? fcntl(*own, F_DUPFD_CLOEXEC, 0) : OpenUnlessInterrupted(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError("cannot open", path, errno);
  return fd;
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
    if (done < 0 && errno != EINTR) ThrowSystemError("cannot write", name_, errno);
    // A write that a signal cut short, or stopped before its first byte,
    // ends here after Ctrl+C rather than waiting again.
    if (done < static_cast<ssize_t>(used_ - written)) ThrowIfInterrupted();
    if (done > 0) written += static_cast<std::size_t>(done);
  }
  used_ = 0;
}

OutputTarget::OutputTarget() : fd_(STDOUT_FILENO), buffer_(fd_, kStandardOutputName) {}

OutputTarget::OutputTarget(const std::string& path) : OutputTarget(path, Open(path)) {}

OutputTarget::OutputTarget(const std::string& path, OpenedFile file)
    : path_(path),
      temporary_(std::move(file.temporary)),
      destination_(std::move(file.destination)),
      fd_(file.fd),
      buffer_(fd_, path) {
  if (!temporary_.empty()) SetFileToRemoveOnForcedExit(temporary_);
}

OutputTarget::OpenedFile OutputTarget::Open(const std::string& path) {
  std::string destination = FollowLinks(path);
  struct stat existing {};
  const bool exists = lstat(destination.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return {OpenInPlace(destination, path), "", ""};
  std::string temporary = TemporaryTemplate(destination);
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) ThrowSystemError("cannot create a file beside", destination, errno);
  // mkstemp makes the file private: give it the mode of the file it replaces,
  // or the one a new file would get.
  fchmod(fd, exists ? existing.st_mode & kPermissionBits : NewFileMode());
  return {fd, std::move(temporary), std::move(destination)};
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
  const int renamed = rename(written.c_str(), destination_.c_str());
  const int rename_error = errno;
  if (renamed != 0) unlink(written.c_str());
  SetFileToRemoveOnForcedExit("");
  if (renamed != 0) ThrowSystemError("cannot create", destination_, rename_error);
}

std::unique_ptr<OutputTarget> OpenOutputTarget(const std::optional<std::string>& path) {
  if (!path || *path == kStandardOutputPath) return std::make_unique<OutputTarget>();
  return std::make_unique<OutputTarget>(*path);
}

}  // namespace tessary
