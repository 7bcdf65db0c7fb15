/*
 * Sorts a folder's entries into index files, class files and writers' leftovers by name alone; no
 * file is opened. The listing passes through storeEntries and storeFileNames, which stop the
 * program on trouble, before findStoreFiles classifies what remains.
 */
#include "store/store_files.h"

#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "platform/folder.h"
#include "store/lookup.h"

namespace qsl {

std::optional<PrefixKey> indexFileKey(std::string_view fileName) {
  if (!fileName.starts_with(kIndexFilePrefix)) return std::nullopt;
  std::string_view key = fileName.substr(kIndexFilePrefix.size());
  // Length is checked before the PrefixKey is built, so an overlong name is not judged by a
  // shortened key.
  if (key.empty() || key.size() > PrefixKey::capacity) return std::nullopt;
  PrefixKey asKey(key);
  // The key must map to itself: were a longer key reduced to a shorter one by prefixKeyFor, no
  // station would be looked up under the longer name.
  if (!keyCanNameFile(asKey) || prefixKeyFor(Callsign(key)) != asKey) return std::nullopt;
  return asKey;
}

std::optional<SizeClass> classOfFileName(std::string_view fileName) {
  for (int i = 0; i < kClassCount; ++i) {
    SizeClass sizeClass = sizeClassAt(i);
    if (classFileName(sizeClass) == fileName) return sizeClass;
  }
  return std::nullopt;
}

namespace {
std::vector<FolderEntry> storeEntries(const DataDir& dataDir) {
  std::vector<FolderEntry> entries;
  // A folder that was not opened carries its reason in openError. Only "not there" counts as
  // empty; other failures stop the program.
  int failure = dataDir.folder == nullptr ? dataDir.openError : listFolder(*dataDir.folder, entries);
  if (isNotThere(failure)) return {};
  if (failure != kNoError) stopWithRuntimeError(failure, "reading", dataDir.empty() ? "." : dataDir.view());
  return entries;
}

bool isStoreFileName(std::string_view name) {
  return indexFileKey(name) || classOfFileName(name) || name == kTempIndexFile || name == kSecondTempIndexFile ||
         name == kDedupWorkFile;
}
}  // namespace

std::vector<std::string> storeFileNames(const DataDir& dataDir) {
  std::vector<std::string> names;
  for (FolderEntry& entry : storeEntries(dataDir)) {
    // Tested before the name is moved out below. Other names that are not regular files are just
    // passed over.
    if (isStoreFileName(entry.name) && entry.kind != EntryKind::regularFile)
      stopWithRuntimeError(kAccessDenied, "opening", storePath(dataDir, entry.name).path.view());
    if (entry.kind == EntryKind::regularFile) names.push_back(std::move(entry.name));
  }
  return names;
}

StoreFiles findStoreFiles(const DataDir& dataDir) {
  std::vector<std::string> names = storeFileNames(dataDir);
  StoreFiles files;
  for (const std::string& name : names) {
    // Names arrive in byte order and are appended as they come, which gives indexFiles the order
    // forEachStation groups by. A name that matches no branch is ignored.
    if (std::optional<PrefixKey> key = indexFileKey(name)) files.indexFiles.push_back({name, *key});
    else if (std::optional<SizeClass> sizeClass = classOfFileName(name)) files.classFilePresent[sizeClass->letter - 'A'] = true;
    else if (name == kTempIndexFile) files.tempIndexLeft = true;
    else if (name == kSecondTempIndexFile) files.secondTempIndexLeft = true;
    else if (name == kDedupWorkFile) files.dedupWorkLeft = true;
    else if (name == kAppliedLogMarkFile) files.appliedLogMarkLeft = true;
  }
  return files;
}

}  // namespace qsl
