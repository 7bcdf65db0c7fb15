/*
 * Puts a reply into FBB's import file at once or, when FBB's lock stands, adds it to a kept file
 * that a later call sends as a whole. Both ways use the import file's begin, append and end calls,
 * while the kept file has a lock of its own. Other failures stop the program, so a caller learns
 * only where a reply went or whether kept ones remain.
 */
#include "merge/kept_replies.h"

#include <chrono>
#include <string>
#include <thread>

#include "merge/import_file.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/lock.h"
#include "platform/stop.h"

namespace qsl {
namespace {

// The replies' lock is held for an append or a sending only: milliseconds.
constexpr auto kRepliesLockWait = std::chrono::seconds(5);

StorePath pathOf(const DataDir& dataDir, std::string_view name) {
  StorePath path = storePath(dataDir, name);
  if (path.error != kNoError) stopWithRuntimeError(path.error, "opening", name);
  if (path.folder == nullptr) stopWithRuntimeError(path.folderError, "opening", path.path.view());
  return path;
}

void takeRepliesLock(const DataDir& dataDir, HeldLock& lock) {
  StorePath path = pathOf(dataDir, kKeptRepliesLockFile);
  int failure = openLockFile(*path.folder, path.ownName(), lock);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", path.path.view());
  auto deadline = std::chrono::steady_clock::now() + kRepliesLockWait;
  // The deadline is checked only after a failed try, so a lock that comes free late is still
  // taken.
  while (!tryExclusiveLock(lock)) {
    if (std::chrono::steady_clock::now() >= deadline) stopWithRuntimeError(kAccessDenied, "locking", path.path.view());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ReplyPlace sendOrKeepReply(const DataDir& dataDir, const FbbConfig& fbb, std::string_view message) {
  ImportAppend import;
  if (beginImportAppend(fbb.mailImportPath.view(), import, std::chrono::milliseconds(0))) {
    appendImportText(import, message);
    endImportAppend(import);
    return ReplyPlace::imported;
  }
  // The import lock is not held here, as the attempt above failed to get it. The sender takes the
  // replies' lock first and the import lock second, so holding both here in the other order could
  // leave the two waiting for each other.
  HeldLock lock;
  takeRepliesLock(dataDir, lock);
  StorePath kept = pathOf(dataDir, kKeptRepliesFile);
  AppendFailure failure = appendStoreLines(kept, message);
  releaseLock(lock);
  if (failure.error != kNoError) stopWithRuntimeError(failure.error, failure.operation, kept.path.view());
  return ReplyPlace::kept;
}

bool sendKeptReplies(const DataDir& dataDir, const FbbConfig& fbb) {
  StorePath kept = pathOf(dataDir, kKeptRepliesFile);
  File probe;
  // A look without the lock, so that a run with nothing kept creates no lock file. Any other
  // failure to open is left to the second open, which reports it.
  if (openStoreFile(kept, Access::read, probe) == kFileNotFound) return true;
  if (isOpen(probe)) closeFile(probe);
  HeldLock lock;
  takeRepliesLock(dataDir, lock);
  File file;
  int failure = openStoreFile(kept, Access::read, file);
  // Another sender may have taken the file between the look and the lock.
  if (failure == kFileNotFound) {
    releaseLock(lock);
    return true;
  }
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", kept.path.view());
  std::string bytes(static_cast<std::size_t>(file.sizeWhenOpened), '\0');
  // A short read stops here, before anything is sent, and the kept file stays whole.
  if (readBytesAt(file, 0, bytes.data(), bytes.size()) != bytes.size())
    stopWithRuntimeError(kReadError, "reading", kept.path.view());
  closeFile(file);
  ImportAppend import;
  if (!beginImportAppend(fbb.mailImportPath.view(), import)) {
    releaseLock(lock);
    return false;
  }
  appendImportText(import, bytes);
  endImportAppend(import);  // on disk before the kept copy goes
  // Removal comes last: a stop before it means the replies are sent again, not lost.
  removeStoreFileOrStop(kept);
  syncDataDir(dataDir);
  releaseLock(lock);
  return true;
}

}  // namespace qsl
