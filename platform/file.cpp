/*
 * Turns POSIX descriptors into owned File objects and moves bytes through them. The open functions
 * meet in openAt, which fills in the descriptor, size, device and inode only after its checks have
 * passed; an fd of -1 means closed. Reads and writes by position loop over pread and pwrite, so
 * the descriptor's own position matters only to writeBytesReporting. Several operations come as a
 * pair: a reporting form that returns an error number, and a stopping form around it that ends the
 * program through stopWithRuntimeError.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/error_numbers.h"
#include "platform/stop.h"

namespace qsl {
namespace {

[[noreturn]] void stopOn(int posixErrno, const char* operation, const File& file) {
  stopWithRuntimeError(errorNumberForErrno(posixErrno), operation, file.name);
}

int flagsFor(Access access) {
  switch (access) {
    case Access::read: return O_RDONLY;
    case Access::readWrite: return O_RDWR;
    case Access::append: return O_WRONLY | O_APPEND;
    case Access::create: return O_RDWR | O_CREAT | O_TRUNC;
    case Access::createNew: return O_RDWR | O_CREAT | O_EXCL;
    case Access::openOrCreate: return O_RDWR | O_CREAT;
  }
  // Reached only by a value outside the enumerators.
  return O_RDONLY;
}

// The open itself: never blocking (a FIFO would wait for a writer), then only a
// regular file is kept, and the descriptor goes back to blocking I/O.
// Files are made read and write for all, as the umask allows, unless the
// caller asks less: a sysop's group and umask decide who else may write the store.
int openAt(int folderFd, const std::string& name, int flags, File& file, unsigned mode = 0666) {
  int fd;
  do {
    fd = ::openat(folderFd, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  // With O_NOFOLLOW, ELOOP means that the entry itself is a symlink, which counts as access denied
  // (5). Without the flag it means too many links along a path, and errorNumberForErrno makes it
  // 3.
  if (fd < 0) return errno == ELOOP && (flags & O_NOFOLLOW) != 0 ? kAccessDenied : errorNumberForErrno(errno);
  struct stat info{};
  int failure = kNoError;
  // The look goes through the descriptor and not the name, so it judges the very file that was
  // opened even if the name has changed hands since. The F_SETFL that follows clears O_NONBLOCK by
  // leaving it out, and masks off the flags that matter only at the open.
  if (::fstat(fd, &info) != 0) failure = errorNumberForErrno(errno);
  else if (!S_ISREG(info.st_mode)) failure = kAccessDenied;
  else if (::fcntl(fd, F_SETFL, flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_NOFOLLOW)) != 0) failure = errorNumberForErrno(errno);
  if (failure != kNoError) {
    ::close(fd);
    return failure;
  }
  // Set only after the checks, so a failed open leaves the File closed. After Access::create the
  // size is 0, because the open has already emptied the file.
  file.fd = fd;
  file.sizeWhenOpened = static_cast<std::int64_t>(info.st_size);
  file.device = static_cast<std::uint64_t>(info.st_dev);
  file.inode = static_cast<std::uint64_t>(info.st_ino);
  return kNoError;
}

// The name for error reports: folder "data" and name "x" show as "data/x", folder "." and name "x"
// as just "x".
std::string shownInside(const Folder& folder, std::string_view name) {
  std::string shown = folder.name == "." ? std::string() : folder.name;
  if (!shown.empty() && shown.back() != '/') shown.push_back('/');
  return shown.append(name);
}

}  // namespace

// The source is left with fd -1, so its destructor closes nothing and the descriptor keeps a
// single owner.
File::File(File&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      name(std::move(other.name)),
      sizeWhenOpened(other.sizeWhenOpened),
      device(other.device),
      inode(other.inode) {}

File& File::operator=(File&& other) noexcept {
  // Without this test, a move onto itself would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    name = std::move(other.name);
    sizeWhenOpened = other.sizeWhenOpened;
    device = other.device;
    inode = other.inode;
  }
  return *this;
}

File::~File() {
  if (fd >= 0) ::close(fd);
}

bool isOpen(const File& file) { return file.fd >= 0; }

int openFile(std::string_view path, Access access, File& file) {
  // Whatever the File held before is closed here, even if the open then fails. The name is set
  // ahead of the checks so that a caller can still report it.
  file = File();
  file.name = std::string(path);
  // A zero byte would end the C string early, and the system would open a different, shorter name.
  if (path.empty() || path.find('\0') != std::string_view::npos) return kFileNotFound;
  return openAt(AT_FDCWD, std::string(path), flagsFor(access), file);
}

int openInFolder(const Folder& folder, std::string_view name, Access access, File& file, unsigned mode) {
  file = File();
  file.name = shownInside(folder, name);
  if (!isEntryName(name)) return kFileNotFound;
  if (!isOpen(folder)) return kFileNotOpen;
  // The name is a single entry by now, so O_NOFOLLOW covers the whole lookup and the open cannot
  // lead out of the folder.
  return openAt(folder.fd, std::string(name), flagsFor(access) | O_NOFOLLOW, file, mode);
}

int openForReading(std::string_view path, File& file) { return openFile(path, Access::read, file); }
int openForAppending(std::string_view path, File& file) { return openFile(path, Access::append, file); }
int createFile(std::string_view path, File& file) { return openFile(path, Access::create, file); }
int createFileExclusively(std::string_view path, File& file) { return openFile(path, Access::createNew, file); }

std::int64_t fileSize(File& file) {
  struct stat info{};
  if (!isOpen(file)) stopWithRuntimeError(kFileNotOpen, "reading", file.name);
  if (::fstat(file.fd, &info) != 0) stopOn(errno, "reading", file);
  return static_cast<std::int64_t>(info.st_size);
}

// The division drops a partial record at the end: 1000 bytes in records of 300 count as 3.
// recordSize must not be 0.
std::int64_t recordCount(File& file, std::size_t recordSize) {
  return fileSize(file) / static_cast<std::int64_t>(recordSize);
}

// Reaching the end of the file is no failure: asked for 100 bytes with 60 left, the loop gets 60,
// then 0, and returns kNoError with `done` at 60. Callers that need the full count must compare it
// themselves. After a failed read, `done` still tells how many bytes arrived before it.
int readBytesAtReporting(const File& file, std::int64_t offset, void* into, std::size_t count, std::size_t& done) {
  done = 0;
  if (!isOpen(file)) return kFileNotOpen;
  char* bytes = static_cast<char*>(into);
  while (done < count) {
    ssize_t n = ::pread(file.fd, bytes + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorNumberForErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return kNoError;
}

std::size_t readBytesAt(File& file, std::int64_t offset, void* into, std::size_t count) {
  std::size_t done = 0;
  if (int failure = readBytesAtReporting(file, offset, into, count, done); failure != kNoError)
    stopWithRuntimeError(failure, "reading", file.name);
  return done;
}

void readRecord(File& file, std::int64_t recordNumber, std::size_t recordSize, void* into) {
  // Refused before the multiplication, and reported with the same number as a record past the end
  // of the file.
  if (recordNumber < 0) stopWithRuntimeError(kReadError, "reading", file.name);
  // Records count from 0: record 3 of 128 bytes starts at offset 384.
  std::int64_t offset = recordNumber * static_cast<std::int64_t>(recordSize);
  if (readBytesAt(file, offset, into, recordSize) != recordSize)
    stopWithRuntimeError(kReadError, "reading", file.name);
}

void writeBytesAt(File& file, std::int64_t offset, const void* from, std::size_t count) {
  if (!isOpen(file)) stopWithRuntimeError(kFileNotOpen, "writing", file.name);
  std::size_t done = 0;
  const char* bytes = static_cast<const char*>(from);
  while (done < count) {
    ssize_t n = ::pwrite(file.fd, bytes + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      stopOn(errno, "writing", file);
    }
    // A write that moves nothing would keep this loop turning forever, so it is taken as a full
    // disk.
    if (n == 0) stopWithRuntimeError(kDiskFull, "writing", file.name);
    done += static_cast<std::size_t>(n);
  }
}

// Writes where the descriptor stands, which is the end of the file for one opened with
// Access::append. After a failure the bytes that already went out stay in the file.
int writeBytesReporting(File& file, std::string_view bytes) {
  if (!isOpen(file)) return kFileNotOpen;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorNumberForErrno(errno);
    }
    if (n == 0) return kDiskFull;
    done += static_cast<std::size_t>(n);
  }
  return kNoError;
}

void writeRecord(File& file, std::int64_t recordNumber, std::size_t recordSize, const void* from) {
  if (recordNumber < 0) stopWithRuntimeError(kDiskFull, "writing", file.name);
  writeBytesAt(file, recordNumber * static_cast<std::int64_t>(recordSize), from, recordSize);
}

int closeFileReporting(File& file) {
  if (!isOpen(file)) return kFileNotOpen;
  // The descriptor is given up before the close, so that neither a second call nor the destructor
  // can close the same number again after the system has handed it to another file.
  int fd = std::exchange(file.fd, -1);
  // On Linux the descriptor is released even when close is interrupted, so EINTR counts as closed
  // and must not be retried.
  if (::close(fd) != 0 && errno != EINTR) return errorNumberForErrno(errno);
  return kNoError;
}

void closeFile(File& file) {
  int failure = closeFileReporting(file);
  if (failure != kNoError) stopWithRuntimeError(failure, "closing", file.name);
}

namespace {
// Whether the name, looked up from `folderFd` (AT_FDCWD: as a path), names the
// open file: the same device and inode.
bool namesFile(int folderFd, std::string_view name, int lookFlags, const File& file) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  std::string cName(name);
  struct stat info{};
  // A look that fails for whatever reason gives the same answer as a name that now belongs to
  // another file.
  if (::fstatat(folderFd, cName.c_str(), &info, lookFlags) != 0) return false;
  return static_cast<std::uint64_t>(info.st_dev) == file.device && static_cast<std::uint64_t>(info.st_ino) == file.inode;
}
}  // namespace

// The look flags match the way each kind of file is opened: 0 follows symlinks as openFile does,
// while nameStillNames looks at the entry itself, as openInFolder does.
bool pathStillNames(std::string_view path, const File& file) { return namesFile(AT_FDCWD, path, 0, file); }

bool nameStillNames(const Folder& folder, std::string_view name, const File& file) {
  return isEntryName(name) && isOpen(folder) && namesFile(folder.fd, name, AT_SYMLINK_NOFOLLOW, file);
}

const char* mapForReading(const File& file, std::size_t size) {
  if (!isOpen(file) || size == 0) return nullptr;
  // The mapping outlives the descriptor and lasts until unmapBytes is called with the same size.
  // The file must not be cut shorter while it is mapped: touching a page beyond its new end raises
  // SIGBUS.
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
  return bytes == MAP_FAILED ? nullptr : static_cast<const char*>(bytes);
}

void unmapBytes(const char* bytes, std::size_t size) {
  if (bytes != nullptr) ::munmap(const_cast<char*>(bytes), size);
}

// ftruncate also lengthens: a size beyond the present end fills the gap with zero bytes.
int truncateFileReporting(File& file, std::int64_t size) {
  if (!isOpen(file)) return kFileNotOpen;
  int result;
  do result = ::ftruncate(file.fd, static_cast<off_t>(size));
  while (result != 0 && errno == EINTR);
  return result == 0 ? kNoError : errorNumberForErrno(errno);
}

void truncateFile(File& file, std::int64_t size) {
  if (int failure = truncateFileReporting(file, size); failure != kNoError)
    stopWithRuntimeError(failure, "truncating", file.name);
}

int removeFileReporting(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return kFileNotFound;
  std::string cPath(path);
  // unlink removes the name itself, so a symlink goes and its target stays. A file that is still
  // open lives on until its last descriptor closes.
  if (::unlink(cPath.c_str()) != 0) return errorNumberForErrno(errno);
  return kNoError;
}

void removeFile(std::string_view path) {
  int failure = removeFileReporting(path);
  if (failure != kNoError) stopWithRuntimeError(failure, "deleting", path);
}

}  // namespace qsl
