#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_numbers.h"

namespace qsl {

int openLockFile(std::string_view path, HeldLock& lock) {
  lock.fd = -1;
  if (path.empty() || path.find('\0') != std::string_view::npos) return kFileNotFound;
  std::string cPath(path);
  int fd;
  do {
    fd = ::open(cPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errorNumberForErrno(errno);
  lock.fd = fd;
  return kNoError;
}

bool tryExclusiveLock(HeldLock& lock) {
  int result;
  do {
    result = ::flock(lock.fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void releaseLock(HeldLock& lock) {
  if (lock.fd < 0) return;
  ::flock(lock.fd, LOCK_UN);
  ::close(lock.fd);
  lock.fd = -1;
}

}  // namespace qsl
