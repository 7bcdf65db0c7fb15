// The names of every file the suite reads or writes, and how a store file's full
// name is formed from DataDir.
//
// In DataDir: the index files "data." + PrefixKey, "temp.out" and "temp2.out", the class files
// (layout.h), "data.in", "data.wrk", "data.new" with "qslmerge.run", "dxserver.lst", the
// writers' lock file "qsl.lock", and the received updates' spool "qslrecv.in"
// with its lock file "qslrecv.lock" (received_updates.h); beside "data.in" and
// the spool their append marks "data.in.append" and "qslrecv.in.append"
// (platform/append_mark.h), empty but while an append is on its way; the
// cleaning pass's run files "qslsort.N"; the settings "qsl.conf" with the lists
// beside it, "updates.log", and the bulletin spool folder "bulletins". FBB's
// configuration is looked for in the current directory, then in FBB's own.
//
// DataDir is opened once, when it is formed; every store file is then one
// entry of that open folder (or of a folder inside it), opened relative to its
// descriptor, never through a symlink, and only when it is a regular file
// (platform/file.h). DataDir itself may be a symlink: the sysop named it.
//
// A full name, as shown in messages, is DataDir followed by the file's own
// name, at most 255 characters. A name that would be longer is not cut (a cut
// name could name another file): it fails as a path that does not exist (3). A
// PrefixKey holding "/" or a NUL byte cannot name a file inside DataDir: it
// fails as a missing file (2). A DataDir that could not be opened gives every
// name the error number of that open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/folder.h"
#include "platform/line_reader.h"
#include "platform/text.h"
#include "platform/text_writer.h"

namespace qsl {

constexpr std::string_view kIndexFilePrefix = "data.";
constexpr std::string_view kTempIndexFile = "temp.out";
// The other name a merge writes a new index under while the commit before it,
// under "temp.out", is still on its way to the disk (store/index_merge.h): neither
// "data." + anything nor a class file's name.
constexpr std::string_view kSecondTempIndexFile = "temp2.out";
constexpr std::string_view kIncomingUpdatesFile = "data.in";
constexpr std::string_view kDedupWorkFile = "data.wrk";
constexpr std::string_view kAppliedLogFile = "data.new";
// Where a merge's part of "data.new" began and which of its commits it logged
// (store/applied_log.h): there only while a merge runs, or after one was stopped.
constexpr std::string_view kAppliedLogMarkFile = "qslmerge.run";
constexpr std::string_view kServerListFile = "dxserver.lst";
// The writers' lock file (writer_lock.h): not "data." + a PrefixKey of at most
// three characters, nor any other store file's name.
constexpr std::string_view kWriterLockFile = "qsl.lock";
// Where a DOS store is gathered while it is brought in (store/dos_import.h),
// with the file that says the gathering is whole.
constexpr std::string_view kImportStagingFolder = "qslimport.tmp";
constexpr std::string_view kImportCompleteFile = "complete";
// Received updates waiting for the writer lock, and the lock of that file:
// neither "data." + anything nor a class file's name.
constexpr std::string_view kReceivedSpoolFile = "qslrecv.in";
constexpr std::string_view kReceivedSpoolLockFile = "qslrecv.lock";
// The run files of a cleaning pass whose lines do not fit its memory
// (sorted_updates.h): this prefix and a number, neither "data." + anything nor a
// class file's name.
constexpr std::string_view kSortRunPrefix = "qslsort.";
// The sysop's settings (store/store_settings.h) and lists, one entry a line.
constexpr std::string_view kSettingsFile = "qsl.conf";
constexpr std::string_view kFilterRecipientsFile = "qslfilter.lst";
constexpr std::string_view kNextFilterFile = "qslfilter.next";
constexpr std::string_view kUpdateUsersFile = "qslusers.lst";
// Every update taken from a BBS user (qslgate UPDATE), one line each.
constexpr std::string_view kUpdatesLogFile = "updates.log";
// Replies to lookups by mail that waited for FBB's import lock, the lock that
// keeps their writer and their sender apart, and each sender's lookups today.
constexpr std::string_view kKeptRepliesFile = "qslreply.out";
constexpr std::string_view kKeptRepliesLockFile = "qslreply.lock";
constexpr std::string_view kLookupsTodayFile = "lookups.day";
// The bulletins qslfilter keeps for qslfeed --spool (store/bulletin_spool.h),
// and inside it the folder of those that gave nothing, for the sysop.
constexpr std::string_view kBulletinSpoolFolder = "bulletins";
constexpr std::string_view kKeptBulletinsFolder = "kept";
constexpr std::string_view kInitSrvHere = "init.srv";
constexpr std::string_view kInitSrvOfFbb = "/etc/ax25/fbb/init.srv";
constexpr std::string_view kFbbConf = "/etc/ax25/fbb/fbb.conf";
constexpr const char* kDataDirVariable = "ORBELDX";

using PrefixKey = Text<3>;

// The store's folder: the path as named ("/" appended when not empty; empty is
// the current folder) and the folder opened by it. Copies share the one open
// folder.
struct DataDir {
  Text<255> path;
  std::shared_ptr<const Folder> folder;  // null until opened
  int openError = kFileNotOpen;          // 0 once opened

