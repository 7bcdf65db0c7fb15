/*
 * Puts strace in front of a program under test, to make chosen system calls fail or to record
 * them, and turns what a run printed into values a test can compare. straceUnusableReason tries
 * strace on a short run, so a test can ask it before it relies on the other strace helpers.
 * answersByCallsign runs orbeldx once for all callsigns and cuts the output into one piece for
 * each.
 */
#include "tests/support/faults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/support/words.h"

namespace qsltest {

std::string straceUnusableReason() {
  RunOptions options;
  options.launcher = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat"};
  // Any built program will do; its usage run touches nothing.
  RunResult run = runProgram("orbeldx", {}, options);
  // strace ends with the exit code of the program it ran, so 0 means that both the tracing and the
  // program worked.
  if (run.exitCode == 0) return "";
  if (run.exitCode == 127) return "strace is not installed";
  return "strace cannot trace here (no ptrace?): " + run.err;
}

std::vector<std::string> straceInjecting(const std::string& syscalls, const std::string& errorName, int when,
                                         const std::string& onlyPath) {
  // The prefix tells signals from errors. For "openat", "ENOSPC" and 3 the argument below becomes
  // inject=openat:error=ENOSPC:when=3, and "SIGKILL" would give signal=SIGKILL instead.
  std::string what = errorName.starts_with("SIG") ? "signal=" + errorName : "error=" + errorName;
  std::vector<std::string> command = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscalls,
                                      "-e", "inject=" + syscalls + ":" + what + ":when=" + std::to_string(when)};
  if (!onlyPath.empty()) {
    command.push_back("-P");
    command.push_back(onlyPath);
    // Store files are opened by their own name relative to the store's folder,
    // which strace compares as written.
    if (std::size_t slash = onlyPath.rfind('/'); slash != std::string::npos && slash + 1 < onlyPath.size()) {
      // For /tmp/store/data.K this adds data.K as a second -P. A path that ends in a slash has no
      // last part and adds nothing.
      command.push_back("-P");
      command.push_back(onlyPath.substr(slash + 1));
    }
  }
  return command;
}

std::vector<std::string> traceSystemCalls(const std::string& program, const std::vector<std::string>& args,
                                          const RunOptions& options, const std::string& syscalls) {
  // The pid keeps the logs of test processes running side by side apart.
  std::filesystem::path log = std::filesystem::temp_directory_path() /
                              ("qsltest-strace-" + std::to_string(::getpid()) + ".log");
  RunOptions traced = options;
  traced.launcher = {"strace", "-f", "-qq", "-y", "-o", log.string(), "-e", "trace=" + syscalls};
  runProgram(program, args, traced);
  std::istringstream lines(readFile(log.string()));
  std::filesystem::remove(log);
  std::vector<std::string> calls;
  for (std::string line; std::getline(lines, line);) {
    // A call interrupted by another thread's shows twice: once unfinished,
    // once resumed. Signals and exits are not calls.
    if (line.find("resumed>") != std::string::npos || line.find("--- ") != std::string::npos ||
        line.find("+++ ") != std::string::npos)
      continue;
    calls.push_back(line);
  }
  return calls;
}

std::string pathOfTracedCall(const std::string& line) {
  // In a call such as read(3</tmp/a>, ...) the text between the first < and the next > is taken,
  // here /tmp/a.
  std::size_t open = line.find('<');
  std::size_t close = open == std::string::npos ? open : line.find('>', open);
  return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

std::map<std::string, std::string> answersByCallsign(const std::string& dataDir,
                                                     const std::vector<std::string>& callsigns) {
  RunOptions options;
  options.environment["ORBELDX"] = dataDir;
  RunResult run = runProgram("orbeldx", callsigns, options);
  std::map<std::string, std::string> answers;
  // The banner on a line of its own marks where an answer starts. Answers are matched to callsigns
  // by order alone, and each runs up to the next banner, or to the end of the output when none
  // follows.
  const std::string head = "\n" + qsltest::words::kOrbeldxBanner + "\n";
  std::size_t at = run.out.find(head);
  for (const std::string& callsign : callsigns) {
    if (at == std::string::npos) {
      // Never let two unreadable outputs pass as equal answers.
      ADD_FAILURE() << "no answer for " << callsign << " from orbeldx (exit " << run.exitCode << "): " << run.err;
      answers[callsign] = "(no answer)";
      continue;
    }
    std::size_t next = run.out.find(head, at + head.size());
    answers[callsign] = run.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next;
  }
  return answers;
}

void copyFolder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  // copy_file below throws on a subfolder, so the source must hold files only.
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(to))
    if (!fs::exists(fs::path(from) / entry.path().filename())) fs::remove_all(entry.path());
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace qsltest
