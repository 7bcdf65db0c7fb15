#include "store/bulletin_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/error_numbers.h"

namespace qsl {
namespace {

constexpr std::string_view kOriginPrefix = "QSLFILTER FROM ";
constexpr std::string_view kOriginMiddle = " TO ";
constexpr std::string_view kSpoolSuffix = ".bul";
constexpr std::size_t kLongestOriginWord = 12;
constexpr std::size_t kLongestSpoolName = 64;

// A descriptor that closes itself.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

int lastError() { return errorNumberForErrno(errno); }

std::string spoolFolderPath(const DataDir& dataDir) {
  StorePath path = storePath(dataDir, kBulletinSpoolFolder);
  return path.error == kNoError ? path.path.str() : std::string();
}

// A folder of our own in `parent` (AT_FDCWD: `name` is a path), never reached
// through a symlink; made when missing. -1 with errno set when that fails.
int openOwnFolder(int parent, const std::string& name, bool make) {
  int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name.c_str(), flags);
  if (fd < 0 && errno == ENOENT && make) {
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    fd = ::openat(parent, name.c_str(), flags);
  }
  return fd;
}

int openSpoolFolder(const DataDir& dataDir, bool make) {
  std::string path = spoolFolderPath(dataDir);
  if (path.empty()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return openOwnFolder(AT_FDCWD, path, make);
}

bool isSpoolName(std::string_view name) {
  if (name.size() <= kSpoolSuffix.size() || name.size() > kLongestSpoolName || !name.ends_with(kSpoolSuffix))
    return false;
  name.remove_suffix(kSpoolSuffix.size());
  if (name.front() < '0' || name.front() > '9') return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

bool isRegularHere(int folder, const char* name, struct stat& info) {
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// The regular files of a folder: names (those of the spool's form when asked)
// and their bytes together. The error number of a failed read.
int filesIn(int folder, bool spoolNamesOnly, std::vector<std::string>* names, std::int64_t* bytes) {
  int copy = ::dup(folder);
  if (copy < 0) return lastError();
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return lastError();
  }
  ::rewinddir(dir);
  int failure = kNoError;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) failure = lastError();
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (spoolNamesOnly && !isSpoolName(name)) continue;
    struct stat info{};
    if (!isRegularHere(folder, entry->d_name, info)) continue;
    if (names) names->emplace_back(name);
    if (bytes) *bytes += static_cast<std::int64_t>(info.st_size);
  }
  ::closedir(dir);
  return failure;
}

std::int64_t spoolBytes(int folder) {
  std::int64_t bytes = 0;
  filesIn(folder, false, nullptr, &bytes);
  Descriptor kept(::openat(folder, std::string(kKeptBulletinsFolder).c_str(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (kept.fd >= 0) filesIn(kept.fd, false, nullptr, &bytes);
  return bytes;
}

std::string arrivalName() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char name[kLongestSpoolName + 1];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.%09ld-%ld%s", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(now.tv_nsec),
                static_cast<long>(::getpid()), std::string(kSpoolSuffix).c_str());
  return name;
}

std::string originWord(std::string_view word) {
  bool sound = !word.empty() && word.size() <= kLongestOriginWord;
  for (char c : word) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '/' || c == '#' || c == '.';
    sound = sound && allowed;
  }
  return sound ? std::string(word) : std::string("?");
}

// The body, at most `largest` + 1 bytes of it (one more tells it is too large).
int readBody(std::string_view bodyFile, std::int64_t largest, std::string& body) {
  std::string path(bodyFile);
  if (path.empty() || path.find('\0') != std::string::npos) return kFileNotFound;
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) return lastError();
  struct stat info{};
  if (::fstat(file.fd, &info) != 0) return lastError();
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  std::size_t wanted = static_cast<std::size_t>(largest) + 1;
  body.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(info.st_size) + 1));
  std::size_t filled = 0;
  for (;;) {
    if (filled == body.size()) {
      if (body.size() >= wanted) break;
      body.resize(std::min(wanted, body.size() * 2 + 4096));
    }
    ssize_t n = ::read(file.fd, body.data() + filled, body.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  body.resize(filled);
  return kNoError;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return lastError();
    if (n == 0) return kDiskFull;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return kNoError;
}

SpoolResult failedAt(std::string path, std::string_view operation, int error) {
  SpoolResult result;
  result.outcome = SpoolOutcome::failed;
  result.path = std::move(path);
  result.operation = operation;
  result.error = error;
  return result;
}

}  // namespace

BulletinOrigin originOf(std::string_view sender, std::string_view recipient) {
  return {originWord(sender), originWord(recipient)};
}

