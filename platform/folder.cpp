/*
 * Works on folders through open descriptors, so that entries are found in the same folder even
 * when its path is renamed meanwhile. openFolder or openSubfolder fills in a Folder, which owns
 * its descriptor and closes it; the calls on entries take that Folder and a name that isEntryName
 * must accept before the system sees it. Outcomes come back as error numbers, and nothing here
 * stops the program. listRegularFiles filters what listFolder gathers, and listFolder turns to
 * entryKind where the directory read does not tell an entry's kind.
 */
#include "platform/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/error_numbers.h"

namespace qsl {
namespace {

std::string shownFolderName(std::string_view path) { return path.empty() ? std::string(".") : std::string(path); }

std::string inside(const Folder& parent, std::string_view name) {
  std::string shown = parent.name;
  if (shown == ".") shown.clear();
  if (!shown.empty() && shown.back() != '/') shown.push_back('/');
  return shown.append(name);
}

// Repeats a call of unlinkat's shape until a signal no longer cuts it short. errno is left as the
// last try set it, for the caller to translate.
int retryOnInterrupt(int (*call)(int, const char*, int), int fd, const char* name, int flags) {
  int result;
  do result = call(fd, name, flags);
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

// The source's fd becomes -1, so only the new owner closes the descriptor.
Folder::Folder(Folder&& other) noexcept : fd(std::exchange(other.fd, -1)), name(std::move(other.name)) {}
Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    fd = std::exchange(other.fd, -1);
    name = std::move(other.name);
  }
  return *this;
}
Folder::~Folder() {
  if (fd >= 0) ::close(fd);
}

bool isOpen(const Folder& folder) { return folder.fd >= 0; }

// Keeps a name to one step below its folder: a slash or ".." could lead elsewhere, and a zero byte
// would cut the C string short.
bool isEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int openFolder(std::string_view path, Folder& folder) {
  // Closes the folder held before, also when the new open fails; the name is filled in first so
  // that a failure can be reported with it.
  folder = Folder();
  folder.name = shownFolderName(path);
  if (path.find('\0') != std::string_view::npos) return kFileNotFound;
  std::string cPath = path.empty() ? std::string(".") : std::string(path);
  int fd;
  // O_DIRECTORY makes the open fail with ENOTDIR on anything but a folder, which comes back as
  // kPathNotFound. Symlinks in this path are followed, unlike the entry name in openSubfolder.
  do fd = ::open(cPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errorNumberForErrno(errno);
  folder.fd = fd;
  return kNoError;
}

int openSubfolder(const Folder& parent, std::string_view name, Folder& folder) {
  folder = Folder();
  folder.name = inside(parent, name);
  if (!isEntryName(name)) return kFileNotFound;
  if (!isOpen(parent)) return kFileNotOpen;
  std::string cName(name);
  int fd;
  do fd = ::openat(parent.fd, cName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? kAccessDenied : errorNumberForErrno(errno);  // ELOOP: a symlink
  folder.fd = fd;
  return kNoError;
}

// A parent that is not open has fd -1, so mkdirat fails with EBADF and the caller gets
// kFileNotOpen without a test here. A name already taken gives EEXIST, which comes back as
// kAccessDenied.
int makeSubfolder(const Folder& parent, std::string_view name) {
  if (!isEntryName(name)) return kFileNotFound;
  std::string cName(name);
  // As the umask allows, so that a group setup of DataDir carries into it.
  return ::mkdirat(parent.fd, cName.c_str(), 0777) == 0 ? kNoError : errorNumberForErrno(errno);
}

int removeSubfolder(const Folder& parent, std::string_view name) {
  if (!isEntryName(name)) return kFileNotFound;
  std::string cName(name);
  // AT_REMOVEDIR makes unlinkat act as rmdir: it takes an empty folder only, and fails on a file.
  return retryOnInterrupt(::unlinkat, parent.fd, cName.c_str(), AT_REMOVEDIR) == 0 ? kNoError
                                                                                  : errorNumberForErrno(errno);
}

// A missing entry is an answer and not a failure, so kNoError comes with EntryKind::missing, also
// for a name that cannot be an entry. A caller must look at both the result and the kind. A
// symlink is not followed and counts as EntryKind::other.
int entryKind(const Folder& folder, std::string_view name, EntryKind& kind) {
  kind = EntryKind::missing;
  if (!isEntryName(name)) return kNoError;
  std::string cName(name);
  struct stat info{};
  if (::fstatat(folder.fd, cName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kNoError : errorNumberForErrno(errno);
  kind = S_ISREG(info.st_mode) ? EntryKind::regularFile : S_ISDIR(info.st_mode) ? EntryKind::folder : EntryKind::other;
  return kNoError;
}

int entryIdentity(const Folder& folder, std::string_view name, EntryIdentity& identity) {
  identity = EntryIdentity{};
  if (!isEntryName(name)) return kNoError;
  std::string cName(name);
  struct stat info{};
  if (::fstatat(folder.fd, cName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kNoError : errorNumberForErrno(errno);
  // Inode numbers are unique only within one device, so both are needed to tell whether two looks
  // met the same entry.
  identity = {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return kNoError;
}

int listFolder(const Folder& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (!isOpen(folder)) return kFileNotOpen;
  // A descriptor of its own: the folder's own keeps its place for others.
  int fd;
  do fd = ::openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errorNumberForErrno(errno);
  // On success the directory stream owns fd and closedir closes it; on failure it is still this
  // function's to close.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    // Translated before the close, which could overwrite errno.
    int failure = errorNumberForErrno(errno);
    ::close(fd);
    return failure;
  }
  int failure = kNoError;
  for (;;) {
    // Cleared for each read, because a null from readdir means a failure only when errno has been
    // set.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) failure = errorNumberForErrno(errno);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry found{std::string(name), EntryKind::other};
    switch (entry->d_type) {
      case DT_REG: found.kind = EntryKind::regularFile; break;
      case DT_DIR: found.kind = EntryKind::folder; break;
      // Some file systems do not report a type with the name, so the entry is looked at
      // separately.
      case DT_UNKNOWN:
        // This break leaves only the switch; the test of `failure` after the switch is what ends
        // the loop.
        if ((failure = entryKind(folder, name, found.kind)) != kNoError) break;
        if (found.kind == EntryKind::missing) continue;  // gone since it was read
        break;
      default: break;
    }
    if (failure != kNoError) break;
    entries.push_back(std::move(found));
  }
  ::closedir(dir);
  // A listing cut short by a failure is emptied, so entries are handed over only when the whole
  // folder was read.
  if (failure != kNoError) {
    entries.clear();
    return failure;
  }
  // readdir gives no useful order. Names compare byte by byte, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return kNoError;
}

int listRegularFiles(const Folder& folder, std::vector<std::string>& names) {
  names.clear();
  std::vector<FolderEntry> entries;
  if (int failure = listFolder(folder, entries); failure != kNoError) return failure;
  // Names are moved out of the local list and keep the order that listFolder sorted them into.
  for (FolderEntry& entry : entries)
    if (entry.kind == EntryKind::regularFile) names.push_back(std::move(entry.name));
  return kNoError;
}

int removeEntry(const Folder& folder, std::string_view name) {
  if (!isEntryName(name)) return kFileNotFound;
  if (!isOpen(folder)) return kFileNotOpen;
  std::string cName(name);
  // With flags 0, unlinkat removes files and symlinks but fails on a folder; removeSubfolder is
  // for those.
  return retryOnInterrupt(::unlinkat, folder.fd, cName.c_str(), 0) == 0 ? kNoError : errorNumberForErrno(errno);
}

int renameEntry(const Folder& fromFolder, std::string_view from, const Folder& toFolder, std::string_view to) {
  if (!isEntryName(from) || !isEntryName(to)) return kFileNotFound;
  if (!isOpen(fromFolder) || !isOpen(toFolder)) return kFileNotOpen;
  std::string cFrom(from), cTo(to);
  // An existing file under `to` is replaced in one step, so a reader finds either the old file or
  // the new one. Both folders must be on the same file system: otherwise the call fails with
  // EXDEV, which comes back as kAccessDenied.
  return ::renameat(fromFolder.fd, cFrom.c_str(), toFolder.fd, cTo.c_str()) == 0 ? kNoError
                                                                                  : errorNumberForErrno(errno);
}

int syncFolder(const Folder& folder) {
  if (!isOpen(folder)) return kFileNotOpen;
  // Syncing a file does not by itself secure its name, so a file just made or renamed needs its
  // folder synced too.
  return ::fsync(folder.fd) == 0 ? kNoError : errorNumberForErrno(errno);
}

// False also when either folder is not open or cannot be looked at, so it does not prove that the
// two differ.
bool sameFolder(const Folder& a, const Folder& b) {
  struct stat first{}, second{};
  return isOpen(a) && isOpen(b) && ::fstat(a.fd, &first) == 0 && ::fstat(b.fd, &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

FolderState folderState(std::string_view path) {
  struct stat info{};
  std::string cPath = path.empty() ? std::string(".") : std::string(path);
  // stat follows symlinks, so a link to a folder counts as a folder, and one whose target is gone
  // gives ENOENT and counts as missing.
  if (::stat(cPath.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? FolderState::folder : FolderState::notAFolder;
  if (errno == ENOENT) return FolderState::missing;
  return errno == ENOTDIR ? FolderState::notAFolder : FolderState::folder;
}

}  // namespace qsl
