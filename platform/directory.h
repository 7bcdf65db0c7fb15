// The names in a directory, for the readers that visit every file of a kind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qsl {

// The names of the entries in `path` ("." and ".." left out), in no order;
// `path` empty is the current directory. The error number of a failed open or
// read is set in `error`, and the names come back empty.
std::vector<std::string> directoryEntries(std::string_view path, int& error);

}  // namespace qsl
