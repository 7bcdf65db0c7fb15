/*
 * Observes locks and processes from outside, by probing with flock and by reading the text files
 * under /proc. pollUntil turns such a question into a wait with a limit. systemCallOf is the base
 * of both isPausing and systemCallsAreVisible.
 */
#include "tests/support/waits.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qsltest {

bool pollUntil(const std::function<bool()>& reached, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The state is asked before the clock, so even a limit of zero gets one try.
  while (!reached()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

bool flockIsHeld(const std::string& path) {
  int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  // The probe opens the file anew, so its flock clashes even with a HeldFlock of this same
  // process.
  bool held = ::flock(probe, LOCK_EX | LOCK_NB) != 0;
  ::close(probe);  // lets go of the lock if the probe got it
  return held;
}

// Blocks without a limit while another holds the lock. O_CLOEXEC keeps the descriptor out of
// programs the test executes, which could otherwise keep the lock alive after release().
HeldFlock::HeldFlock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
}

void HeldFlock::release() {
  // Closing the descriptor lets go of the lock; the -1 makes the destructor's call do nothing
  // after an early release.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<SystemCall> systemCallOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return std::nullopt;
  SystemCall call;
  try {
    call.number = std::stol(first);
    for (unsigned long long& argument : call.arguments) {
      std::string word;
      if (!(in >> word)) return std::nullopt;  // "-1 sp pc": stopped outside any call
      argument = std::stoull(word, nullptr, 16);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return call;
}

bool systemCallsAreVisible() {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  pid_t child = ::fork();
  if (child == 0) {
    char byte;
    (void)!::read(ends[0], &byte, 1);  // sits here until the write below
    ::_exit(0);
  }
  // Whatever the poll finds, the byte must be written before waitpid: the child leaves its read
  // only then, and the parent would otherwise wait for it forever.
  bool visible = pollUntil([&] {
    std::optional<SystemCall> call = systemCallOf(child);
    return call && call->number == SYS_read;
  }, 2s);
  (void)!::write(ends[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  ::close(ends[0]);
  ::close(ends[1]);
  return visible;
}

bool isPausing(int pid) {
  std::optional<SystemCall> call = systemCallOf(pid);
  if (!call) return false;
#ifdef SYS_nanosleep
  if (call->number == SYS_nanosleep) return true;
#endif
  return call->number == SYS_clock_nanosleep;
}

std::vector<int> childrenOf(int pid) {
  std::vector<int> children;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t afterName = stat.rfind(')');  // the name may hold blanks and parentheses
    if (afterName == std::string::npos) continue;
    // State and parent follow the name: "12 (a b) S 7" leaves "S 7", so the parent is 7.
    std::istringstream rest(stat.substr(afterName + 1));
    std::string state;
    int parent = 0;
    if (rest >> state >> parent && parent == pid) children.push_back(std::stoi(name));
  }
  return children;
}

}  // namespace qsltest
