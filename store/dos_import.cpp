/*
 * Brings a foreign store in through a staging folder, whose state alone tells a later run where an
 * earlier one stopped. importDosStore first settles such a left-over: with the marker file inside,
 * the renaming is taken up again; without it, the folder is cleared. It then sorts the DOS names
 * into kinds, makes all its refusals before creating anything, copies or splits each file into the
 * staging folder, marks the empty texts and writes the marker last. moveIntoDataDir ends both the
 * normal run and the resumed one.
 */
#include "store/dos_import.h"

#include <map>
#include <memory>
#include <optional>

#include "platform/plural.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/record_buffer.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/folder.h"
#include "platform/sync.h"
#include "store/check.h"
#include "store/index_file.h"
#include "store/layout.h"
#include "store/lookup.h"
#include "store/store_files.h"

namespace qsl {
namespace {

constexpr std::size_t kCopyBlockBytes = 1 << 18;

// An index file is split up by its records; a copied file keeps its bytes and changes only its
// name.
enum class DosKind { index, copied };

struct DosFile {
  std::string dosName;  // as DOS wrote it
  std::string ownName;  // for a copied file; an index file's names come from its records
  DosKind kind = DosKind::copied;
  PrefixKey key;        // an index file's key, upper-cased
};

// Only A to Z change, whatever the locale; other bytes stay as they are.
std::string lowerCased(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered;
}

// Gives nothing for a name that is no part of a store, and the caller passes such a file over. A
// name that begins with the index prefix but yields no key still goes through the tests for copied
// files.
std::optional<DosFile> dosFileOf(const std::string& name) {
  std::string lowered = lowerCased(name);
  DosFile file;
  file.dosName = name;
  if (lowered.starts_with(kIndexFilePrefix)) {
    // The key is kept in upper case because copyIndexFile compares it with upper-cased record
    // keys: "DATA.K" and "data.k" both give "K".
    Callsign upperKey(std::string_view(lowered).substr(kIndexFilePrefix.size()));
    upperCaseInPlace(upperKey);
    std::optional<PrefixKey> key = indexFileKey(std::string(kIndexFilePrefix) + upperKey.str());
    if (key) {
      file.kind = DosKind::index;
      file.key = *key;
      file.ownName = lowered;  // only to find two DOS names of one file
      return file;
    }
  }
  bool copied = classOfFileName(lowered) || lowered == kIncomingUpdatesFile || lowered == kAppliedLogFile ||
                lowered == kServerListFile;
  if (!copied) return std::nullopt;
  file.ownName = lowered;
  return file;
}

// Stops only for a name that cannot be formed. A folder that is not open shows up later, when the
// path is used.
StorePath inFolder(const DataDir& folder, std::string_view name) {
  StorePath path = storePath(folder, name);
  if (path.error != kNoError) stopWithRuntimeError(path.error, "opening", name);
  return path;
}

// Serves every call that returns an error number, not opens alone; `what` is the verb for the
// report.
void openOrStop(int failure, std::string_view what, std::string_view name) {
  if (failure != kNoError) stopWithRuntimeError(failure, what, name);
}

// A file copied byte for byte, then put on disk.
std::int64_t copyFile(const StorePath& from, const DataDir& stage, std::string_view ownName) {
  File source, target;
  openOrStop(openStoreFile(from, Access::read, source), "opening", from.path.view());
  StorePath to = inFolder(stage, ownName);
  openOrStop(createStoreFileAfresh(to, target), "creating", to.path.view());
  std::string block(kCopyBlockBytes, '\0');
  std::int64_t offset = 0;
  for (;;) {
    // A short read is no error, as the offset moves on by what was got; only a read of 0 bytes
    // ends the loop. With full reads, 600,000 bytes come as 262,144, 262,144 and 75,712.
    std::size_t got = readBytesAt(source, offset, block.data(), block.size());
    if (got == 0) break;
    writeBytesAt(target, offset, block.data(), got);
    offset += static_cast<std::int64_t>(got);
  }
  // Cut while copied: the copy would be taken for the whole file.
  if (offset < source.sizeWhenOpened) stopWithRuntimeError(kReadError, "reading", source.name);
  syncFile(target);
  closeFile(target);
  closeFile(source);
  return offset;
}

// The writer is bound to the file beside it, since appendRecord and flushRecords are given the
// writer alone. The two therefore stay together at one heap address until the file is closed.
struct IndexTarget {
  File file;
  RecordWriter writer;
  std::int64_t records = 0;
};

// The records of one DOS index file, each to the file of the PrefixKey it
// carries (a record of another file's key stays with this file's key).
void copyIndexFile(const StorePath& from, const DosFile& dosFile, const DataDir& stage, DosImport& outcome) {
  IndexFile source;
  openOrStop(openIndexFileAt(from, IndexAccess::pass, source), "opening", from.path.view());
  std::map<std::string, std::unique_ptr<IndexTarget>> targets;
  IndexRecord record;
  while (readNextIndexRecord(source, record)) {
    PrefixKey key = prefixKeyFor(record.callsign);
    Callsign upperKey(key.view());
    upperCaseInPlace(upperKey);
    // From DATA.K, a record with key "k" matches once upper-cased and goes to data.k. One with key
    // "W" does not match and goes to data.K, so a misplaced record is kept and cannot end up in
    // the target of another DOS file.
    if (upperKey != dosFile.key || !keyCanNameFile(key)) key = dosFile.key;
    std::unique_ptr<IndexTarget>& target = targets[key.str()];
    // A target is made at its first record, so an index file without records leaves no file in the
    // staging folder.
    if (!target) {
      target = std::make_unique<IndexTarget>();
      StorePath to = inFolder(stage, std::string(kIndexFilePrefix) + key.str());
      openOrStop(createStoreFileAfresh(to, target->file), "creating", to.path.view());
      beginRecordWriter(target->writer, target->file, kIndexRecordSize);
    }
    appendRecord(target->writer, &record);
    ++target->records;
  }
  closeIndexFile(source);
  for (auto& [key, target] : targets) {
    // Flushed before the sync, or the records still held by the writer would miss it.
    flushRecords(target->writer);
    syncFile(target->file);
    closeFile(target->file);
    outcome.copied.push_back(dosFile.dosName + " -> " + std::string(kIndexFilePrefix) + key + ": " +
                             counted(target->records, "record", "records"));
  }
  // The reading loop takes whole records only. Were a record 40 bytes, a file of 1,010 bytes would
  // give 25 records and 10 bytes to report.
  std::int64_t partial = source.file.sizeWhenOpened % static_cast<std::int64_t>(kIndexRecordSize);
  if (partial != 0)
    outcome.copied.push_back(dosFile.dosName + ": " + counted(partial, "byte", "bytes") + " of a partial record left out");
  if (targets.empty()) outcome.copied.push_back(dosFile.dosName + ": no records");
}

// Marks every named class A slot of length 0 as a stored empty text.
std::int64_t markEmptyTexts(const DataDir& stage) {
  // Needs the index files and the class files together, since only a record naming the slot tells
  // a stored empty text from a free slot. Class A is opened at the first such finding, so a store
  // without any is not written to.
  File classA;
  std::int64_t marked = 0;
  SizeClass sizeClass = *sizeClassOfLetter('A');
  checkStore(stage, [&](const Finding& finding) {
    // The other findings of this check are passed over and do not stop the import.
    if (finding.problem != Problem::unmarkedEmptyText) return;
    if (!isOpen(classA)) {
      StorePath path = inFolder(stage, classFileName(sizeClass).view());
      openOrStop(openStoreFile(path, Access::readWrite, classA), "opening", path.path.view());
    }
    SlotRecord slot;
    markStoredEmptyText(slot);
    writeRecord(classA, finding.slotNumber, sizeClass.recordSize, slot.bytes);
    ++marked;
  });
  if (isOpen(classA)) {
    syncFile(classA);
    closeFile(classA);
  }
  return marked;
}

// The gathered files renamed into DataDir; then the staging folder goes.
void moveIntoDataDir(const DataDir& dataDir, const DataDir& stage) {
  // Lists what is still in the staging folder, so a resumed run moves just the files that the
  // stopped one had not reached.
  std::vector<std::string> names;
  openOrStop(listRegularFiles(*stage.folder, names), "reading", stage.view());
  for (const std::string& name : names) {
    // The marker stays behind until the rest has moved: while it is there, a stopped run is
    // continued and not cleared away.
    if (name == kImportCompleteFile) continue;
    renameStoreFileOrStop(inFolder(stage, name), inFolder(dataDir, name));
  }
  // The renames are synced before the marker goes. Were the marker's removal to reach the disk
  // first, a power loss could leave unmoved files without a marker, and the next run would delete
  // them.
  syncDataDir(dataDir);
  removeStoreFileOrStop(inFolder(stage, kImportCompleteFile));
  openOrStop(removeSubfolder(*dataDir.folder, kImportStagingFolder), "deleting", stage.view());
  syncDataDir(dataDir);
}

// Whether the folder held any file.
bool clearStage(const DataDir& dataDir, const DataDir& stage) {
  std::vector<std::string> names;
  openOrStop(listRegularFiles(*stage.folder, names), "reading", stage.view());
  for (const std::string& name : names) removeStoreFileOrStop(inFolder(stage, name));
  openOrStop(removeSubfolder(*dataDir.folder, kImportStagingFolder), "deleting", stage.view());
  return !names.empty();
}

// Why DataDir cannot take the store; empty when it can.
std::string refusalFor(const DataDir& dataDir, const std::vector<DosFile>& dosFiles) {
  StoreFiles present = findStoreFiles(dataDir);
  if (!present.indexFiles.empty()) return present.indexFiles.front().name;
  for (int i = 0; i < kClassCount; ++i)
    if (present.classFilePresent[i]) return classFileName(sizeClassAt(i)).str();
  if (present.tempIndexLeft) return std::string(kTempIndexFile);
  if (present.secondTempIndexLeft) return std::string(kSecondTempIndexFile);
  for (const DosFile& file : dosFiles) {
    if (file.kind != DosKind::copied) continue;
    File probe;
    // Any answer but "not found" counts as taken, so a file that exists but cannot be opened also
    // blocks the import instead of being replaced by a rename.
    if (openStoreFile(inFolder(dataDir, file.ownName), Access::read, probe) != kFileNotFound) {
      if (isOpen(probe)) closeFile(probe);
      return file.ownName;
    }
  }
  return {};
}

}  // namespace

DosImport importDosStore(const DataDir& dataDir, std::string_view dosFolder) {
  DosImport outcome;
  DataDir stage = subfolderOf(dataDir, kImportStagingFolder);
  // A missing staging folder is the usual case, with no earlier run to settle. Any other failure
  // to open it stops the program, as its state could not be told.
  if (stage.openError != kFileNotFound) openOrStop(stage.openError, "opening", stage.view());
  if (stage.openError == kNoError) {
    File marker;
    int markerFound = openStoreFile(inFolder(stage, kImportCompleteFile), Access::read, marker);
    if (markerFound != kFileNotFound) openOrStop(markerFound, "opening", inFolder(stage, kImportCompleteFile).path.view());
    if (markerFound == kNoError) {
      closeFile(marker);
      // `dosFolder` is not looked at here: everything needed was gathered by the earlier run.
      moveIntoDataDir(dataDir, stage);
      outcome.finishedEarlierRun = true;
      return outcome;
    }
    // Gathered in part: start afresh. Empty beside a store: an import that
    // stopped after moving everything in, before its staging folder went.
    bool heldFiles = clearStage(dataDir, stage);
    // An empty folder with no index file beside it means that a run stopped right after creating
    // the folder, so this one goes on as a first import.
    StoreFiles present = findStoreFiles(dataDir);
    if (!heldFiles && !present.indexFiles.empty()) {
      outcome.finishedEarlierRun = true;
      return outcome;
    }
  }

  // On a file system that ignores case (a DOS disk), data.K would be DATA.K.
  std::string dosPath(dosFolder);
  // File names are appended directly to the path, so "/mnt/c" without the slash would give
  // "/mnt/cDATA.K". An empty path stays empty and means the current folder.
  if (!dosPath.empty() && dosPath.back() != '/') dosPath.push_back('/');
  DataDir dos(dosPath);
  openOrStop(dos.openError, "opening", dosFolder);
  // The opened folders are compared, not their names, because one folder can be named in several
  // ways.
  if (sameFolder(*dos.folder, *dataDir.folder)) {
    outcome.refused = true;
    outcome.refusal = std::string(dosFolder) + " is the data directory itself";
    return outcome;
  }
  std::vector<std::string> names;
  openOrStop(listRegularFiles(*dos.folder, names), "reading", dosFolder);
  std::vector<DosFile> dosFiles;
  std::map<std::string, std::string> dosNameOf;
  bool holdsStore = false;
  for (const std::string& name : names) {
    std::optional<DosFile> file = dosFileOf(name);
    if (!file) continue;
    // On a file system that tells case apart, "DATA.K" and "data.k" can both exist.
    // createStoreFileAfresh removes what stands under a name, so without this refusal the second
    // could replace the first in the staging folder.
    auto [at, isNew] = dosNameOf.emplace(file->ownName, name);
    if (!isNew) {
      outcome.refused = true;
      outcome.refusal = std::string(dosFolder) + " holds both " + at->second + " and " + name;
      return outcome;
    }
    // A server list or an update file alone does not make a store.
    holdsStore = holdsStore || file->kind == DosKind::index || classOfFileName(file->ownName).has_value();
    dosFiles.push_back(*file);
  }
  if (!holdsStore) {
    outcome.refused = true;
    outcome.refusal = std::string(dosFolder) + " holds no index file and no class file";
    return outcome;
  }
  // Asked after the sorting, which supplies the names to look for, and before the staging folder
  // is made, so that a refusal leaves nothing behind.
  std::string present = refusalFor(dataDir, dosFiles);
  if (!present.empty()) {
    outcome.refused = true;
    outcome.refusal = "the data directory already holds " + present;
    return outcome;
  }

  openOrStop(makeSubfolder(*dataDir.folder, kImportStagingFolder), "creating", stage.view());
  // Formed again because a DataDir opens its folder when it is formed, and the earlier `stage`
  // dates from before this folder existed.
  stage = subfolderOf(dataDir, kImportStagingFolder);
  openOrStop(stage.openError, "opening", stage.view());
  for (const DosFile& file : dosFiles) {
    StorePath from = inFolder(dos, file.dosName);
    if (file.kind == DosKind::index) {
      copyIndexFile(from, file, stage, outcome);
    } else {
      std::int64_t bytes = copyFile(from, stage, file.ownName);
      outcome.copied.push_back(file.dosName + " -> " + file.ownName + ": " + std::to_string(bytes) + " bytes");
    }
    stopIfSignalled();  // only the staging folder holds what was gathered
  }
  // Done before the marker is written, since a resumed run only renames and would not mark these
  // slots.
  outcome.emptyTextsMarked = markEmptyTexts(stage);
  File marker;
  StorePath markerPath = inFolder(stage, kImportCompleteFile);
  openOrStop(createStoreFileAfresh(markerPath, marker), "creating", markerPath.path.view());
  syncFile(marker);
  closeFile(marker);
  // Puts the marker's own entry on the disk before the first file leaves the folder.
  syncDataDir(stage);
  moveIntoDataDir(dataDir, stage);
  return outcome;
}

}  // namespace qsl
