// The names of every file the suite reads or writes, and how a store file's full
// name is formed from DataDir.
//
// In DataDir: the index files "data." + PrefixKey, "temp.out" and "temp2.out", the class files
// (layout.h), "data.in", "data.wrk", "data.new", "dxserver.lst", the
// writers' lock file "qsl.lock", and the received updates' spool "qslrecv.in"
// with its lock file "qslrecv.lock" (received_updates.h), the settings
// "qsl.conf" with the lists beside it, "updates.log", and the bulletin spool
// folder "bulletins". FBB's
// configuration is looked for in the current directory, then in FBB's own.
//
// A full name is DataDir followed by the file's own name, at most 255 characters.
// A name that would be longer is not cut (a cut name could name another file):
// it fails as a path that does not exist (3). A PrefixKey holding "/" or a NUL
// byte cannot name a file inside DataDir: it fails as a missing file (2).
#pragma once

#include <string_view>

#include "store/text.h"

namespace qsl {

constexpr std::string_view kIndexFilePrefix = "data.";
constexpr std::string_view kTempIndexFile = "temp.out";
// The other name a merge writes a new index under while the commit before it,
// under "temp.out", is still on its way to the disk (store/merge.h): neither
// "data." + anything nor a class file's name.
constexpr std::string_view kSecondTempIndexFile = "temp2.out";
constexpr std::string_view kIncomingUpdatesFile = "data.in";
constexpr std::string_view kDedupWorkFile = "data.wrk";
constexpr std::string_view kAppliedLogFile = "data.new";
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

using DataDir = Text<255>;
using PrefixKey = Text<3>;

struct StorePath {
  Text<255> path;
  int error = 0;  // 0, or the error number that opening it gives at once
};

StorePath storePath(const DataDir& dataDir, std::string_view ownName);
StorePath indexFilePath(const DataDir& dataDir, const PrefixKey& key);
bool keyCanNameFile(const PrefixKey& key);

}  // namespace qsl
