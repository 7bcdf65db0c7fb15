/*
 * Forms the names of store files and carries out every operation on them relative to an open
 * folder. A StorePath brings along the shared folder, the full name for messages and any error
 * already known, so forming a name never stops the program: the error comes out of the first
 * operation that uses it. Each operation therefore tests the path before touching the folder,
 * which may be null. The entry is reached by folder and own name; the full name is only for show.
 */
#include "store/file_names.h"

#include "platform/stop.h"

namespace qsl {
namespace {

// Null on failure, so a DataDir has a folder exactly when its openError is 0.
std::shared_ptr<const Folder> openedFolder(int failure, Folder&& folder) {
  if (failure != kNoError) return nullptr;
  return std::make_shared<const Folder>(std::move(folder));
}

}  // namespace

// The path is taken as given: one that is not empty must already end in "/", since storePath
// appends file names directly.
DataDir::DataDir(std::string_view value) : path(value) {
  Folder opened;
  openError = openFolder(path.view(), opened);
  folder = openedFolder(openError, std::move(opened));
}

DataDir subfolderOf(const DataDir& parent, std::string_view name) {
  DataDir child;
  StorePath at = storePath(parent, name);
  // At exactly 255 characters there is no room for the slash, but then storePath refuses every
  // name of one character or more in this folder, so none is joined without it.
  if (at.error == kNoError && at.path.size() < Text<255>::capacity) at.path.append('/');
  child.path = at.path;
  if (at.error != kNoError) {
    child.openError = at.error;
    return child;
  }
  Folder opened;
  // The parent must be open, as its folder is used here directly.
  child.openError = openSubfolder(*parent.folder, name, opened);
  child.folder = openedFolder(child.openError, std::move(opened));
  return child;
}

StorePath storePath(const DataDir& dataDir, std::string_view ownName) {
  StorePath result;
  // With a path of 250 characters, a name of 5 still fits and one of 6 is refused. The limit also
  // keeps ownNameAt within its 8 bits.
  if (dataDir.size() + ownName.size() > Text<255>::capacity) {
    result.error = kPathNotFound;
    return result;
  }
  result.path = dataDir.path;
  result.ownNameAt = static_cast<std::uint8_t>(dataDir.size());
  result.path.append(ownName);
  result.folder = dataDir.folder;
  // Kept apart from `error`, so that a fault of the name itself is reported first. A null folder
  // always gets an error other than 0, even if openError were 0.
  if (dataDir.folder == nullptr) result.folderError = dataDir.openError == kNoError ? kFileNotOpen : dataDir.openError;
  return result;
}

bool keyCanNameFile(const PrefixKey& key) {
  // A "/" would lead out of the folder, and a NUL byte would end the name early in a system call.
  return !key.contains('/') && !key.contains('\0');
}

StorePath indexFilePath(const DataDir& dataDir, const PrefixKey& key) {
  if (!keyCanNameFile(key)) {
    StorePath refused;
    refused.error = kFileNotFound;
    return refused;
  }
  // Exactly enough: 5 characters of prefix and at most 3 of key.
  Text<8> name(kIndexFilePrefix);
  name.append(key.view());
  return storePath(dataDir, name.view());
}

namespace {
// The error of a name that cannot be opened at once; the file's shown name set.
int refusedAtOnce(const StorePath& path, File& file) {
  // Resets `file`, so nothing of an earlier use is left in it after a refusal.
  file = File();
  file.name = path.path.str();
  return path.error != kNoError ? path.error : path.folderError;
}
bool isRefusedAtOnce(const StorePath& path) { return path.error != kNoError || path.folder == nullptr; }
}  // namespace

int openStoreFile(const StorePath& path, Access access, File& file) {
  if (isRefusedAtOnce(path)) return refusedAtOnce(path, file);
  int failure = openInFolder(*path.folder, path.ownName(), access, file);
  // Set after the open, and on failure too, so that the caller's message can show the full name.
  file.name = path.path.str();
  return failure;
}

int createStoreFileAfresh(const StorePath& path, File& file) {
  if (isRefusedAtOnce(path)) return refusedAtOnce(path, file);
  // A missing file is no failure here, since the name is then free already.
  if (int removed = removeStoreFile(path); removed != kNoError && removed != kFileNotFound) {
    // Called only to reset `file` and give it its name; the error returned is that of the removal.
    refusedAtOnce(path, file);
    return removed;
  }
  return openStoreFile(path, Access::createNew, file);
}

int openStoreLines(const StorePath& path, LineReader& reader) {
  if (isRefusedAtOnce(path)) return refusedAtOnce(path, reader.file);
  int failure = openLineReaderIn(*path.folder, path.ownName(), reader);
  reader.file.name = path.path.str();
  return failure;
}

int openStoreTextForAppending(const StorePath& path, TextWriter& writer) {
  // Drops text left from an earlier use of the writer, which would otherwise end up in this file.
  writer.pending.clear();
  return openStoreFile(path, Access::append, writer.file);
}

int createStoreTextAfresh(const StorePath& path, TextWriter& writer) {
  writer.pending.clear();
  return createStoreFileAfresh(path, writer.file);
}

AppendFailure appendStoreLines(const StorePath& path, std::string_view lines, AppendMarking marking) {
  if (isRefusedAtOnce(path)) return {path.error != kNoError ? path.error : path.folderError, "opening"};
  return appendLinesWhole(*path.folder, path.ownName(), lines, marking);
}

AppendFailure markStoreAppend(const StorePath& path, const File& target, std::int64_t lengthBefore,
                              std::int64_t lengthAfter, AppendMark& mark) {
  if (isRefusedAtOnce(path)) return {path.error != kNoError ? path.error : path.folderError, "opening"};
  return markAppend(*path.folder, path.ownName(), target, lengthBefore, lengthAfter, mark);
}

AppendFailure cutBackUnfinishedStoreAppend(const StorePath& path) {
  if (isRefusedAtOnce(path)) return {path.error != kNoError ? path.error : path.folderError, "opening"};
  return cutBackUnfinishedAppend(*path.folder, path.ownName());
}

std::string appendFailurePath(const StorePath& path, const AppendFailure& failure) {
  std::string shown = path.path.str();
  if (failure.atMark) shown.append(kAppendMarkSuffix);
  return shown;
}

int removeStoreFile(const StorePath& path) {
  if (isRefusedAtOnce(path)) return path.error != kNoError ? path.error : path.folderError;
  return removeEntry(*path.folder, path.ownName());
}

int renameStoreFile(const StorePath& from, const StorePath& to) {
  // Both names are tested before anything is renamed; if both are bad, the error of `from` is
  // returned. The two may lie in different folders, as when an import moves its files into
  // DataDir.
  for (const StorePath* path : {&from, &to})
    if (isRefusedAtOnce(*path)) return path->error != kNoError ? path->error : path->folderError;
  return renameEntry(*from.folder, from.ownName(), *to.folder, to.ownName());
}

void removeStoreFileOrStop(const StorePath& path) {
  if (int failure = removeStoreFile(path); failure != kNoError) stopWithRuntimeError(failure, "deleting", path.path.view());
}

void renameStoreFileOrStop(const StorePath& from, const StorePath& to) {
  if (int failure = renameStoreFile(from, to); failure != kNoError)
    stopWithRuntimeError(failure, "renaming", from.path.view());
}

void syncDataDir(const DataDir& dataDir) {
  if (dataDir.folder != nullptr) syncFolder(*dataDir.folder);
}

bool storeNameStillNames(const StorePath& path, const File& file) {
  // A path that can reach no file gives false, not an error.
  return !isRefusedAtOnce(path) && nameStillNames(*path.folder, path.ownName(), file);
}

bool isNotThere(int errorNumber) { return errorNumber == kFileNotFound || errorNumber == kPathNotFound; }

}  // namespace qsl
