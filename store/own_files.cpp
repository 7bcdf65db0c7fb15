#include "store/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/error_numbers.h"

namespace qsl {
namespace {

// A name of one part only: no "/", no NUL, not "." or "..".
bool isOneName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int failed() { return errorNumberForErrno(errno); }

}  // namespace

int openDataDirFolder(const DataDir& dataDir, File& folder) {
  // A descriptor of its own on the folder DataDir opened when it was formed:
  // the name is not walked again.
  if (dataDir.folder == nullptr) return dataDir.openError;
  int fd = ::fcntl(dataDir.folder->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return failed();
  folder.fd = fd;
  std::string path = dataDir.empty() ? std::string(".") : dataDir.str();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  folder.name = path;
  return kNoError;
}

int openFolderIn(const File& parent, std::string_view name, bool create, File& folder) {
  if (!isOneName(name)) return kFileNotFound;
  std::string own(name);
  if (create && ::mkdirat(parent.fd, own.c_str(), 0777) != 0 && errno != EEXIST) return failed();
  int fd = ::openat(parent.fd, own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failed();
  folder.fd = fd;
  folder.name = parent.name + "/" + own;
  return kNoError;
}

int openFileIn(const File& folder, std::string_view name, int flags, int mode, File& file) {
  // The platform's one opener, on the folder's descriptor, borrowed for the call.
  Folder borrowed;
  borrowed.fd = folder.fd;
  borrowed.name = folder.name;
  Access access = (flags & O_CREAT) != 0 ? Access::createNew : (flags & O_ACCMODE) == O_RDONLY ? Access::read : Access::readWrite;
  int failure = openInFolder(borrowed, name, access, file, static_cast<unsigned>(mode));
  borrowed.fd = -1;  // the folder stays its owner's
  return failure;
}

int readFileIn(const File& folder, std::string_view name, std::string& bytes, std::size_t most) {
  File file;
  int failure = openFileIn(folder, name, O_RDONLY, 0, file);
  if (failure != kNoError) return failure;
  bytes.assign(std::min<std::size_t>(static_cast<std::size_t>(file.sizeWhenOpened), most), '\0');
  std::size_t done = 0;
  failure = readBytesAtReporting(file, 0, bytes.data(), bytes.size(), done);
  bytes.resize(done);
  closeFileReporting(file);
  return failure;
}

int replaceFileIn(const File& folder, std::string_view name, std::string_view bytes, int mode) {
  std::string temporary = "." + std::string(name) + ".tmp" + std::to_string(::getpid());
  removeFileIn(folder, temporary);
  File file;
  int failure = openFileIn(folder, temporary, O_WRONLY | O_CREAT | O_EXCL, mode, file);
  if (failure != kNoError) return failure;
  failure = writeBytesReporting(file, bytes);
  if (failure == kNoError && ::fsync(file.fd) != 0) failure = failed();
  int closed = closeFileReporting(file);
  if (failure == kNoError) failure = closed;
  if (failure == kNoError) failure = renameFileIn(folder, temporary, name);
  if (failure != kNoError) {
    removeFileIn(folder, temporary);
    return failure;
  }
  return syncFolder(folder);
}

int removeFileIn(const File& folder, std::string_view name) {
  if (!isOneName(name)) return kFileNotFound;
  if (::unlinkat(folder.fd, std::string(name).c_str(), 0) != 0 && errno != ENOENT) return failed();
  return kNoError;
}

int renameFileIn(const File& folder, std::string_view from, std::string_view to) {
  if (!isOneName(from) || !isOneName(to)) return kFileNotFound;
  if (::renameat(folder.fd, std::string(from).c_str(), folder.fd, std::string(to).c_str()) != 0) return failed();
  return kNoError;
}

int regularFilesIn(const File& folder, std::vector<std::string>& names) {
  // The platform's listing, on a descriptor of the folder's own.
  Folder view;
  view.fd = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
  if (view.fd < 0) return failed();
  view.name = folder.name;
  return listRegularFiles(view, names);
}

int syncFolder(const File& folder) {
  // A folder that cannot be synced (some file systems refuse) is passed over,
  // as the store's own folder syncs pass it over.
  ::fsync(folder.fd);
  return kNoError;
}

}  // namespace qsl
