/*
 * Reads a store folder straight from its bytes and holds it against the rules of the format.
 * indexRecords decodes the index files; storeFaults and storedRoutes follow each record's class
 * letter and slot number into the class file that holds its text. Faults are collected as words
 * and the walk goes on, so one run can show several. checkDamage asks the built qslstore program
 * instead.
 */
#include "tests/support/store_check.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "store/layout.h"
#include "store/lookup.h"
#include "tests/support/run.h"

namespace qsltest {

std::vector<StoredRecord> indexRecords(const std::string& path) {
  std::string bytes = readFile(path);
  std::vector<StoredRecord> records;
  auto field = [&](std::size_t at, std::size_t width) {
    // A length byte above the field's width counts as the width: 200 before a callsign reads 10
    // characters, not the fields behind it.
    std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[at]), width);
    return bytes.substr(at + 1, length);
  };
  // A record has 31 bytes: callsign at 0, date at 11 and supplier at 18, each behind a length
  // byte, then the class letter at 26 and the slot at 27. The loop's bound keeps these reads
  // inside the bytes.
  for (std::size_t at = 0; at + 31 <= bytes.size(); at += 31) {
    StoredRecord record;
    record.callsign = field(at, 10);
    record.date = field(at + 11, 6);
    record.by = field(at + 18, 7);
    record.classLetter = bytes[at + 26];
    // The lowest byte comes first on disk, so the loop starts at the last one: 2C 01 00 00 gives
    // 300. FF FF FF FF becomes -1 in the cast to int, and the callers refuse a negative slot.
    unsigned long value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + 27 + i]);
    record.slot = static_cast<int>(static_cast<unsigned int>(value));
    records.push_back(record);
  }
  return records;
}

std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files.emplace_back(entry.path().filename().string(), readFile(entry.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> checkDamage(const std::string& dataDir) {
  RunOptions options;
  options.environment["ORBELDX"] = dataDir;
  RunResult run = runProgram("qslstore", {"check"}, options);
  std::vector<std::string> damage;
  for (std::size_t at = 0; at < run.out.size();) {
    std::size_t end = run.out.find('\n', at);
    // A last line without LF runs to the end of the output; the next position then lies past the
    // size and ends the loop.
    if (end == std::string::npos) end = run.out.size();
    if (run.out.compare(at, 8, "damage: ") == 0) damage.push_back(run.out.substr(at, end - at));
    at = end + 1;
  }
  if (run.exitCode != 0 && run.exitCode != 1)
    damage.push_back("qslstore check ended with " + std::to_string(run.exitCode) + ": " + run.err);
  return damage;
}

std::vector<std::string> storeFaults(const std::string& dataDir) {
  std::vector<std::string> faults;
  if (fileExists(dataDir + "/temp.out")) faults.push_back("temp.out left");
  if (fileExists(dataDir + "/temp2.out")) faults.push_back("temp2.out left");
  // One set for all index files, so a slot named from two files is found too. The letter belongs
  // to the pair because each class file numbers its own slots.
  std::set<std::pair<char, long long>> namedSlots;
  for (const auto& [name, bytes] : folderFiles(dataDir)) {
    if (!name.starts_with("data.") || name == "data.in" || name == "data.new" || name == "data.wrk") continue;
    std::string key = name.substr(5);
    if (bytes.size() % 31 != 0) faults.push_back(name + ": partial record");
    std::vector<StoredRecord> records = indexRecords(dataDir + "/" + name);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const StoredRecord& record = records[i];
      std::string shown = name + " record " + std::to_string(i) + " (" + record.callsign + ")";
      // Equal callsigns compare as 0, so >= reports a duplicate as well as a wrong order.
      if (i > 0 && qsl::compareBytes(records[i - 1].callsign, record.callsign) >= 0)
        faults.push_back(shown + ": not after the record before it");
      if (qsl::prefixKeyFor(qsl::Callsign(record.callsign)).str() != key)
        faults.push_back(shown + ": not of the file's PrefixKey");
      std::optional<qsl::SizeClass> sizeClass = qsl::sizeClassOfLetter(record.classLetter);
      if (!sizeClass) {
        faults.push_back(shown + ": no class letter");
        continue;
      }
      if (!namedSlots.insert({record.classLetter, record.slot}).second)
        faults.push_back(shown + ": slot named twice");
      std::string classBytes = readFile(dataDir + "/" + qsl::classFileName(*sizeClass).str());
      std::size_t at = static_cast<std::size_t>(record.slot) * sizeClass->recordSize;
      // With 64-byte records, slot 2 starts at 128 and needs a file of at least 192 bytes. The
      // sign needs its own test because the offset was computed unsigned.
      if (record.slot < 0 || at + sizeClass->recordSize > classBytes.size()) {
        faults.push_back(shown + ": slot outside its class file");
        continue;
      }
      qsl::SlotRecord slot;
      std::copy_n(classBytes.data() + at, sizeClass->recordSize, slot.bytes);
      if (qsl::isFreeSlot(slot)) faults.push_back(shown + ": names a free slot");
      if (slot.bytes[0] > sizeClass->longestText) faults.push_back(shown + ": slot length too long");
    }
  }
  return faults;
}

std::vector<std::string> storedRoutes(const std::string& dataDir) {
  std::vector<std::string> routes;
  for (const auto& [name, bytes] : folderFiles(dataDir)) {
    if (!name.starts_with("data.") || name == "data.in" || name == "data.new" || name == "data.wrk") continue;
    for (const StoredRecord& record : indexRecords(dataDir + "/" + name)) {
      std::string route = record.callsign + "," + record.date + "," + record.by + ",";
      std::optional<qsl::SizeClass> sizeClass = qsl::sizeClassOfLetter(record.classLetter);
      std::string classBytes = sizeClass ? readFile(dataDir + "/" + qsl::classFileName(*sizeClass).str()) : "";
      std::size_t at = static_cast<std::size_t>(record.slot) * (sizeClass ? sizeClass->recordSize : 0);
      if (!sizeClass || record.slot < 0 || at + sizeClass->recordSize > classBytes.size()) {
        // A record whose slot cannot be read still gives a line, so the result keeps one line for
        // each whole record.
        routes.push_back(route + "(no slot)");
        continue;
      }
      qsl::SlotRecord slot;
      std::copy_n(classBytes.data() + at, sizeClass->recordSize, slot.bytes);
      routes.push_back(route + qsl::slotText(slot, *sizeClass).str());
    }
  }
  return routes;
}

}  // namespace qsltest
