/*
 * Copies bulletins into a spool folder and hands them out again. spoolBulletin reads the body
 * under a size limit, puts an origin line before it, checks the room left, then writes a hidden
 * temporary file, syncs it and renames it. On the other side listSpooledBulletins gives names,
 * openSpooledBulletin takes the origin line off again, and the bulletin is then removed or moved
 * to the kept folder. Spool entries are reached by name from an open Folder; the full path strings
 * serve for reports.
 */
#include "store/bulletin_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/error_numbers.h"
#include "platform/folder.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {

// spoolBulletin writes this wording and openSpooledBulletin looks for it, so a change makes
// bulletins already in the spool read as having no origin.
constexpr std::string_view kOriginPrefix = "QSLFILTER FROM ";
constexpr std::string_view kOriginMiddle = " TO ";
constexpr std::string_view kSpoolSuffix = ".bul";
constexpr std::size_t kLongestOriginWord = 12;
// Bounds the names isSpoolName accepts and sizes the buffer in arrivalName.
constexpr std::size_t kLongestSpoolName = 64;

// To be called straight after the failed call, before another one changes errno.
int lastError() { return errorNumberForErrno(errno); }

std::string spoolFolderPath(const DataDir& dataDir) {
  StorePath path = storePath(dataDir, kBulletinSpoolFolder);
  return path.error == kNoError ? path.path.str() : std::string();
}

// A folder of our own inside `parent` (never reached through a symlink), made
// when missing and asked to.
int openOwnFolder(const Folder& parent, std::string_view name, bool make, Folder& folder) {
  int failure = openSubfolder(parent, name, folder);
  if (failure != kFileNotFound || !make) return failure;
  makeSubfolder(parent, name);  // a failure shows in the open after it (or it was made meanwhile)
  return openSubfolder(parent, name, folder);
}

// Only spoolBulletin asks for the folder to be made; for the readers a missing spool stays an
// error they return.
int openSpoolFolder(const DataDir& dataDir, bool make, Folder& folder) {
  if (dataDir.folder == nullptr) return dataDir.openError;
  return openOwnFolder(*dataDir.folder, kBulletinSpoolFolder, make, folder);
}

bool isSpoolName(std::string_view name) {
  // The name must be longer than the suffix, so front() below has a character to look at.
  if (name.size() <= kSpoolSuffix.size() || name.size() > kLongestSpoolName || !name.ends_with(kSpoolSuffix))
    return false;
  name.remove_suffix(kSpoolSuffix.size());
  // A leading digit keeps out the temporary files, which start with ".". The characters allowed
  // below include no "/", so an accepted name stays inside the folder.
  if (name.front() < '0' || name.front() > '9') return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; });
}

// The bytes of the regular files of a folder; what cannot be looked at counts nothing.
std::int64_t bytesOfFiles(const Folder& folder) {
  std::vector<std::string> names;
  if (listRegularFiles(folder, names) != kNoError) return 0;
  std::int64_t bytes = 0;
  for (const std::string& name : names) {
    struct stat info{};
    // A file gone since the listing fails here and adds nothing; a symlink put in its place is
    // measured itself, not its target.
    if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) bytes += info.st_size;
  }
  return bytes;
}

// Kept bulletins count against the same limit, so moving one there frees no room. A kept folder
// that can't be opened adds nothing.
std::int64_t spoolBytes(const Folder& spool) {
  Folder kept;
  std::int64_t bytes = bytesOfFiles(spool);
  if (openSubfolder(spool, kKeptBulletinsFolder, kept) == kNoError) bytes += bytesOfFiles(kept);
  return bytes;
}

std::string arrivalName() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char name[kLongestSpoolName + 1];
  // Zero padding gives each time field a fixed width, which makes byte order follow time: 3:04:05
  // becomes 030405. tm counts years from 1900 and months from 0, hence the two additions.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d.%09ld-%ld%s", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(now.tv_nsec),
                static_cast<long>(::getpid()), std::string(kSpoolSuffix).c_str());
  return name;
}

