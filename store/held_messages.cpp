/*
 * Keeps each incoming message as a locked file in a folder until its updates are stored.
 * holdMessage writes and syncs a copy under a dot name, then links it under its lasting name;
 * takeHeldMessages later offers the copies left behind to a callback and deletes those it is done
 * with. The lock on the open file keeps the two apart, so a holder leaves its HeldMessage open
 * until the message is dropped or given up, then calls closeHeldMessage.
 */
#include "store/held_messages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "store/node_keys.h"
#include "store/own_files.h"

namespace qsl {
namespace {

constexpr std::string_view kHeldSuffix = ".msg";

int failed() { return errorNumberForErrno(errno); }

// The copy written whole under a name of its own and put on disk.
int writeCopy(HeldMessage& held, const std::string& temporary, std::string_view bytes) {
  // A leftover from an earlier process with the same pid would make O_EXCL fail.
  removeFileIn(held.folder, temporary);
  int failure = openFileIn(held.folder, temporary, O_RDWR | O_CREAT | O_EXCL, 0666, held.file);
  if (failure != kNoError) return failure;
  // Locked while the name still starts with a dot. The lock belongs to the file, not the name, so
  // it still holds once the copy is linked as ".msg".
  if (::flock(held.file.fd, LOCK_EX) != 0) return failed();
  failure = writeBytesReporting(held.file, bytes);
  if (failure == kNoError && ::fsync(held.file.fd) != 0) failure = failed();
  return failure;
}

// Linked under its lasting name, which must be new: a name taken is tried
// again with a number after it.
int nameCopy(HeldMessage& held, const std::string& temporary) {
  // Attempt 0 gives STEM.msg, attempt 1 STEM-1.msg, and the last one STEM-99.msg.
  std::string stem = signingTimeNow() + "-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + std::string(kHeldSuffix);
    // A link fails with EEXIST on a taken name, where a rename would replace the other message.
    if (::linkat(held.folder.fd, temporary.c_str(), held.folder.fd, name.c_str(), 0) == 0) {
      held.name = name;
      held.path = held.folder.name + "/" + name;
      removeFileIn(held.folder, temporary);
      return syncFolder(held.folder);
    }
    if (errno != EEXIST) return failed();
  }
  return kAccessDenied;
}

}  // namespace

int holdMessage(const DataDir& dataDir, std::string_view bytes, HeldMessage& held) {
  File dataFolder;
  int failure = openDataDirFolder(dataDir, dataFolder);
  if (failure != kNoError) return failure;
  failure = openFolderIn(dataFolder, kHeldFolder, true, held.folder);
  closeFileReporting(dataFolder);
  if (failure != kNoError) return failure;
  syncFolder(held.folder);
  std::string temporary = ".in-" + std::to_string(::getpid());
  // Names the temporary copy until nameCopy succeeds, so a failure before that has a path to
  // report.
  held.path = held.folder.name + "/" + temporary;
  failure = writeCopy(held, temporary, bytes);
  if (failure == kNoError) failure = nameCopy(held, temporary);
  // Only the name goes; file and folder stay open for closeHeldMessage.
  if (failure != kNoError) removeFileIn(held.folder, temporary);
  return failure;
}

int dropHeldMessage(HeldMessage& held) {
  int failure = removeFileIn(held.folder, held.name);
  if (failure == kNoError) syncFolder(held.folder);
  return failure;
}

// Works on a partly filled HeldMessage, as holdMessage leaves when it fails early.
void closeHeldMessage(HeldMessage& held) {
  if (isOpen(held.file)) closeFileReporting(held.file);
  if (isOpen(held.folder)) closeFileReporting(held.folder);
}

void takeHeldMessages(const DataDir& dataDir, TakeHeldMessage take) {
  File dataFolder;
  int failure = openDataDirFolder(dataDir, dataFolder);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", dataDir.view());
  HeldMessage held;
  failure = openFolderIn(dataFolder, kHeldFolder, false, held.folder);
  closeFileReporting(dataFolder);
  if (failure == kFileNotFound) return;
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", storePath(dataDir, kHeldFolder).path.view());
  std::vector<std::string> names;
  failure = regularFilesIn(held.folder, names);
  if (failure != kNoError) stopWithRuntimeError(failure, "reading", storePath(dataDir, kHeldFolder).path.view());
  for (const std::string& name : names) {
    if (name.starts_with('.') || !name.ends_with(kHeldSuffix)) continue;
    held.name = name;
    held.path = held.folder.name + "/" + name;
    // A file that can't be opened, perhaps gone since the listing, is passed over without stopping
    // the rest.
    if (openFileIn(held.folder, name, O_RDONLY, 0, held.file) != kNoError) continue;
    // A message that its qslrecv still works on is that one's.
    if (::flock(held.file.fd, LOCK_EX | LOCK_NB) == 0) {
      std::string bytes(static_cast<std::size_t>(held.file.sizeWhenOpened), '\0');
      std::size_t done = 0;
      failure = readBytesAtReporting(held.file, 0, bytes.data(), bytes.size(), done);
      if (failure != kNoError) stopWithRuntimeError(failure, "reading", held.path);
      // A read shorter than the size at opening leaves no zero bytes at the end.
      bytes.resize(done);
      if (take(dataDir, held, bytes)) {
        failure = dropHeldMessage(held);
        if (failure != kNoError) stopWithRuntimeError(failure, "deleting", held.path);
      }
    }
    // Closing also releases the lock, so a message that `take` declined can be taken by a later
    // call.
    closeFileReporting(held.file);
  }
  closeFileReporting(held.folder);
}

}  // namespace qsl
