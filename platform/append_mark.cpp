/*
 * Records in a small mark file where an append to another file begins, so that the next writer can
 * undo one that was interrupted. A writer first cuts back what an earlier append left, then sets
 * the mark, appends, and clears the mark. The record ties the mark to one file by device and
 * inode, and its two lengths decide whether that file is cut. Failures are returned with the
 * step's name and do not stop the program here.
 */
#include "platform/append_mark.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/sync.h"

namespace qsl {
namespace {

// The mark's one record: a tag, then five little-endian 64-bit numbers.
constexpr char kTag[8] = {'Q', 'S', 'L', 'A', 'P', 'P', 'N', '1'};
// 40 bytes: the tag at 0, device at 8, inode at 16, length before at 24 and length after at 32.
// Reader and writer both use these offsets, so they must change together.
constexpr std::size_t kMarkBytes = 8 + 4 * 8;

struct MarkRecord {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t lengthBefore = 0;
  std::int64_t lengthAfter = kAppendEndUnknown;
};

// Lowest byte first, whatever the machine's own order: 300 is stored as 44, 1 and six zeros.
void putNumber(char* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}
std::uint64_t numberAt(const char* at) {
  std::uint64_t value = 0;
  // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended over the
  // higher bytes.
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return value;
}

std::string markName(std::string_view name) { return std::string(name).append(kAppendMarkSuffix); }

// The mark's record; false when the file holds none (empty, or not ours).
bool readMark(const File& markFile, MarkRecord& record, int& failure) {
  // A record cut short or with another tag counts as no mark, with failure left at 0. Only a
  // failed read sets failure, so the caller must look at both results.
  char bytes[kMarkBytes];
  std::size_t got = 0;
  failure = readBytesAtReporting(markFile, 0, bytes, sizeof bytes, got);
  if (failure != kNoError || got != kMarkBytes || std::memcmp(bytes, kTag, sizeof kTag) != 0) return false;
  record.device = numberAt(bytes + 8);
  record.inode = numberAt(bytes + 16);
  record.lengthBefore = static_cast<std::int64_t>(numberAt(bytes + 24));
  record.lengthAfter = static_cast<std::int64_t>(numberAt(bytes + 32));
  return true;
}

// Without `durably` the old record may come back after a power loss, which does no harm only when
// it holds the final length.
AppendFailure emptyMark(File& markFile, bool durably) {
  if (int failure = truncateFileReporting(markFile, 0); failure != kNoError) return {failure, "truncating", true};
  if (durably)
    if (int failure = syncFileReporting(markFile); failure != kNoError) return {failure, "flushing", true};
  return {};
}

// The target cut back to the mark's length when the mark names it and its
// append did not reach its end.
AppendFailure cutBackTo(const Folder& folder, std::string_view name, const MarkRecord& record) {
  File target;
  int failure = openInFolder(folder, name, Access::readWrite, target);
  if (failure == kFileNotFound) return {};
  if (failure != kNoError) return {failure, "opening"};
  if (target.device != record.device || target.inode != record.inode) return {};
  std::int64_t size = target.sizeWhenOpened;
  // With 100 before and 150 after, a size of 120 is cut to 100, while 150 or more is complete and
  // 100 or less has nothing to cut. With the end unknown, any size above 100 is cut, so such a
  // mark must not outlive its append.
  bool unfinished = size > record.lengthBefore && (record.lengthAfter < 0 || size < record.lengthAfter);
  if (!unfinished) return {};
  if ((failure = truncateFileReporting(target, record.lengthBefore)) != kNoError) return {failure, "truncating"};
  if ((failure = syncFileReporting(target)) != kNoError) return {failure, "flushing"};
  if ((failure = closeFileReporting(target)) != kNoError) return {failure, "closing"};
  return {};
}

}  // namespace

AppendFailure cutBackUnfinishedAppend(const Folder& folder, std::string_view name) {
  File markFile;
  int failure = openInFolder(folder, markName(name), Access::readWrite, markFile);
  if (failure == kFileNotFound) return {};
  if (failure != kNoError) return {failure, "opening", true};
  if (markFile.sizeWhenOpened == 0) return {};
  MarkRecord record;
  bool marked = readMark(markFile, record, failure);
  if (failure != kNoError) return {failure, "reading", true};
  // A failed cut returns with the mark still in place, so the next writer can try again.
  if (marked)
    if (AppendFailure cut = cutBackTo(folder, name, record); cut.error != kNoError) return cut;
  return emptyMark(markFile, true);
}

// The caller must hold the lock shared by the file's writers and have cut back any earlier append
// first, because the record written here replaces the one before.
AppendFailure markAppend(const Folder& folder, std::string_view name, const File& target,
                         std::int64_t lengthBefore, std::int64_t lengthAfter, AppendMark& mark) {
  std::string ownName = markName(name);
  int failure = openInFolder(folder, ownName, Access::readWrite, mark.file);
  bool created = false;
  if (failure == kFileNotFound) {
    failure = openInFolder(folder, ownName, Access::createNew, mark.file);
    created = failure == kNoError;
  }
  if (failure != kNoError) return {failure, created ? "creating" : "opening", true};
  char bytes[kMarkBytes];
  std::memcpy(bytes, kTag, sizeof kTag);
  putNumber(bytes + 8, target.device);
  putNumber(bytes + 16, target.inode);
  putNumber(bytes + 24, static_cast<std::uint64_t>(lengthBefore));
  putNumber(bytes + 32, static_cast<std::uint64_t>(lengthAfter));
  // pwrite may write only part, so the loop goes on from `done`. A result of 0 is reported as a
  // full disk, as trying again might never end.
  std::size_t done = 0;
  while (done < kMarkBytes) {
    ssize_t n = ::pwrite(mark.file.fd, bytes + done, kMarkBytes - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {n == 0 ? static_cast<int>(kDiskFull) : errorNumberForErrno(errno), "writing", true};
    done += static_cast<std::size_t>(n);
  }
  if ((failure = syncFileReporting(mark.file)) != kNoError) return {failure, "flushing", true};
  // A new file's name is in the folder, so the folder is flushed too; otherwise the mark could be
  // missing after a power loss.
  if (created) syncFolder(folder);
  mark.endKnown = lengthAfter >= 0;
  return {};
}

AppendFailure clearAppendMark(AppendMark& mark) {
  if (!isOpen(mark.file)) return {};
  // A mark that knows where the append ends needs no clearing on the disk: the
  // file has reached that end, and the mark leaves it as it is.
  AppendFailure failure = emptyMark(mark.file, !mark.endKnown);
  if (failure.error == kNoError)
    if (int closed = closeFileReporting(mark.file); closed != kNoError) failure = {closed, "closing", true};
  // A fresh File marks the mark as no longer set, also after a failure.
  mark.file = File();
  return failure;
}

}  // namespace qsl
