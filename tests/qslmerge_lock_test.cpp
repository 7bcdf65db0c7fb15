// FBB's lock on its import file, as another program holds it: qslmerge waits
// while the lock stands, removes one older than an hour, and gives up after a
// minute without touching the import file.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/qslmerge_fixture.h"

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
  void lockAged(const std::string& name, std::chrono::minutes age) const {
    put(name, "");
    std::filesystem::last_write_time(scratch().file(name), std::filesystem::file_time_type::clock::now() - age);
  }
  static std::string ourMail() { return crlf(message("QQ5BBS", "QQ1BBS", {block("QQ1AB,950601,QQ9X", {"BUREAU"})})); }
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
  lockAged("mail.lck", 0min);
  std::string lock = scratch().file("mail.lck");
  std::thread fbb([lock] {
    std::this_thread::sleep_for(1s);
    std::filesystem::remove(lock);
  });
  auto start = std::chrono::steady_clock::now();
  RunResult run = merge();
  auto waited = std::chrono::steady_clock::now() - start;
  fbb.join();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GE(waited, 1s);
  EXPECT_EQ(read("mail.in"), ourMail());
  EXPECT_FALSE(exists("mail.lck"));
}

// Takes the full minute.
TEST_F(ImportLockTest, ALockThatStandsForAMinuteStopsTheForwarding) {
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

}  // namespace
