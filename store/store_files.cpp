#include "store/store_files.h"

#include "platform/directory.h"
#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "store/lookup.h"

namespace qsl {

std::optional<PrefixKey> indexFileKey(std::string_view fileName) {
  if (!fileName.starts_with(kIndexFilePrefix)) return std::nullopt;
  std::string_view key = fileName.substr(kIndexFilePrefix.size());
  if (key.empty() || key.size() > PrefixKey::capacity) return std::nullopt;
  PrefixKey asKey(key);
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

std::string folderOf(const DataDir& dataDir) { return dataDir.str(); }

StoreFiles findStoreFiles(const DataDir& dataDir) {
  std::vector<std::string> names;
  int failure = listFiles(folderOf(dataDir), names);
  if (failure != kNoError) stopWithRuntimeError(failure, "reading", dataDir.empty() ? "." : dataDir.view());
  StoreFiles files;
  for (const std::string& name : names) {
    if (std::optional<PrefixKey> key = indexFileKey(name)) files.indexFiles.push_back({name, *key});
    else if (std::optional<SizeClass> sizeClass = classOfFileName(name)) files.classFilePresent[sizeClass->letter - 'A'] = true;
    else if (name == kTempIndexFile) files.tempIndexLeft = true;
    else if (name == kSecondTempIndexFile) files.secondTempIndexLeft = true;
    else if (name == kDedupWorkFile) files.dedupWorkLeft = true;
  }
  return files;
}

}  // namespace qsl
