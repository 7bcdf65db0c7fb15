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

std::string pathOf(const DataDir& dataDir, std::string_view name) {
  StorePath path = storePath(dataDir, name);
  if (path.error != kNoError) stopWithRuntimeError(path.error, "opening", name);
  return path.path.str();
}

void takeRepliesLock(const DataDir& dataDir, HeldLock& lock) {
  std::string path = pathOf(dataDir, kKeptRepliesLockFile);
  int failure = openLockFile(path, lock);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", path);
  auto deadline = std::chrono::steady_clock::now() + kRepliesLockWait;
  while (!tryExclusiveLock(lock)) {
    if (std::chrono::steady_clock::now() >= deadline) stopWithRuntimeError(kAccessDenied, "locking", path);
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
  HeldLock lock;
  takeRepliesLock(dataDir, lock);
  std::string kept = pathOf(dataDir, kKeptRepliesFile);
  AppendFailure failure = appendLinesWhole(kept, message);
  releaseLock(lock);
  if (failure.error != kNoError) stopWithRuntimeError(failure.error, failure.operation, kept);
  return ReplyPlace::kept;
}

bool sendKeptReplies(const DataDir& dataDir, const FbbConfig& fbb) {
  std::string kept = pathOf(dataDir, kKeptRepliesFile);
  File probe;
  if (openForReading(kept, probe) == kFileNotFound) return true;
  if (isOpen(probe)) closeFile(probe);
  HeldLock lock;
  takeRepliesLock(dataDir, lock);
  File file;
  int failure = openForReading(kept, file);
  if (failure == kFileNotFound) {
    releaseLock(lock);
    return true;
  }
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", kept);
  std::string bytes(static_cast<std::size_t>(file.sizeWhenOpened), '\0');
  bytes.resize(readBytesAt(file, 0, bytes.data(), bytes.size()));
  closeFile(file);
  ImportAppend import;
  if (!beginImportAppend(fbb.mailImportPath.view(), import)) {
    releaseLock(lock);
    return false;
  }
  appendImportText(import, bytes);
  endImportAppend(import);  // on disk before the kept copy goes
  removeFile(kept);
  syncDirectoryOf(kept);
  releaseLock(lock);
  return true;
}

}  // namespace qsl
