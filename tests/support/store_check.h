// Test support for the store writers: a store folder read back as the readers
// see it, and every broken invariant reported in words.
#pragma once

#include <string>
#include <vector>

namespace qsltest {

struct StoredRecord {
  std::string callsign, date, by;
  char classLetter = 0;
  long long slot = 0;
};

// The whole records of an index file (a trailing partial record is not read).
std::vector<StoredRecord> indexRecords(const std::string& path);

// Index files in ascending byte order without a callsign twice, each callsign of
// its file's PrefixKey, every record naming a slot in use inside its class file
// and no slot named twice, no "temp.out" or "temp2.out" left. Empty when all hold.
std::vector<std::string> storeFaults(const std::string& dataDir);

// Every record of the store with the stored (encoded) text of its slot, in
// index file name order, then callsign order: "callsign,date,by,text".
std::vector<std::string> storedRoutes(const std::string& dataDir);

// The store's own check, as a sysop runs it (the built qslstore check): its
// damage lines, and a line for an exit code that is neither 0 nor 1. Empty when
// the store is sound; notes (a leaked slot, a left-over temp.out) are no damage.
std::vector<std::string> checkDamage(const std::string& dataDir);

// Every file of the folder, by name, with its bytes.
std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& dir);

}  // namespace qsltest