SpoolResult spoolBulletin(const DataDir& dataDir, std::string_view bodyFile, const BulletinOrigin& origin,
                          const SpoolLimits& limits) {
  std::string folderPath = spoolFolderPath(dataDir);
  std::string body;
  int failure = readBody(bodyFile, limits.largestBulletin, body);
  if (failure != kNoError) return failedAt(std::string(bodyFile), "reading", failure);
  SpoolResult result;
  result.bodySize = static_cast<std::int64_t>(body.size());
  if (result.bodySize > limits.largestBulletin) {
    result.outcome = SpoolOutcome::tooLarge;
    return result;
  }
  Descriptor folder(openSpoolFolder(dataDir, true));
  if (folder.fd < 0) return failedAt(folderPath, "opening", lastError());
  std::string header = std::string(kOriginPrefix) + origin.sender + std::string(kOriginMiddle) + origin.recipient + "\r\n";
  std::int64_t size = static_cast<std::int64_t>(header.size() + body.size());
  if (spoolBytes(folder.fd) + size > limits.largestSpool) {
    result.outcome = SpoolOutcome::spoolFull;
    result.path = folderPath;
    return result;
  }
  std::string name = arrivalName();
  std::string temporary = "." + name;
  std::string path = folderPath + "/" + name;
  Descriptor file(::openat(folder.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (file.fd < 0) return failedAt(folderPath + "/" + temporary, "creating", lastError());
  std::string_view operation;
  if ((failure = writeAll(file.fd, header + body)) != kNoError) {
    operation = "writing";
  } else if (::fsync(file.fd) != 0) {
    failure = lastError();
    operation = "flushing";
  } else if (::renameat(folder.fd, temporary.c_str(), folder.fd, name.c_str()) != 0) {
    failure = lastError();
    operation = "renaming";
  }
  if (failure != kNoError) {
    ::unlinkat(folder.fd, temporary.c_str(), 0);
    return failedAt(path, operation, failure);
  }
  ::fsync(folder.fd);  // the rename has happened; this only hastens it to the disk
  result.outcome = SpoolOutcome::spooled;
  result.path = path;
  return result;
}

int listSpooledBulletins(const DataDir& dataDir, std::vector<std::string>& names) {
  names.clear();
  Descriptor folder(openSpoolFolder(dataDir, false));
  if (folder.fd < 0) return lastError();
  int failure = filesIn(folder.fd, true, &names, nullptr);
  std::sort(names.begin(), names.end());
  return failure;
}

int openSpooledBulletin(const DataDir& dataDir, std::string_view name, LineReader& reader, BulletinOrigin& origin) {
  reader.position = reader.filled = 0;
  reader.fileOffset = 0;
  reader.sawEndOfData = false;
  reader.file.fd = -1;
  reader.file.name = spooledBulletinPath(dataDir, name);
  if (!isSpoolName(name)) return kFileNotFound;
  Descriptor folder(openSpoolFolder(dataDir, false));
  if (folder.fd < 0) return lastError();
  int fd = ::openat(folder.fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return lastError();
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  reader.file.fd = fd;
  reader.file.sizeWhenOpened = static_cast<std::int64_t>(info.st_size);
  reader.file.device = static_cast<std::uint64_t>(info.st_dev);
  reader.file.inode = static_cast<std::uint64_t>(info.st_ino);
  origin = {"?", "?"};
  Line first = readLine(reader);
  std::string_view line = first.view();
  std::size_t middle = line.find(kOriginMiddle, kOriginPrefix.size());
  if (line.starts_with(kOriginPrefix) && middle != std::string_view::npos) {
    origin = originOf(line.substr(kOriginPrefix.size(), middle - kOriginPrefix.size()),
                      line.substr(middle + kOriginMiddle.size()));
  } else {
    rewindLines(reader);
  }
  return kNoError;
}

std::string spooledBulletinPath(const DataDir& dataDir, std::string_view name) {
  return spoolFolderPath(dataDir) + "/" + std::string(name);
}

std::string keptBulletinPath(const DataDir& dataDir, std::string_view name) {
  return spoolFolderPath(dataDir) + "/" + std::string(kKeptBulletinsFolder) + "/" + std::string(name);
}

int removeSpooledBulletin(const DataDir& dataDir, std::string_view name) {
  Descriptor folder(openSpoolFolder(dataDir, false));
  if (folder.fd < 0) return lastError();
  if (::unlinkat(folder.fd, std::string(name).c_str(), 0) != 0) return lastError();
  return ::fsync(folder.fd) == 0 ? kNoError : lastError();
}

int keepSpooledBulletin(const DataDir& dataDir, std::string_view name) {
  Descriptor folder(openSpoolFolder(dataDir, false));
  if (folder.fd < 0) return lastError();
  Descriptor kept(openOwnFolder(folder.fd, std::string(kKeptBulletinsFolder), true));
  if (kept.fd < 0) return lastError();
  std::string own(name);
  if (::renameat(folder.fd, own.c_str(), kept.fd, own.c_str()) != 0) return lastError();
  if (::fsync(kept.fd) != 0) return lastError();
  return ::fsync(folder.fd) == 0 ? kNoError : lastError();
}

}  // namespace qsl
