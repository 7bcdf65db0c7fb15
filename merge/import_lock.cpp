#include "merge/import_lock.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {

constexpr std::string_view kLockExtension = ".lck";
constexpr auto kLockPollInterval = std::chrono::milliseconds(250);
constexpr auto kLockWaitLimit = std::chrono::seconds(60);
constexpr std::time_t kStaleLockAgeSeconds = 60 * 60;

enum class LockState { absent, standing, stale };

LockState lockState(std::string_view lockPath) {
  struct stat info{};
  if (::lstat(std::string(lockPath).c_str(), &info) != 0) return LockState::absent;
  bool stale = std::time(nullptr) - info.st_mtime > kStaleLockAgeSeconds;
  return stale ? LockState::stale : LockState::standing;
}

// 0 once created; otherwise the error number of the attempt.
int tryCreateLock(std::string_view lockPath) {
  File lock;
  int failure = createFileExclusively(lockPath, lock);
  if (failure == kNoError) closeFile(lock);
  return failure;
}

}  // namespace

std::string importLockPath(std::string_view importPath) {
  std::size_t nameStart = importPath.rfind('/');
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  std::size_t dot = importPath.rfind('.');
  std::string_view stem = dot != std::string_view::npos && dot >= nameStart ? importPath.substr(0, dot) : importPath;
  return std::string(stem) + std::string(kLockExtension);
}

bool takeImportLock(std::string_view lockPath) {
  auto deadline = std::chrono::steady_clock::now() + kLockWaitLimit;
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
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pauseOrStopIfSignalled(kLockPollInterval.count());
  }
}

void releaseImportLock(std::string_view lockPath) { removeFile(lockPath); }

}  // namespace qsl
