/*
 * Runs the program named in a list file as a child process, waits for it, and turns its end into
 * an exit code for FBB. nextFilterPath finds the name, and runNextFilter builds the arguments,
 * forks and judges the status. Every way out that is not a proper answer from the child gives
 * kFbbStoreMessage.
 */
#include "filter/next_filter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/error_numbers.h"
#include "platform/format.h"
#include "platform/file.h"
#include "platform/terminal.h"

namespace qsl {
namespace {

// Gives the first line that is neither blank nor a "#" comment, trimmed at both ends, or an empty
// path if the list cannot be read. Blanks inside stay: "myfilter -x" is taken whole as the path,
// not as a program and an option.
std::string nextFilterPath(const DataDir& dataDir) {
  StorePath list = storePath(dataDir, kNextFilterFile);
  if (list.error != kNoError) return {};
  auto reader = std::make_unique<LineReader>();
  if (openStoreLines(list, *reader) != kNoError) return {};
  std::string path;
  while (path.empty() && !atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    std::string_view text = line.view();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() != '#') path = text;
  }
  closeLineReader(*reader);
  return path;
}

void say(const std::string& line) { writeErr(line + "\n"); }

}  // namespace

int runNextFilter(const DataDir& dataDir, bool dataDirUsable, char** argv) {
  if (!dataDirUsable) return kFbbStoreMessage;
  std::string path = nextFilterPath(dataDir);
  if (path.empty()) return kFbbStoreMessage;
  // These pointers lead into `path` and argv, so `path` must not change before the exec.
  std::vector<char*> args{path.data()};
  for (char** word = argv + 1; *word != nullptr; ++word) args.push_back(*word);
  args.push_back(nullptr);
  std::string shell = "/bin/sh";
  std::vector<char*> shellArgs{shell.data()};
  // Gives /bin/sh, the path, our arguments and the closing null, which comes along from `args`.
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  flushOut();  // nothing of ours is pending, and nothing may come out twice
  pid_t child = ::fork();
  if (child < 0) {
    say(format(messages::kFilterNextNotStarted, {{"path", path}, {"reason", std::strerror(errno)}}));
    return kFbbStoreMessage;
  }
  if (child == 0) {
    ::execv(path.c_str(), args.data());
    // execv returns only when it fails; ENOEXEC means the file has no format the system can run,
    // as with a script without "#!".
    if (errno == ENOEXEC) ::execv(shell.c_str(), shellArgs.data());
    // _exit leaves out the exit handlers and stream flushing inherited from the parent, which must
    // happen only there.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR waits again.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kFbbStoreMessage;
  }
  if (WIFSIGNALED(status)) {
    say(format(messages::kFilterNextSignal, {{"path", path}, {"signal", WTERMSIG(status)}}));
    return kFbbStoreMessage;
  }
  int code = WEXITSTATUS(status);
  // A 2 is passed on as it is; a 127 from a failed exec is reported below and becomes store.
  if (code >= kFbbStoreMessage && code <= kFbbHoldMessage) return code;
  say(format(messages::kFilterNextEnded, {{"path", path}, {"code", code}}));
  return kFbbStoreMessage;
}

}  // namespace qsl
