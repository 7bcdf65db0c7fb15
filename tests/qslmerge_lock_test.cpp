// FBB's lock on its import file, as another program holds it: qslmerge waits
// while the lock stands, removes one older than an hour, and gives up after a
// minute without touching the import file. A lock that a killed run of
// qslmerge left on this host (its mark names a process that is gone) is
// removed at once.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/waits.h"

namespace {

using namespace qslmergetest;
using namespace std::chrono_literals;

const std::string kUpdate = "QQ1AB,950601,QQ9X,BUREAU";

class ImportLockTest : public MergeRunTest {
 protected:
  void SetUp() override {
    MergeRunTest::SetUp();
    put("data.new", crlf({kUpdate}));
    put("dxserver.lst", crlf({"QQ5BBS"}));
  }
  void lockAged(const std::string& name, std::chrono::minutes age, const std::string& content = "") const {
    put(name, content);
    std::filesystem::last_write_time(scratch().file(name), std::filesystem::file_time_type::clock::now() - age);
  }
  static std::string ourMail() { return crlf(message("QQ5BBS", "QQ1BBS", {block("QQ1AB,950601,QQ9X", {"BUREAU"})})); }
  // Until qslmerge sits in its wait for FBB's lock: the only pause of a run
  // whose writer lock is free.
  static bool waitsForTheLock(const qsltest::StartedProgram& run) {
    return qsltest::pollUntil([&run] { return qsltest::isPausing(run.pid()); });
  }
};

// A stale lock of exactly the right name is cleared away, so its removal shows
// which name qslmerge takes as the lock.
TEST_F(ImportLockTest, TheLockIsTheImportFilesNameWithTheExtensionLck) {
  struct Case {
    std::string importPath, lockFile;
  };
  const std::vector<Case> cases = {
      {"mail.in", "mail.lck"},
      {"mailbox", "mailbox.lck"},
      {"mail.in.txt", "mail.in.lck"},
      {"box.d/mail", "box.d/mail.lck"},
      {"box.d/mail.in", "box.d/mail.lck"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.importPath);
    freshFolder();
    qsltest::makeDir(scratch().file("box.d"));
    put("init.srv", initSrv("QQ1BBS", c.importPath));
    lockAged(c.lockFile, 61min);
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(read(c.importPath), ourMail());
    EXPECT_FALSE(exists(c.lockFile));
  }
}

TEST_F(ImportLockTest, ALockLiftedWhileQslmergeWaitsLetsTheForwardingGoOn) {
  if (!qsltest::systemCallsAreVisible()) GTEST_SKIP() << "/proc shows no system call of a child here";
  lockAged("mail.lck", 0min);
  qsltest::StartedProgram merging("qslmerge", {}, options());
  ASSERT_TRUE(waitsForTheLock(merging));
  EXPECT_FALSE(exists("mail.in")) << "nothing forwarded while the lock stands";
  std::filesystem::remove(scratch().file("mail.lck"));  // FBB is done
  RunResult run = merging.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(read("mail.in"), ourMail());
  EXPECT_FALSE(exists("mail.lck"));
}

// Takes the full minute.
using ImportLockSlow = ImportLockTest;
TEST_F(ImportLockSlow, ALockThatStandsForAMinuteStopsTheForwarding) {
  std::string waiting = crlf(message("QQ7BBS", "QQ8BBS", {}));
  put("mail.in", waiting);
  lockAged("mail.lck", 50min);  // younger than an hour: another program's
  auto start = std::chrono::steady_clock::now();
  RunResult run = merge();
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out, screen({"FBB's import file is locked by mail.lck: nothing forwarded."}));
  EXPECT_EQ(run.err, "");
  EXPECT_GE(waited, 60s);
  EXPECT_LT(waited, 70s);
  EXPECT_EQ(read("mail.in"), waiting);
  EXPECT_TRUE(exists("mail.lck"));
  EXPECT_EQ(read("data.new"), crlf({kUpdate}));
}

std::string thisHost() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// The id of a process that has ended: a program run to its end.
long goneProcessId() {
  qsltest::StartedProgram run("orbeldx", {});
  run.finish();
  return run.pid();
}

std::string markOf(long processId, const std::string& host) {
  return "qslmerge pid " + std::to_string(processId) + " host " + host + "\n";
}

// Which locks a run removes at once, and which it waits for: each lock file is
// written byte by byte. A lock waited for is lifted by the test once the run
// sits in its wait, as FBB lifts its own, and the run then forwards. (Where
// /proc shows no child's system call, the locks waited for are left out.)
TEST_F(ImportLockTest, OnlyALockOfAGoneRunOnThisHostOrAStaleOneIsRemovedAtOnce) {
  struct Case {
    const char* what;
    std::string content;
    std::chrono::minutes age;
    bool removedAtOnce;
  };
  const long gone = goneProcessId();
  const std::vector<Case> cases = {
      {"our mark, a process that is gone", markOf(gone, thisHost()), 0min, true},
      {"our mark, a process that runs (this test)", markOf(::getpid(), thisHost()), 0min, false},
      {"our mark from another host", markOf(gone, thisHost() + "x"), 0min, false},
      {"our mark without its line end", markOf(gone, thisHost()).substr(0, markOf(gone, thisHost()).size() - 1),
       0min, false},
      {"our mark with more after it", markOf(gone, thisHost()) + "x", 0min, false},
      {"our mark with the id missing", "qslmerge pid  host " + thisHost() + "\n", 0min, false},
      {"another program's content", "FBB 7.0.11\n", 0min, false},
      {"no content", "", 0min, false},
      {"a running process's mark, older than an hour", markOf(::getpid(), thisHost()), 61min, true},
  };
  const bool waitsAreVisible = qsltest::systemCallsAreVisible();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.removedAtOnce && !waitsAreVisible) continue;
    freshFolder();
    lockAged("mail.lck", c.age, c.content);
    qsltest::StartedProgram run("qslmerge", {}, options());
    std::string lock = scratch().file("mail.lck");
    if (!c.removedAtOnce) {
      ASSERT_TRUE(waitsForTheLock(run));
      EXPECT_EQ(read("mail.lck"), c.content) << "waited for, left alone";
      EXPECT_FALSE(exists("mail.in"));
      std::filesystem::remove(lock);
    }
    auto start = std::chrono::steady_clock::now();
    RunResult result = run.finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(read("mail.in"), ourMail());
    EXPECT_FALSE(exists("mail.lck"));
  }
}

// A run killed while it appends to FBB's file leaves its lock, marked; the
// next run removes it at once and forwards.
TEST_F(ImportLockTest, TheLockOfARunKilledWhileForwardingIsRemovedByTheNextRun) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  qsltest::RunOptions killed = options();
  killed.launcher = qsltest::straceInjecting("write", "SIGKILL", 1, scratch().file("mail.in"));
  RunResult first = qsltest::runProgram("qslmerge", {}, killed);
  EXPECT_EQ(first.exitCode, 128 + 9);
  std::string mark = read("mail.lck");
  EXPECT_TRUE(mark.starts_with("qslmerge pid ")) << mark;
  EXPECT_TRUE(mark.ends_with(" host " + thisHost() + "\n")) << mark;

  auto start = std::chrono::steady_clock::now();
  RunResult second = merge();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(read("mail.in"), ourMail());
  EXPECT_FALSE(exists("mail.lck"));
}

}  // namespace
