// Files of our own kept in a folder beside the store: DataDir's "held/" folder
// of messages (held_messages.h), the node's key and the partners' keys
// (node_keys.h). Every one is opened relative to its folder's descriptor, never
// through a symbolic link, and only when it is a regular file (a folder only
// when it is a folder); only ENOENT means "not there".
//
// The one place where these opens are made, on a descriptor of their own
// from DataDir's open folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "store/file_names.h"

namespace qsl {

// DataDir itself, as a folder: a descriptor of DataDir's open folder.
int openDataDirFolder(const DataDir& dataDir, File& folder);
// A folder named `name` inside `parent`, made (mode 0777 less the umask) when
// missing and `create` is set.
int openFolderIn(const File& parent, std::string_view name, bool create, File& folder);
// A regular file in the folder, through the platform's one opener (file.h). `flags`
// as for open(2): O_RDONLY, or O_CREAT | O_EXCL with O_RDWR or O_WRONLY (a file
// made anew, with `mode` as the umask allows); never through a symlink.
int openFileIn(const File& folder, std::string_view name, int flags, int mode, File& file);
// The bytes of a regular file in the folder (at most `most` of them).
int readFileIn(const File& folder, std::string_view name, std::string& bytes, std::size_t most = 1 << 20);
// Written whole under a temporary name, put on disk, then renamed over `name`,
// the folder synced: all or nothing. An error number.
int replaceFileIn(const File& folder, std::string_view name, std::string_view bytes, int mode);
int removeFileIn(const File& folder, std::string_view name);  // ENOENT counts as done
int renameFileIn(const File& folder, std::string_view from, std::string_view to);
// The names in the folder that are regular files (no links, folders, devices),
// in byte order; a listing that cannot be read whole is a failure (an error
// number, and no names), never a shorter listing.
int regularFilesIn(const File& folder, std::vector<std::string>& names);
int syncFolder(const File& folder);

}  // namespace qsl
