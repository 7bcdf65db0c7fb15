/*
 * Keeps the log and its record in step across a merge. A run calls settleInterruptedLog, then
 * openAppliedLog, then logAppliedLine for lines that stay pending in the AppliedLog, logCommit
 * once per commit and endAppliedLog last. logCommit works out where the log will end, writes that
 * to the record and only then flushes the lines. After a stop, the record is parsed, its commits
 * are compared with the index files on disk, and the log is truncated to match.
 */
#include "store/applied_log.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/error_numbers.h"
#include "platform/folder.h"
#include "platform/stop.h"
#include "platform/sync.h"

namespace qsl {
namespace {

// One line, always this long (spaces before its LF), written over itself at
// offset 0: a record never holds a shorter one's leftovers.
constexpr std::size_t kMarkBytes = 160;
// The first word of the record; parseMark refuses a text that starts with another.
constexpr std::string_view kMarkWord = "qslmerge.run/1";

// The parsed record. Only the first commitCount entries of commits mean something, the earlier
// commit first.
struct Mark {
  std::int64_t settledEnd = 0;
  LoggedCommit commits[2];
  int commitCount = 0;
};

// Hex keeps a blank or odd byte in a key from splitting the record's words. An empty key becomes
// "-", since an empty word would vanish when the record is split.
std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
  }
  return hex.empty() ? "-" : hex;
}

std::optional<std::string> bytesOfHex(std::string_view hex) {
  if (hex == "-") return std::string();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(hex.data() + at, hex.data() + at + 2, value, 16);
    // from_chars stops without an error at the first character it can't use, so the end is tested
    // too: "5g" reads as 5 but ends one short and is refused.
    if (error != std::errc() || end != hex.data() + at + 2) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// For a log settled at 1000 and one commit with key "QQ" the text starts "qslmerge.run/1 1000 1
// 5151 2049 77 1200": settled end, count, then key, device, inode and log end.
std::string markText(const AppliedLog& log) {
  std::string text = std::string(kMarkWord) + " " + std::to_string(log.settledEnd) + " " + std::to_string(log.commitCount);
  for (int i = 0; i < log.commitCount; ++i) {
    const LoggedCommit& commit = log.commits[i];
    text += " " + hexOf(commit.key.view()) + " " + std::to_string(commit.device) + " " + std::to_string(commit.inode) +
            " " + std::to_string(commit.logEnd);
  }
  // Padded to one byte short of the full length, so the LF is the last byte.
  text.resize(kMarkBytes - 1, ' ');
  return text + "\n";
}

// The words of the record, or none when it is not one this writer made.
std::optional<Mark> parseMark(std::string_view text) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of(" \n", at);
    if (end == std::string_view::npos) end = text.size();
    // Runs of blanks, the padding and the LF give no words.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  auto number = [](std::string_view word, auto& into) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), into);
    return error == std::errc() && end == word.data() + word.size();
  };
  Mark mark;
  // The count is held to 0 to 2 before it is used as a size or an index. It must also agree with
  // the number of words: 3, 7 or 11.
  if (words.size() < 3 || words[0] != kMarkWord || !number(words[1], mark.settledEnd) ||
      !number(words[2], mark.commitCount) || mark.commitCount < 0 || mark.commitCount > 2 ||
      words.size() != 3 + 4 * static_cast<std::size_t>(mark.commitCount))
    return std::nullopt;
  for (int i = 0; i < mark.commitCount; ++i) {
    LoggedCommit& commit = mark.commits[i];
    std::optional<std::string> key = bytesOfHex(words[3 + 4 * i]);
    if (!key || key->size() > PrefixKey::capacity || !number(words[4 + 4 * i], commit.device) ||
        !number(words[5 + 4 * i], commit.inode) || !number(words[6 + 4 * i], commit.logEnd))
      return std::nullopt;
    commit.key.assign(*key);
  }
  return mark;
}

// Whether the commit's new index is the one its index file names now.
bool commitLanded(const DataDir& dataDir, const LoggedCommit& commit) {
  // The key was read from disk, so it is tested before a path is built from it; one that can't
  // name a file counts as not landed.
  if (!keyCanNameFile(commit.key)) return false;
  StorePath index = indexFilePath(dataDir, commit.key);
  if (index.error != kNoError || index.folder == nullptr) return false;
  EntryIdentity named;
  if (int failure = entryIdentity(*index.folder, index.ownName(), named); failure != kNoError)
    stopWithRuntimeError(failure, "opening", index.path.view());
  // A rename keeps the inode, so the index name leads to the recorded file only once the rename
  // has happened.
  return named.found && named.device == commit.device && named.inode == commit.inode;
}

// Where the log of the interrupted merge ends with the lines of its landed commits.
std::int64_t landedLogEnd(const DataDir& dataDir, const Mark& mark) {
  // Tried from the later commit back, as its end covers the earlier one's lines too. With a
  // settled end of 1000 and commits ending at 1200 and 1500, landing only the first gives 1200,
  // landing neither gives 1000.
  for (int i = mark.commitCount - 1; i >= 0; --i)
    if (commitLanded(dataDir, mark.commits[i])) return mark.commits[i].logEnd;
  return mark.settledEnd;
}

