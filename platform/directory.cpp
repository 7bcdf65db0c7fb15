#include "platform/directory.h"

#include <dirent.h>

#include <cerrno>

#include "platform/error_numbers.h"

namespace qsl {

std::vector<std::string> directoryEntries(std::string_view path, int& error) {
  error = kNoError;
  std::vector<std::string> names;
  std::string cPath = path.empty() ? std::string(".") : std::string(path);
  DIR* dir = ::opendir(cPath.c_str());
  if (dir == nullptr) {
    error = errorNumberForErrno(errno);
    return names;
  }
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        error = errorNumberForErrno(errno);
        names.clear();
      }
      break;
    }
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace qsl
