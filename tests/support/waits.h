// Waiting for a state a test can observe, by polling with a deadline: a lock
// held, a program sitting in a pause or in one given system call. A test never
// sleeps for a fixed time and hopes the other side got there.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qsltest {

using namespace std::chrono_literals;

// Asks `reached` every few milliseconds until it says yes (true) or the limit
// passes (false).
bool pollUntil(const std::function<bool()>& reached, std::chrono::milliseconds limit = 30s);

// True when a process holds an flock on the file (as the writers hold
// DataDir/qsl.lock); the probe takes no lock that lasts.
bool flockIsHeld(const std::string& path);

// An exclusive flock held for as long as the object lives, or until release():
// another writer, or a sysop's `flock DataDir/qsl.lock ...`.
class HeldFlock {
 public:
  explicit HeldFlock(const std::string& path);
  ~HeldFlock() { release(); }
  HeldFlock(const HeldFlock&) = delete;
  HeldFlock& operator=(const HeldFlock&) = delete;
  void release();

 private:
  int fd_;
};

// The system call the main thread of a process sits in, as /proc/<pid>/syscall
// shows it: its number (as in <sys/syscall.h>) and its six arguments. Nothing
// while it runs, once it is gone, or where /proc does not show it to us.
struct SystemCall {
  long number = -1;
  std::array<unsigned long long, 6> arguments{};
};
std::optional<SystemCall> systemCallOf(int pid);
// Whether /proc shows this test the system call of its own children at all.
bool systemCallsAreVisible();
// True while the process sits in a timed pause (nanosleep, clock_nanosleep):
// the writers' wait loops for a lock.
bool isPausing(int pid);

// The processes whose parent is pid (a launcher's program under strace, say).
std::vector<int> childrenOf(int pid);

}  // namespace qsltest
