// Folders as the suite uses them: one open descriptor per folder, and every
// name inside it taken relative to that descriptor, one entry at a time.
//
// A Folder is opened once from a path (DataDir, or a folder a user names: the
// path may run through symlinks, as its owner set it up); every folder inside
// it is opened from its parent's descriptor and never through a symlink. A
// listing is complete or a failure: an entry that cannot be looked at fails the
// whole listing, so that no caller takes a file it could not see for a missing
// one. Failures come back as error numbers (error_numbers.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qsl {

// An open folder; closed by its destructor, moved, never copied.
struct Folder {
  int fd = -1;
  std::string name;  // as shown in reports: the path it was opened by, "." for the current folder

  Folder() = default;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();
};

bool isOpen(const Folder& folder);

// The folder at `path` ("" is the current folder); a path that names something
// other than a folder fails with 3.
int openFolder(std::string_view path, Folder& folder);
// The folder `name` inside `parent`: one entry, never a symlink (5), never a
// file (3).
int openSubfolder(const Folder& parent, std::string_view name, Folder& folder);
int makeSubfolder(const Folder& parent, std::string_view name);
int removeSubfolder(const Folder& parent, std::string_view name);  // an empty one

// What an entry is, looked at without following it.
enum class EntryKind { missing, regularFile, folder, other };
// `kind` is set; the error number of a look that failed for any reason but the
// entry's absence.
int entryKind(const Folder& folder, std::string_view name, EntryKind& kind);

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::other;
};
// Every entry ("." and ".." left out), in byte order of name; an entry that
// vanishes while the folder is read is left out. A read or a look that fails
// fails the listing: the error number, and no entries.
int listFolder(const Folder& folder, std::vector<FolderEntry>& entries);
// The names of the regular files only, in byte order.
int listRegularFiles(const Folder& folder, std::vector<std::string>& names);

int removeEntry(const Folder& folder, std::string_view name);
// Moves `from` in one folder to `to` in another (or the same), replacing `to`.
int renameEntry(const Folder& fromFolder, std::string_view from, const Folder& toFolder, std::string_view to);
// The folder's entries to the disk; the error number of a failed sync.
int syncFolder(const Folder& folder);

// Which file an entry names (device and inode), not followed when a symlink:
// found false when there is none (ENOENT); any other failure is returned.
struct EntryIdentity {
  bool found = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
int entryIdentity(const Folder& folder, std::string_view name, EntryIdentity& identity);

// Whether both are the same folder (device and inode).
bool sameFolder(const Folder& a, const Folder& b);

// What a path reaches: a folder, nothing, or something that is no folder (a
// file, or a path through one). One that cannot be looked at counts as a
// folder: opening inside it reports the failure.
enum class FolderState { folder, missing, notAFolder };
FolderState folderState(std::string_view path);

// A name that is one entry of a folder: not empty, not "." or "..", no "/" and
// no NUL byte.
bool isEntryName(std::string_view name);

}  // namespace qsl
