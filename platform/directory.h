// Directories: the names a folder holds, for the readers that visit every file
// of a kind, and making and removing one. Failures come back as error numbers
// (error_numbers.h); callers decide what they mean.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qsl {

// The names of the entries in `path` ("." and ".." left out), in no order;
// `path` empty is the current directory. The error number of a failed open or
// read is set in `error`, and the names come back empty.
std::vector<std::string> directoryEntries(std::string_view path, int& error);

// The names of the regular files in a folder ("" is the current folder), in
// byte order; sub-folders are left out.
int listFiles(std::string_view folder, std::vector<std::string>& names);
bool folderExists(std::string_view folder);
// What a name reaches: a folder, nothing, or something that is no folder (a
// file, or a path through one). One that cannot be looked at counts as a
// folder: opening inside it reports the failure.
enum class FolderState { folder, missing, notAFolder };
FolderState folderState(std::string_view folder);
// Both names reach one folder (the same device and inode).
bool sameFolder(std::string_view a, std::string_view b);
int makeFolder(std::string_view folder);
int removeFolder(std::string_view folder);  // an empty one
void syncFolder(std::string_view folder);   // its entries to the disk

}  // namespace qsl
