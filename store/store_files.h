// The store files a folder holds, found by their names: the index files
// "data." + PrefixKey (a key that is its own PrefixKey, so "data.in", "data.new"
// and "data.wrk" are never taken for one), the class files, and what a stopped
// writer may leave ("temp.out", "temp2.out", "data.wrk", "qslmerge.run").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_names.h"
#include "store/layout.h"

namespace qsl {

struct IndexFileName {
  std::string name;  // "data.K"
  PrefixKey key;     // "K"
};

struct StoreFiles {
  std::vector<IndexFileName> indexFiles;  // in byte order of name
  bool classFilePresent[kClassCount] = {};
  bool tempIndexLeft = false;        // "temp.out"
  bool secondTempIndexLeft = false;  // "temp2.out"
  bool dedupWorkLeft = false;  // "data.wrk"
  bool appliedLogMarkLeft = false;  // "qslmerge.run"
};

// The PrefixKey of an index file's own name; none for any other name.
std::optional<PrefixKey> indexFileKey(std::string_view fileName);
// The class whose file has this name; none for any other name.
std::optional<SizeClass> classOfFileName(std::string_view fileName);

// The store files of DataDir. A folder that cannot be read completely, and a
// store file's name that is not a regular file (a symlink, a FIFO, a folder),
// stop the program with the run-time error report: a listing is never taken
// for complete when it is not. A DataDir that is not there holds nothing.
StoreFiles findStoreFiles(const DataDir& dataDir);
// The names of the regular files of DataDir, in byte order, by the same rules.
std::vector<std::string> storeFileNames(const DataDir& dataDir);

}  // namespace qsl
