// The bulletin spool: DataDir's folder "bulletins", where qslfilter keeps each
// route bulletin FBB shows it and qslfeed --spool takes them up.
//
// One file a bulletin, named for its arrival: "YYYYMMDD-hhmmss.nnnnnnnnn-PID.bul"
// (UTC, nanoseconds, the filter's process id), so that byte order is arrival
// order. It is written under the same name with a leading "." (a name the feed
// never takes), put on disk, then renamed: the spool holds whole bulletins
// only. Its first line says where it came from,
//   QSLFILTER FROM <sender> TO <recipient>
// (outside any UPD/ block, so the bulletin reader passes over it); then the
// body as FBB gave it, byte for byte.
//
// Only regular files with such a name count; none is opened through a symlink,
// and the folder itself must be a folder of its own (no symlink). Nothing here
// takes a lock or waits: FBB waits for the filter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "store/file_names.h"

namespace qsl {

struct SpoolLimits {
  std::int64_t largestBulletin = 0;  // bytes of body
  std::int64_t largestSpool = 0;     // bytes of every file in the folder and in kept/
};
// qsl.conf: filter_bulletin_max, filter_spool_max.
constexpr std::int64_t kDefaultLargestBulletin = 1024 * 1024;
constexpr std::int64_t kDefaultLargestSpool = 64 * 1024 * 1024;

// Where a bulletin came from: FBB's sender and recipient, each kept to the
// bytes a callsign or a BBS name may hold (letters, digits, "-", "/", "#",
// "."), at most 12; anything else gives "?".
struct BulletinOrigin {
  std::string sender;
  std::string recipient;
};
BulletinOrigin originOf(std::string_view sender, std::string_view recipient);

enum class SpoolOutcome { spooled, tooLarge, spoolFull, failed };
struct SpoolResult {
  SpoolOutcome outcome = SpoolOutcome::failed;
  std::string path;             // the spooled file, or the one that failed
  std::string_view operation;   // of a failure, for the report
  int error = 0;                // of a failure
  std::int64_t bodySize = 0;
};
// The body file copied into the spool (the folder made when missing). Never
// stops the program: every failure comes back, and nothing is left behind.
SpoolResult spoolBulletin(const DataDir& dataDir, std::string_view bodyFile, const BulletinOrigin& origin,
                          const SpoolLimits& limits);

// The spooled bulletins, in arrival order; an error number (2: no spool).
int listSpooledBulletins(const DataDir& dataDir, std::vector<std::string>& names);
// A spooled bulletin opened for reading (no symlink, a regular file), with its
// origin from its first line ("?" when the line is not ours).
int openSpooledBulletin(const DataDir& dataDir, std::string_view name, LineReader& reader,
                        BulletinOrigin& origin);
// The full path of a spooled bulletin, or of one in kept/ (for messages).
std::string spooledBulletinPath(const DataDir& dataDir, std::string_view name);
std::string keptBulletinPath(const DataDir& dataDir, std::string_view name);
// Removed, or moved into kept/ (made when missing); the folder put on disk.
// An error number.
int removeSpooledBulletin(const DataDir& dataDir, std::string_view name);
int keepSpooledBulletin(const DataDir& dataDir, std::string_view name);

}  // namespace qsl
