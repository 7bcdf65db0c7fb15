// qslstore's reading commands (check, stats, dump) on a store its user may read
// but not write: a store of root's read by the unprivileged user qsltest, and a
// read-only bind of a store read by root. They answer as on the writable store,
// lock the writers' lock file shared when they can open it, and else say in one
// line that they read without it; they never create a file in the store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/accounts.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::crlf;
using qsltest::RunOptions;
using qsltest::RunResult;

const std::vector<std::string> kReadingCommands = {"check", "stats", "dump"};

// The lock file held by the test itself, as a writer (exclusive) or a reader
// (shared) would hold it.
class HeldFlock {
 public:
  HeldFlock(const std::string& path, int how) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, how), 0) << path;
  }
  ~HeldFlock() { ::close(fd_); }
  HeldFlock(const HeldFlock&) = delete;
  HeldFlock& operator=(const HeldFlock&) = delete;

 private:
  int fd_;
};

class ReadOnlyStoreTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");
  std::optional<qsltest::Account> account;
  std::map<std::string, RunResult> reference;  // each command's run by root on the writable store

  void SetUp() override {
    std::string whyNot;
    account = qsltest::unprivilegedAccount(whyNot);
    if (!account) GTEST_SKIP() << whyNot;
    ::chmod(scratch.path().c_str(), 0755);
    qsltest::makeDir(store);
    qsltest::writeFile(scratch.file("raw"), crlf({"K1ABC,950101,QQ1,VIA W1XX", "W2DEF,960202,QQ2,BUREAU",
                                                  "VE3GHI,970303,QQ3,DIRECT|BOX 12", "G4JKL,980404,QQ4,QSL VIA EA5X"}));
    RunResult load = qsltest::runProgram("qslload", {scratch.file("raw")}, rootOptions(store));
    ASSERT_EQ(load.exitCode, 0) << load.err;
    ASSERT_TRUE(qsltest::fileExists(store + "/qsl.lock"));
    ::chmod(store.c_str(), 0755);
    for (const auto& [name, bytes] : qsltest::folderFiles(store)) ::chmod((store + "/" + name).c_str(), 0644);
    for (const std::string& command : kReadingCommands) {
      reference[command] = qsltest::runProgram("qslstore", {command}, rootOptions(store));
      ASSERT_EQ(reference[command].err, "") << command;
    }
    ASSERT_EQ(reference["check"].exitCode, 0);
    ASSERT_NE(reference["dump"].out, "");
  }

  RunOptions rootOptions(const std::string& dataDir) const {
    RunOptions options;
    options.workingDirectory = scratch.path();
    options.environment["LC_ALL"] = "C";
    options.environment["ORBELDX"] = dataDir;
    return options;
  }
  RunOptions userOptions() const {
    RunOptions options = rootOptions(store);
    options.launcher = qsltest::runningAs(*account);
    return options;
  }

  // Each reading command run so answers as root's on the writable store, with
  // this on standard error, and leaves the store's files as they were.
  void expectReadingCommandsAnswer(const RunOptions& options, const std::string& dataDir, const std::string& err) {
    auto before = qsltest::folderFiles(dataDir);
    for (const std::string& command : kReadingCommands) {
      SCOPED_TRACE(command);
      RunResult run = qsltest::runProgram("qslstore", {command}, options);
      EXPECT_EQ(run.exitCode, reference[command].exitCode) << run.err;
      EXPECT_EQ(run.out, reference[command].out);
      EXPECT_EQ(run.err, err);
    }
    EXPECT_EQ(qsltest::folderFiles(dataDir), before) << "a reading command changed the store";
  }
};

TEST_F(ReadOnlyStoreTest, AUserWhoMayOnlyReadTheStoreChecksStatsAndDumpsIt) {
  struct Case {
    std::string what;
    std::optional<mode_t> lockMode;  // nullopt: no lock file
    std::string err;
  };
  const std::string lock = store + "/qsl.lock";
  const std::vector<Case> cases = {
      {"the lock file readable", 0644, ""},
      {"the lock file missing", std::nullopt,
       "Reading without the writers' lock: " + lock + " does not exist (a writer may change the store meanwhile).\n"},
      {"the lock file root's own", 0600,
       "Reading without the writers' lock: " + lock + " may not be read (a writer may change the store meanwhile).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(lock);
    if (c.lockMode) {
      qsltest::writeFile(lock, "");
      ::chmod(lock.c_str(), *c.lockMode);
    }
    expectReadingCommandsAnswer(userOptions(), store, c.err);
  }
  // The writing commands are refused as the store's permissions say.
  RunResult compact = qsltest::runProgram("qslstore", {"compact"}, userOptions());
  EXPECT_EQ(compact.exitCode, 5);
  EXPECT_EQ(compact.err, "Runtime error 5 at opening " + lock + ".\n");
}

// The shared lock: a writer holding the lock makes the reader wait until it is
// done; another reader holding it shared does not.
TEST_F(ReadOnlyStoreTest, TheReadersLockIsSharedWithReadersAndWaitsForAWriter) {
  const std::string lock = store + "/qsl.lock";
  {
    HeldFlock reader(lock, LOCK_SH);
    expectReadingCommandsAnswer(userOptions(), store, "");
  }
  RunOptions options = userOptions();
  auto writer = std::make_unique<HeldFlock>(lock, LOCK_EX);
  qsltest::StartedProgram stats("/bin/sh", {"-c", "exec " + qsltest::programPath("qslstore") + " stats 2>&1"}, options);
  const std::string waiting = "Another writer holds " + lock + ": waiting.\n";
  ASSERT_TRUE(stats.waitForOutput(waiting)) << stats.outputSoFar();
  EXPECT_EQ(stats.outputSoFar(), waiting) << "the reader went on while a writer held the lock";
  writer.reset();
  RunResult run = stats.finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, waiting + reference["stats"].out);
}

// A read-only bind of the store, read by root: nothing can be created there, so
// a missing lock file is read without, and an existing one is locked shared.
TEST_F(ReadOnlyStoreTest, RootReadsAReadOnlyBindOfTheStore) {
  std::string bound = scratch.file("read-only");
  qsltest::makeDir(bound);
  if (::mount(store.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here (" << std::strerror(errno) << "); the read-only bind is not tried";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{bound};
  ASSERT_EQ(::mount(nullptr, bound.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  ASSERT_NE(::access(bound.c_str(), W_OK), 0);
  expectReadingCommandsAnswer(rootOptions(bound), bound, "");
  std::filesystem::remove(store + "/qsl.lock");  // seen through the bind
  expectReadingCommandsAnswer(rootOptions(bound), bound,
                              "Reading without the writers' lock: " + bound +
                                  "/qsl.lock does not exist (a writer may change the store meanwhile).\n");
  EXPECT_FALSE(qsltest::fileExists(store + "/qsl.lock"));
}

}  // namespace
