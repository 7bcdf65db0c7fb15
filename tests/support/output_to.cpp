/*
 * Runs a program under conditions where its output cannot be written and reports its exit code and
 * standard error. One way spawns the child directly, with standard output on a device or a
 * readerless pipe; the other lowers this process's file size limit around a normal runProgram call
 * and then restores it.
 */
#include "tests/support/output_to.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace qsltest {

RunResult runWithStandardOutputTo(const std::string& program, const std::vector<std::string>& args,
                                  const char* device) {
  ScratchDir dir;
  std::string path = programPath(program);
  std::vector<std::string> strings = {path};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string errPath = dir.file("stderr.txt");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int brokenPipe[2] = {-1, -1};
  if (device != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, device, O_WRONLY, 0);
  } else {
    if (::pipe(brokenPipe) != 0) return {};
    ::close(brokenPipe[0]);
    // The read end is already closed, so the child's first write to descriptor 1 raises SIGPIPE,
    // or fails with EPIPE if the program ignores that signal.
    posix_spawn_file_actions_adddup2(&actions, brokenPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, brokenPipe[1]);
  }
  // Standard error goes to a file, not a pipe, so waiting for the child before reading it cannot
  // block on a full pipe.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, and runProgram leaves SIGPIPE ignored in this
  // process, so the child needs it reset explicitly.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char* envp[] = {nullptr};

  RunResult result;
  pid_t child;
  if (posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), envp) == 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal is reported as a shell does: SIGPIPE, 13, gives 141.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  result.err = readFile(errPath);
  return result;
}

RunResult runUnderFileSizeLimit(const std::string& program, const std::vector<std::string>& args,
                                const RunOptions& options, std::size_t bytes) {
  // The limit and the ignored signal pass to the program; both are put back.
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit limited = before;
  // Only the soft limit drops; without privileges a lowered hard limit could not be raised again
  // afterwards.
  limited.rlim_cur = bytes;
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limited);
  RunResult run = runProgram(program, args, options);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  return run;
}

}  // namespace qsltest
