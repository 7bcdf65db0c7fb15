/*
 * Answers questions about folders named by path, each path going through folderName first so that
 * an empty one means the current directory. listFiles takes the raw names from directoryEntries
 * and looks at each one with stat; the other functions make a system call or two and turn the
 * outcome into an error number, a state or a yes or no. Nothing is kept open between calls, so an
 * answer holds only for the moment it was given.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/file.h"

namespace qsl {
namespace {

std::string folderName(std::string_view folder) { return folder.empty() ? std::string(".") : std::string(folder); }

}  // namespace

std::vector<std::string> directoryEntries(std::string_view path, int& error) {
  error = kNoError;
  std::vector<std::string> names;
  std::string cPath = folderName(path);
  DIR* dir = ::opendir(cPath.c_str());
  if (dir == nullptr) {
    error = errorNumberForErrno(errno);
    return names;
  }
  for (;;) {
    // readdir returns null both at the end and on a failure; only an errno cleared before the call
    // tells them apart.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        error = errorNumberForErrno(errno);
        // The names read so far are dropped, so that a caller cannot take part of a folder for the
        // whole.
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

int listFiles(std::string_view folder, std::vector<std::string>& names) {
  int error = kNoError;
  names = directoryEntries(folder, error);
  if (error != kNoError) return error;
  std::string prefix = folderName(folder);
  // folderName never returns an empty string, so back() has a character to look at.
  if (prefix.back() != '/') prefix.push_back('/');
  std::erase_if(names, [&](const std::string& name) {
    struct stat info{};
    // stat follows symlinks, so a link to a regular file stays in the list. A name that cannot be
    // looked at, such as one deleted since the read, is left out without an error.
    return ::stat((prefix + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode);
  });
  std::sort(names.begin(), names.end());
  return kNoError;
}

bool folderExists(std::string_view folder) {
  struct stat info{};
  return ::stat(folderName(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FolderState folderState(std::string_view folder) {
  struct stat info{};
  if (::stat(folderName(folder).c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? FolderState::folder : FolderState::notAFolder;
  if (errno == ENOENT) return FolderState::missing;
  return errno == ENOTDIR ? FolderState::notAFolder : FolderState::folder;
}

bool sameFolder(std::string_view a, std::string_view b) {
  struct stat first{}, second{};
  return ::stat(folderName(a).c_str(), &first) == 0 && ::stat(folderName(b).c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int makeFolder(std::string_view folder) {
  return ::mkdir(folderName(folder).c_str(), 0777) == 0 ? kNoError : errorNumberForErrno(errno);
}

int removeFolder(std::string_view folder) {
  return ::rmdir(folderName(folder).c_str()) == 0 ? kNoError : errorNumberForErrno(errno);
}

void syncFolder(std::string_view folder) {
  std::string withSlash = folderName(folder);
  if (withSlash.back() != '/') withSlash.push_back('/');
  syncDirectoryOf(withSlash);  // the folder of a path that ends in "/" is the path itself
}

}  // namespace qsl