void cutLogBack(const DataDir& dataDir, std::int64_t end) {
  StorePath path = storePath(dataDir, kAppliedLogFile);
  File log;
  int opened = openStoreFile(path, Access::readWrite, log);
  if (isNotThere(opened)) return;
  if (opened != kNoError) stopWithRuntimeError(opened, "opening", path.path.view());
  // A stop before the flush leaves the log no longer than this; it is only ever shortened, not
  // stretched.
  if (log.sizeWhenOpened <= end) return;
  truncateFile(log, end);
  // On disk before the caller removes the record: otherwise a power loss could bring back the
  // longer log with no record to cut it by.
  syncFile(log);
  closeFile(log);
}

void writeMark(AppliedLog& log) {
  StorePath path = storePath(log.dataDir, kAppliedLogMarkFile);
  // Created at the first commit and then kept open, so later commits only overwrite its bytes.
  if (!isOpen(log.mark)) {
    int created = path.error != kNoError ? path.error : createStoreFileAfresh(path, log.mark);
    if (created != kNoError) stopWithRuntimeError(created, "creating", path.path.view());
    log.mark.name = path.path.str();
    syncDataDir(log.dataDir);  // the record is found after any stop
  }
  std::string text = markText(log);
  writeBytesAt(log.mark, 0, text.data(), text.size());
}

}  // namespace

void settleInterruptedLog(const DataDir& dataDir) {
  StorePath path = storePath(dataDir, kAppliedLogMarkFile);
  File mark;
  int opened = openStoreFile(path, Access::read, mark);
  if (isNotThere(opened)) return;
  if (opened != kNoError) stopWithRuntimeError(opened, "opening", path.path.view());
  std::string text(kMarkBytes, '\0');
  std::size_t done = 0;
  if (int failure = readBytesAtReporting(mark, 0, text.data(), text.size(), done); failure != kNoError)
    stopWithRuntimeError(failure, "reading", path.path.view());
  // Cut to the bytes really read, so a short file is parsed as it stands and refused if words are
  // missing.
  text.resize(done);
  closeFile(mark);
  // The cut comes before the removal. A stop between them leaves the record, and settling again
  // finds the log already short enough.
  if (std::optional<Mark> parsed = parseMark(text)) cutLogBack(dataDir, landedLogEnd(dataDir, *parsed));
  removeStoreFileOrStop(path);
  syncDataDir(dataDir);
}

void openAppliedLog(const DataDir& dataDir, AppliedLog& log) {
  log.dataDir = dataDir;
  StorePath path = storePath(dataDir, kAppliedLogFile);
  // Named before the early return, so the file has a name even when it could not be opened.
  log.text.file.name = std::string(kAppliedLogFile);
  if (path.error != kNoError) return;
  if (openStoreTextForAppending(path, log.text) == kFileNotFound) openStoreFile(path, Access::createNew, log.text.file);
  // Without this a line could reach the file before logCommit has recorded the commit it belongs
  // to.
  log.text.holdsLinesUntilFlushed = true;  // written by the merge's commits
  // Both start at the present length, which is where the log is cut back to if the first commit
  // doesn't land.
  log.loggedEnd = log.settledEnd = log.text.file.sizeWhenOpened;
}

void logAppliedLine(AppliedLog& log, std::string_view line) { writeLine(log.text, line); }

void logCommit(AppliedLog& log, const PrefixKey& key, const File& newIndex, std::vector<File*>& toSync) {
  if (!isOpen(log.text.file)) flushText(log.text);  // stops: the log is not open
  // Taken before the flush, while the pending bytes can still be counted.
  std::int64_t end = log.loggedEnd + static_cast<std::int64_t>(log.text.pending.size());
  // The older commit drops out and its end becomes the settled one. With 1000 settled and ends
  // 1200 and 1500, a third commit of 300 bytes leaves 1200 settled and ends 1500 and 1800.
  if (log.commitCount == 2) {
    log.settledEnd = log.commits[0].logEnd;
    log.commits[0] = log.commits[1];
    log.commitCount = 1;
  }
  // newIndex must already carry its device and inode, since they are how commitLanded knows it
  // again.
  log.commits[log.commitCount++] = LoggedCommit{key, newIndex.device, newIndex.inode, end};
  writeMark(log);  // before the lines it names
  flushText(log.text);
  log.loggedEnd = end;
  // These point into log itself, so it must stay in place until the caller has synced them.
  // Neither file is synced here.
  toSync.push_back(&log.mark);
  toSync.push_back(&log.text.file);
}

void endAppliedLog(AppliedLog& log) {
  syncText(log.text);
  closeText(log.text);
  // No commit was made, so there is no record to remove.
  if (!isOpen(log.mark)) return;
  closeFile(log.mark);
  removeStoreFileOrStop(storePath(log.dataDir, kAppliedLogMarkFile));
}

}  // namespace qsl
