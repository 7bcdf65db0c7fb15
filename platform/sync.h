// Putting files on the disk: one file, several side by side, and a batch that
// runs on helper threads while the caller goes on. A folder synced beside its
// files puts their renames on the disk too; its failure is passed over (the
// files themselves are on disk, and a later sync of the folder finishes it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/folder.h"

namespace qsl {

void syncFile(File& file);  // to the disk; stops on failure
int syncFileReporting(File& file);

// Several files to the disk at once: their flushes run side by side, so that the
// system can serve them with one write of its journal instead of one each.
void syncFilesTogether(const std::vector<File*>& files);
// The same, and beside them a folder.
void syncFilesTogether(const std::vector<File*>& files, const Folder& folder);

// A batch of syncs on helper threads. The helpers are started at the first
// batch and serve every batch of the run (they take no signals). The caller
// keeps every file open until finishSyncing.
struct SyncInFlight {
  std::vector<int> fds;
  std::vector<std::string> names;
  std::vector<int> failures;  // errno of each sync, 0 once on disk
  std::size_t taken = 0;      // syncs a helper has taken
  std::size_t unfinished = 0; // syncs not yet done
  bool lastIsFolder = false;
};
struct SyncFailure {
  int errorNumber = 0;  // 0: every file is on disk
  std::string fileName;
};
void startSyncing(SyncInFlight& batch, const std::vector<File*>& files, const Folder* folder);
// Waits for the batch; the first failed file's error number and name, never a stop.
SyncFailure finishSyncing(SyncInFlight& batch);
[[noreturn]] void stopOnSyncFailure(const SyncFailure& failure);

// The folder that holds a path outside the store, synced so that a file just
// made or renamed there stays; a failure is passed over as above.
void syncFolderOfPath(std::string_view path);

}  // namespace qsl
