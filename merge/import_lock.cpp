#include "merge/import_lock.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {

constexpr std::string_view kLockExtension = ".lck";
constexpr auto kLockPollInterval = std::chrono::milliseconds(250);
constexpr std::time_t kStaleLockAgeSeconds = 60 * 60;

enum class LockState { absent, standing, stale };

LockState lockState(std::string_view lockPath) {
  struct stat info{};
  if (::lstat(std::string(lockPath).c_str(), &info) != 0) return LockState::absent;
  bool stale = std::time(nullptr) - info.st_mtime > kStaleLockAgeSeconds;
  return stale ? LockState::stale : LockState::standing;
}

constexpr std::string_view kMarkHead = "qslmerge pid ";
constexpr std::string_view kMarkHost = " host ";
constexpr std::size_t kLongestMark = 320;

std::string ourMark() {
  return std::string(kMarkHead) + std::to_string(thisProcessId()) + std::string(kMarkHost) + hostName() + "\n";
}

// 0 once created; otherwise the error number of the attempt.
int tryCreateLock(std::string_view lockPath) {
  File lock;
  int failure = createFileExclusively(lockPath, lock);
  if (failure == kNoError) {
    // The mark only helps a later run after a kill; a lock without it is a
    // lock all the same.
    writeBytesReporting(lock, ourMark());
    closeFile(lock);
  }
  return failure;
}

// The process id of a mark written by a run of ours on this host; 0 for any
// other content.
long processOfOurMark(std::string_view content) {
  std::string host = hostName();
  if (host.empty() || !content.starts_with(kMarkHead)) return 0;
  content.remove_prefix(kMarkHead.size());
  long processId = 0;
  std::size_t digits = 0;
  while (digits < content.size() && digits < 10 && content[digits] >= '0' && content[digits] <= '9')
    processId = processId * 10 + (content[digits++] - '0');
  content.remove_prefix(digits);
  if (digits == 0 || content != std::string(kMarkHost) + host + "\n") return 0;
  return processId;
}

// Removes a lock that a run of ours on this host left behind when it was
// killed: its mark names a process that no longer runs. True when removed.
bool removedLockOfAGoneRun(std::string_view lockPath) {
  File lock;
  if (openForReading(lockPath, lock) != kNoError) return false;
  char content[kLongestMark];
  std::size_t length = lock.sizeWhenOpened > 0 && lock.sizeWhenOpened < static_cast<std::int64_t>(kLongestMark)
                           ? readBytesAt(lock, 0, content, static_cast<std::size_t>(lock.sizeWhenOpened))
                           : 0;
  long processId = processOfOurMark(std::string_view(content, length));
  // Only the file that was read: not a lock FBB made after removing that one.
  bool removed = processId != 0 && processIsGone(processId) && pathStillNames(lockPath, lock) &&
                 removeFileReporting(lockPath) == kNoError;
  closeFile(lock);
  return removed;
}

}  // namespace

std::string importLockPath(std::string_view importPath) {
  std::size_t nameStart = importPath.rfind('/');
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  std::size_t dot = importPath.rfind('.');
  std::string_view stem = dot != std::string_view::npos && dot >= nameStart ? importPath.substr(0, dot) : importPath;
  return std::string(stem) + std::string(kLockExtension);
}

bool takeImportLock(std::string_view lockPath, std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  bool failedWithoutLock = false;
  for (;;) {
    int failure = tryCreateLock(lockPath);
    if (failure == kNoError) return true;
    LockState state = lockState(lockPath);
    if (state == LockState::absent) {
      // Nothing stands in the way, so the failure is the path's own; one more
      // try covers a lock lifted between the attempt and the look.
      if (failedWithoutLock)
        stopWithRuntimeError(failure == kFileNotFound ? kPathNotFound : failure, "creating", lockPath);
      failedWithoutLock = true;
      continue;
    }
    failedWithoutLock = false;
    if (state == LockState::stale && removeFileReporting(lockPath) == kNoError) continue;
    if (removedLockOfAGoneRun(lockPath)) continue;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pauseOrStopIfSignalled(kLockPollInterval.count());
  }
}

void releaseImportLock(std::string_view lockPath) { removeFile(lockPath); }

}  // namespace qsl