// One bad byte or a word too long turns the whole word into "?"; nothing is trimmed. As blanks are
// refused, a word can't contain the " TO " that parts the two.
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
  // A zero byte would end the path early in the system call and open another file than the one
  // named.
  if (path.empty() || path.find('\0') != std::string::npos) return kFileNotFound;
  File file;
  if (int failure = openFile(path, Access::read, file); failure != kNoError) return failure;
  std::size_t wanted = static_cast<std::size_t>(largest) + 1;
  // One byte more than the file's size lets an unchanged file reach its end without growing the
  // buffer: 100 bytes are read into 101, and the next read returns 0.
  body.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(file.sizeWhenOpened) + 1));
  std::size_t filled = 0;
  for (;;) {
    if (filled == body.size()) {
      // The buffer is full at the limit plus one byte, which is enough to know the body is too
      // large.
      if (body.size() >= wanted) break;
      // Reached when the file has grown since it was opened, or its reported size was too low.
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

// The operation is kept as a view, so it must be text that outlives the result, such as the
// literals passed here.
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
  // For a body over the limit this is the limit plus one, not the file's real size, as reading
  // stopped there.
  result.bodySize = static_cast<std::int64_t>(body.size());
  if (result.bodySize > limits.largestBulletin) {
    result.outcome = SpoolOutcome::tooLarge;
    return result;
  }
  Folder folder;
  // Opened only after the size test, so a body that is too large doesn't cause the folder to be
  // made.
  if ((failure = openSpoolFolder(dataDir, true, folder)) != kNoError) return failedAt(folderPath, "opening", failure);
  std::string bytes = std::string(kOriginPrefix) + origin.sender + std::string(kOriginMiddle) + origin.recipient +
                      "\r\n" + body;
  // The origin line counts too, and reaching the limit exactly is allowed: with a limit of 1000
  // and 950 bytes held, 50 more go in and 60 do not.
  if (spoolBytes(folder) + static_cast<std::int64_t>(bytes.size()) > limits.largestSpool) {
    result.outcome = SpoolOutcome::spoolFull;
    result.path = folderPath;
    return result;
  }
  std::string name = arrivalName();
  std::string temporary = "." + name;
  std::string path = folderPath + "/" + name;
  File file;
  // createNew won't reuse an existing file. On failure there is nothing of ours to remove.
  if ((failure = openInFolder(folder, temporary, Access::createNew, file)) != kNoError)
    return failedAt(folderPath + "/" + temporary, "creating", failure);
  std::string_view operation;
  if ((failure = writeBytesReporting(file, bytes)) != kNoError) {
    // Each step runs only if the one before it succeeded, so failure and operation describe the
    // first thing that went wrong. The sync comes before the rename so that the final name can't
    // appear ahead of the bytes.
    operation = "writing";
  } else if (::fsync(file.fd) != 0) {
    failure = lastError();
    operation = "flushing";
  } else if ((failure = renameEntry(folder, temporary, folder, name)) != kNoError) {
    operation = "renaming";
  }
  closeFile(file);
  if (failure != kNoError) {
    // The rename is the last step that can fail, so on each of these failures the file still has
    // its temporary name.
    removeEntry(folder, temporary);
    return failedAt(path, operation, failure);
  }
  syncFolder(folder);  // the rename has happened; this only hastens it to the disk
  result.outcome = SpoolOutcome::spooled;
  result.path = path;
  return result;
}

int listSpooledBulletins(const DataDir& dataDir, std::vector<std::string>& names) {
  names.clear();
  Folder folder;
  if (int failure = openSpoolFolder(dataDir, false, folder); failure != kNoError) return failure;
  int failure = listRegularFiles(folder, names);
  // Drops temporaries and foreign files and keeps the rest in the order the listing gave.
  std::erase_if(names, [](const std::string& name) { return !isSpoolName(name); });
  return failure;
}

int openSpooledBulletin(const DataDir& dataDir, std::string_view name, LineReader& reader, BulletinOrigin& origin) {
  // Set before the first return, so a caller can name the bulletin in a report even if the open
  // fails.
  reader.file.name = spooledBulletinPath(dataDir, name);
  if (!isSpoolName(name)) return kFileNotFound;
  Folder folder;
  if (int failure = openSpoolFolder(dataDir, false, folder); failure != kNoError) return failure;
  if (int failure = openLineReaderIn(folder, name, reader); failure != kNoError) return failure;
  // Set again after the open, so that messages show the full path whatever name the open gave it.
  reader.file.name = spooledBulletinPath(dataDir, name);
  origin = {"?", "?"};
  Line first = readLine(reader);
  std::string_view line = first.view();
  // The search starts behind the prefix; on a shorter line it finds nothing. In "QSLFILTER FROM
  // QQ1AA TO QSL" the prefix takes 15 bytes, middle is 20 and the recipient starts at 24.
  std::size_t middle = line.find(kOriginMiddle, kOriginPrefix.size());
  if (line.starts_with(kOriginPrefix) && middle != std::string_view::npos) {
    // The words go through originOf again, so a first line altered on disk can yield "?" but no
    // odd bytes. The reader now stands at the body.
    origin = originOf(line.substr(kOriginPrefix.size(), middle - kOriginPrefix.size()),
                      line.substr(middle + kOriginMiddle.size()));
  } else {
    // The first line belongs to the bulletin itself, so the reader must deliver it again.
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
  Folder folder;
  if (int failure = openSpoolFolder(dataDir, false, folder); failure != kNoError) return failure;
  if (int failure = removeEntry(folder, name); failure != kNoError) return failure;
  // Without the sync a power loss could bring the bulletin back and have it taken up twice. An
  // error here is returned though the entry is already gone.
  return syncFolder(folder);
}

int keepSpooledBulletin(const DataDir& dataDir, std::string_view name) {
  Folder folder, kept;
  if (int failure = openSpoolFolder(dataDir, false, folder); failure != kNoError) return failure;
  if (int failure = openOwnFolder(folder, kKeptBulletinsFolder, true, kept); failure != kNoError) return failure;
  if (int failure = renameEntry(folder, name, kept, name); failure != kNoError) return failure;
  // The folder that gained the entry is synced before the one that lost it, so the new entry is
  // put on disk first.
  if (int failure = syncFolder(kept); failure != kNoError) return failure;
  return syncFolder(folder);
}

}  // namespace qsl
