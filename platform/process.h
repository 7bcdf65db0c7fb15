// This process and others of this host, as a lock file's mark names them: the
// host's name, this process's id, and whether a process id still runs here.
#pragma once

#include <string>

namespace qsl {

std::string hostName();  // empty when the system gives none
long thisProcessId();
// True only when no process of that id runs on this host now; a process that
// runs but belongs to another user still runs.
bool processIsGone(long processId);

}  // namespace qsl
