// The benchmark still runs: bench/run --quick against the built programs, within
// a time budget, ends with exit code 0 and prints its table. No time is asserted.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

constexpr int kBenchSkipped = 77;  // bench/run: sqlite3 missing and not installable
constexpr auto kBudget = std::chrono::seconds(60);

struct BenchRun {
  int exitCode = -1;
  bool overBudget = false;
  std::string out;
};

// python3 bench/run ARGS, in its own process group so that a run over budget is
// ended with everything it started.
BenchRun runBench(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"python3", qsltest::sourcePath("bench/run")};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execvp("python3", argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  BenchRun run;
  auto deadline = std::chrono::steady_clock::now() + kBudget;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.overBudget = true;
      ::kill(-child, SIGKILL);
      break;
    }
    pollfd fd = {pipeFds[0], POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(BenchSmokeSlow, QuickRunEndsWithinBudgetAndPrintsTheTable) {
  BenchRun run = runBench({"--quick", "--bin", QSL_BIN_DIR});
  ASSERT_FALSE(run.overBudget) << "bench/run --quick took over " << kBudget.count() << " s\n" << run.out;
  if (run.exitCode == 127) GTEST_SKIP() << "python3 is not installed";
  if (run.exitCode == kBenchSkipped) GTEST_SKIP() << "sqlite3 is missing and could not be installed";
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("| scenario | contender | median | spread | peak RSS | ours ÷ this |"), std::string::npos)
      << run.out;
  // Every scenario ran against a built program, none was left out.
  for (const char* row : {"| build, 3,000 lines | **qslload** |", "| lookup, 1 callsign | **orbeldx, 1 callsign** |",
                          "| daily merge, 300 updates, reuse | **qslmerge reuse** |",
                          "| feed, 2,000 blocks | **qslfeed, 2,000 blocks** |"})
    EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
  EXPECT_EQ(run.out.find("not built"), std::string::npos) << run.out;
}

}  // namespace
