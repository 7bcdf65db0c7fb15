/*
 * Gathers message text in memory and appends it to FBB's import file under FBB's lock, called in
 * the order begin, append, end. Begin takes the lock and notes the file's length, append collects
 * text and writes it out in blocks, and end writes the rest, flushes it and lifts the lock. A
 * failed open, write or flush goes to one undo routine, which works from the noted length and does
 * not return.
 */
#include "merge/import_file.h"

#include <unistd.h>

#include <cerrno>

#include "merge/import_lock.h"
#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "platform/sync.h"

namespace qsl {
namespace {

constexpr std::size_t kWriteAt = 1 << 16;
// FBB reads a line with fgets into 80 bytes.
constexpr std::size_t kFbbPieceBytes = 79;

// The file is put back before the lock goes, since FBB may read it as soon as the lock is gone.
// The error number is the caller's, so a failure while undoing does not replace it in the report.
[[noreturn]] void undoAndStop(ImportAppend& append, int errorNumber, std::string_view operation) {
  if (isOpen(append.file)) {
    if (append.created) {
      removeFileReporting(append.importPath);
    } else if (::ftruncate(append.file.fd, append.lengthBefore) == 0) {
      ::fsync(append.file.fd);
    }
    closeFileReporting(append.file);
  }
  removeFileReporting(append.lockPath);
  stopWithRuntimeError(errorNumber, operation, append.importPath);
}

void writePending(ImportAppend& append) {
  int failure = writeBytesReporting(append.file, append.pending);
  if (failure != kNoError) undoAndStop(append, failure, "writing");
  append.pending.clear();
}

}  // namespace

bool beginImportAppend(std::string_view importPath, ImportAppend& append, std::chrono::milliseconds lockWait) {
  append.importPath = std::string(importPath);
  append.lockPath = importLockPath(importPath);
  append.pending.clear();
  if (!takeImportLock(append.lockPath, lockWait)) return false;
  int failure = openForAppending(importPath, append.file);
  if (failure == kFileNotFound) {
    failure = createFile(importPath, append.file);
    // Kept so that an undo removes the new file instead of leaving an empty one.
    append.created = failure == kNoError;
    // Creating a file fails as missing only when its directory is missing.
    if (failure == kFileNotFound) failure = kPathNotFound;
  }
  if (failure != kNoError) undoAndStop(append, failure, "opening");
  append.lengthBefore = fileSize(append.file);
  return true;
}

void appendImportText(ImportAppend& append, std::string_view bytes) {
  append.pending.append(bytes);
  if (append.pending.size() >= kWriteAt) writePending(append);
}

void endImportAppend(ImportAppend& append) {
  writePending(append);
  if (::fsync(append.file.fd) != 0) undoAndStop(append, errorNumberForErrno(errno), "flushing");
  if (append.created) syncFolderOfPath(append.importPath);
  // On disk whole by now: a failing close leaves nothing to undo.
  int failure = closeFileReporting(append.file);
  releaseImportLock(append.lockPath);
  if (failure != kNoError) stopWithRuntimeError(failure, "closing", append.importPath);
}

// The size is read again in each round because a blank moves the rest along: with "/" at byte 0
// and "#" at byte 78, the first blank pushes the "#" to 79, where it gets a blank too.
std::string guardedBodyLine(std::string_view line) {
  std::string guarded(line);
  for (std::size_t pieceStart = 0; pieceStart < guarded.size(); pieceStart += kFbbPieceBytes) {
    if (guarded[pieceStart] == '/' || guarded[pieceStart] == '#') guarded.insert(pieceStart, 1, ' ');
  }
  return guarded;
}

}  // namespace qsl