  DataDir() = default;
  explicit DataDir(std::string_view path);  // opens it

  std::string_view view() const { return path.view(); }
  std::string str() const { return path.str(); }
  bool empty() const { return path.empty(); }
  std::size_t size() const { return path.size(); }
};

// A folder inside DataDir (or inside such a folder), as a DataDir of its own:
// opened relative to its parent, never through a symlink.
DataDir subfolderOf(const DataDir& parent, std::string_view name);

struct StorePath {
  Text<255> path;  // as shown
  int error = 0;   // 0, or the error number that the name itself gives at once
  std::shared_ptr<const Folder> folder;  // null: DataDir could not be opened, for folderError
  int folderError = 0;
  std::uint8_t ownNameAt = 0;  // where the entry's own name begins in path
  std::string_view ownName() const { return path.view().substr(ownNameAt); }
};

StorePath storePath(const DataDir& dataDir, std::string_view ownName);
StorePath indexFilePath(const DataDir& dataDir, const PrefixKey& key);
bool keyCanNameFile(const PrefixKey& key);

// The one way a store file is reached. Each returns the error number (0 when
// done) and never stops the program; the caller decides what a failure means.
int openStoreFile(const StorePath& path, Access access, File& file);
// A file a writer makes for its own run: a left-over of the name removed, then
// made anew (nothing under the name is ever written through).
int createStoreFileAfresh(const StorePath& path, File& file);
int openStoreLines(const StorePath& path, LineReader& reader);
int openStoreTextForAppending(const StorePath& path, TextWriter& writer);
int createStoreTextAfresh(const StorePath& path, TextWriter& writer);
AppendFailure appendStoreLines(const StorePath& path, std::string_view lines,
                               AppendMarking marking = AppendMarking::unmarked);
// The append mark of a store file that several programs append to ("data.in",
// the spool): set for an append of one's own, or an unfinished append of an
// earlier writer cut back (platform/append_mark.h). For a writer that holds
// the file's lock.
AppendFailure markStoreAppend(const StorePath& path, const File& target, std::int64_t lengthBefore,
                              std::int64_t lengthAfter, AppendMark& mark);
AppendFailure cutBackUnfinishedStoreAppend(const StorePath& path);
// The full name of the file an append failed on: the file, or its append mark.
std::string appendFailurePath(const StorePath& path, const AppendFailure& failure);
int removeStoreFile(const StorePath& path);
int renameStoreFile(const StorePath& from, const StorePath& to);
// The same, stopping the program with the run-time error report on failure.
void removeStoreFileOrStop(const StorePath& path);
void renameStoreFileOrStop(const StorePath& from, const StorePath& to);
// DataDir's entries to the disk (a rename in it); a failure is passed over: the
// rename has happened, and the next sync of the folder puts it on the disk.
void syncDataDir(const DataDir& dataDir);
// Whether the name still names the open file (the same inode).
bool storeNameStillNames(const StorePath& path, const File& file);

// A missing file (2), or a name that can reach no file (3: too long for a
// name, or a DataDir that is no folder): what a reader takes for "not there".
// Every other failure is a failure.
bool isNotThere(int errorNumber);

}  // namespace qsl
