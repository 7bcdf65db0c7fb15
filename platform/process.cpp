/*
 * Asks the system for the host's name, this process's id and whether another id still runs.
 */
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace qsl {

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

long thisProcessId() { return static_cast<long>(::getpid()); }

bool processIsGone(long processId) {
  if (processId <= 0) return false;
  // Signal 0 delivers nothing and only tests the id; EPERM means that the process exists.
  return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

}  // namespace qsl
