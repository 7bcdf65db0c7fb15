// Test support for faults injected into the built programs: strace's fault
// injection (a system call made to fail, or the process killed at it), whether
// strace can trace here at all, and the store's answers as the query program
// gives them, split by callsign.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace qsltest {

// Empty when strace runs and can trace a child here; otherwise why not, for
// GTEST_SKIP.
std::string straceUnusableReason();

// The strace command that makes the when-th call of `syscalls` (a strace set
// such as "openat" or "write,pwrite64") fail with `errorName` (e.g. "ENOSPC"),
// or send the process that signal there when errorName names one ("SIGKILL",
// "SIGINT"). With `onlyPath`, only calls on that file count. Child processes and
// threads are followed; strace counts the calls of each thread on its own.
// strace writes nothing.
std::vector<std::string> straceInjecting(const std::string& syscalls, const std::string& errorName, int when,
                                         const std::string& onlyPath = "");

// The calls of `syscalls` the program makes in this run, one line each as strace
// shows them, file descriptors with their paths (strace -y). The run's effects stay.
std::vector<std::string> traceSystemCalls(const std::string& program, const std::vector<std::string>& args,
                                          const RunOptions& options, const std::string& syscalls);

// How often the program calls each system call in this run, by name, threads
// and children included (strace -c -f). The run's effects stay.
std::map<std::string, int> systemCallCounts(const std::string& program, const std::vector<std::string>& args,
                                            const RunOptions& options);

// The path of the first file descriptor of a traced call ("" when it has none).
std::string pathOfTracedCall(const std::string& line);

// orbeldx's answer for each callsign, against the store in dataDir.
std::map<std::string, std::string> answersByCallsign(const std::string& dataDir,
                                                     const std::vector<std::string>& callsigns);

// Copies every file of one folder into another (created when missing), replacing
// what is there; files of `to` that `from` lacks are removed.
void copyFolder(const std::string& from, const std::string& to);

}  // namespace qsltest
