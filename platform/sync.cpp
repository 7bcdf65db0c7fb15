/*
 * Puts files on the disk with fsync, singly on the calling thread or in batches spread over
 * lasting helper threads. startSyncing fills a batch and queues its address; helpers take one
 * index each, sync outside the lock and note the errno; finishSyncing waits for the last and picks
 * out the first failure. The one lock in SyncHelpers guards the queue and the counters of the
 * queued batches. A batch must stay where it is, and not be started again, until finishSyncing has
 * returned.
 */
#include "platform/sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/error_numbers.h"
#include "platform/parallel.h"
#include "platform/stop.h"

namespace qsl {

int syncFileReporting(File& file) {
  if (!isOpen(file)) return kFileNotOpen;
  return ::fsync(file.fd) == 0 ? kNoError : errorNumberForErrno(errno);
}

void syncFile(File& file) {
  if (int failure = syncFileReporting(file); failure != kNoError) stopWithRuntimeError(failure, "flushing", file.name);
}

namespace {

// The helper threads that sync files, and the batches waiting for them. Never
// destroyed: the helpers wait for work until the program ends.
struct SyncHelpers {
  std::mutex lock;
  std::condition_variable workCame;
  std::condition_variable batchDone;
  std::vector<SyncInFlight*> waiting;  // batches with syncs no helper has taken yet
  std::vector<std::thread> threads;
};
SyncHelpers& syncHelpers() {
  static SyncHelpers* helpers = new SyncHelpers;
  return *helpers;
}

void syncFilesAsTheyCome(SyncHelpers& helpers) {
  std::unique_lock<std::mutex> held(helpers.lock);
  for (;;) {
    helpers.workCame.wait(held, [&] { return !helpers.waiting.empty(); });
    SyncInFlight& batch = *helpers.waiting.front();
    std::size_t f = batch.taken++;
    // Leaves the queue once its last sync is taken, though not yet done, so that the next helper
    // turns to the following batch.
    if (batch.taken == batch.fds.size()) helpers.waiting.erase(helpers.waiting.begin());
    // Copied while the lock is held, which is then released so that other helpers can sync at the
    // same time.
    int fd = batch.fds[f];
    held.unlock();
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    held.lock();
    batch.failures[f] = failure;
    // The batch is not touched after this: with unfinished at 0 and the lock free, finishSyncing
    // may return and the owner may destroy it.
    if (--batch.unfinished == 0) helpers.batchDone.notify_all();
  }
}

constexpr std::size_t kSyncHelpers = 8;

}  // namespace

void startSyncing(SyncInFlight& batch, const std::vector<File*>& files, const Folder* folder) {
  // Checked before the lock is taken and anything is queued, so that a stop here leaves no
  // half-filled batch to the helpers.
  for (File* file : files)
    if (!isOpen(*file)) stopWithRuntimeError(kFileNotOpen, "flushing", file->name);
  SyncHelpers& helpers = syncHelpers();
  std::lock_guard<std::mutex> held(helpers.lock);
  batch.fds.clear();
  batch.names.clear();
  for (File* file : files) {
    batch.fds.push_back(file->fd);
    batch.names.push_back(file->name);
  }
  batch.lastIsFolder = folder != nullptr && isOpen(*folder);
  if (batch.lastIsFolder) {
    batch.fds.push_back(folder->fd);
    batch.names.push_back(folder->name);
  }
  // All sizes and counters are set before the batch is queued, as the helpers index these vectors
  // without checks.
  batch.failures.assign(batch.fds.size(), 0);
  batch.taken = 0;
  batch.unfinished = batch.fds.size();
  // An empty batch must not be queued: a helper would take index 0 of nothing. With unfinished at
  // 0, finishSyncing returns at once.
  if (batch.fds.empty()) return;
  // Normally starts threads at the first batch only; if fewer could be started then, each later
  // batch tries for the rest.
  while (helpers.threads.size() < kSyncHelpers)
    if (!startHelperThread(helpers.threads, [&helpers] { syncFilesAsTheyCome(helpers); })) break;
  if (helpers.threads.empty()) {  // no thread could be started: the batch is synced here, one file after another
    for (std::size_t f = 0; f < batch.fds.size(); ++f) batch.failures[f] = ::fsync(batch.fds[f]) == 0 ? 0 : errno;
    batch.taken = batch.fds.size();
    batch.unfinished = 0;
    return;
  }
  helpers.waiting.push_back(&batch);
  helpers.workCame.notify_all();
}

SyncFailure finishSyncing(SyncInFlight& batch) {
  SyncHelpers& helpers = syncHelpers();
  {
    std::unique_lock<std::mutex> held(helpers.lock);
    helpers.batchDone.wait(held, [&] { return batch.unfinished == 0; });
  }
  SyncFailure failure;
  for (std::size_t i = 0; i < batch.fds.size(); ++i) {
    // The folder was added last, so only the last index can be it: with two files and a folder,
    // index 2.
    bool isFolder = batch.lastIsFolder && i + 1 == batch.fds.size();  // its failure is passed over
    if (batch.failures[i] == 0 || isFolder) continue;
    failure = {errorNumberForErrno(batch.failures[i]), batch.names[i]};
    break;
  }
  // names goes only now, after the failed file's name has been copied into the result.
  batch.fds.clear();
  batch.names.clear();
  batch.failures.clear();
  return failure;
}

void stopOnSyncFailure(const SyncFailure& failure) {
  stopWithRuntimeError(failure.errorNumber, "flushing", failure.fileName);
}

void syncFilesTogether(const std::vector<File*>& files) {
  SyncInFlight batch;
  startSyncing(batch, files, nullptr);
  SyncFailure failure = finishSyncing(batch);
  if (failure.errorNumber != 0) stopOnSyncFailure(failure);
}

void syncFilesTogether(const std::vector<File*>& files, const Folder& folder) {
  SyncInFlight batch;
  startSyncing(batch, files, &folder);
  SyncFailure failure = finishSyncing(batch);
  if (failure.errorNumber != 0) stopOnSyncFailure(failure);
}

void syncFolderOfPath(std::string_view path) {
  std::string folder(path);
  std::size_t slash = folder.rfind('/');
  // "out/a.txt" gives "out/", "/a.txt" gives "/", and a bare "a.txt" gives the current folder.
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the file itself is there; this only hastens its name to the disk
  ::fsync(fd);
  ::close(fd);
}

}  // namespace qsl
