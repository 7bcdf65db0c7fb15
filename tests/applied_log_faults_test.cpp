// data.new exactly once across kills of the real qslmerge: a merge of many
// index files (one commit on its way while the next run merges) killed at its
// renames, fsyncs, record writes and log appends, and at random moments; after
// each kill a plain rerun. The log then holds every applied line exactly once,
// byte for byte as one clean run writes it, behind the lines it held before, and
// the store answers as after that clean run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;

// Lines logged by earlier runs, which no cut may touch.
const std::string kEarlierLog = "Q1OLD,940101,QQ1X,FROM AN EARLIER RUN\r\nQ2OLD,940101,QQ1X,AND ANOTHER\r\n";

struct LogData {
  std::string rawStore, updates;
  std::vector<std::string> callsigns;
};

// A store under 36 PrefixKeys (first characters A..Z and 0..9), and updates
// for all of them: replacements, new stations, lines that lose to the store.
LogData makeLogData() {
  std::mt19937 random(17);
  const std::string firsts = "0123456789ABCDEFGHIJKLMNOPQRSTUWXYZ";  // no V: its keys are longer
  LogData data;
  std::vector<std::string> updates;
  for (char first : firsts) {
    for (int n = 0; n < 40; ++n) {
      std::string callsign = std::string(1, first) + std::to_string(n % 10) + std::string(1, 'A' + n / 10) + "X";
      data.callsigns.push_back(callsign);
      data.rawStore += callsign + ",950101,QQ1X,OLD TEXT OF " + callsign + "\r\n";
      if (random() % 2 == 0)
        updates.push_back(callsign + ",970" + std::to_string(1 + random() % 9) + "01,QQ2X,NEW " +
                          std::string(1 + random() % 60, 'A' + random() % 26));
      if (random() % 5 == 0) updates.push_back(callsign + ",930101,QQ3X,OLDER, LOSES");
    }
    std::string fresh = std::string(1, first) + "9NEWQ";
    data.callsigns.push_back(fresh);
    updates.push_back(fresh + ",970303,QQ4X,A NEW STATION");
  }
  std::shuffle(updates.begin(), updates.end(), random);
  for (const std::string& line : updates) data.updates += line + "\r\n";
  return data;
}

class AppliedLogFaultsTest : public ::testing::Test {
 protected:
  static inline std::unique_ptr<qsltest::ScratchDir> scratch;
  static inline LogData data;
  static inline std::string base, cleanLog;
  static inline std::map<std::string, std::string> cleanAnswers;
  static inline std::chrono::microseconds cleanRunTime{0};

  static RunOptions optionsFor(const std::string& store) {
    RunOptions options;
    options.workingDirectory = store;
    options.environment["ORBELDX"] = store;
    options.environment["FBBCONF"] = store + "/no-such-fbb.conf";
    options.environment["LC_ALL"] = "C";
    return options;
  }
  static void prepare(const std::string& store) {
    qsltest::copyFolder(base, store);
    qsltest::writeFile(store + "/init.srv", qslmergetest::initSrv("QQ1BBS", "mail.in"));
    qsltest::writeFile(store + "/data.in", data.updates);
    qsltest::writeFile(store + "/data.new", kEarlierLog);
  }

  static void SetUpTestSuite() {
    if (!qsltest::straceUnusableReason().empty()) return;
    scratch = std::make_unique<qsltest::ScratchDir>();
    data = makeLogData();
    base = scratch->file("base");
    qsltest::makeDir(base);
    qsltest::writeFile(scratch->file("store.txt"), data.rawStore);
    ASSERT_EQ(runProgram("qslload", {scratch->file("store.txt")}, optionsFor(base)).exitCode, 0);
    std::string clean = scratch->file("clean");
    prepare(clean);
    auto started = std::chrono::steady_clock::now();
    RunResult run = runProgram("qslmerge", {}, optionsFor(clean));
    cleanRunTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    cleanLog = readFile(clean + "/data.new");
    cleanAnswers = qsltest::answersByCallsign(clean, data.callsigns);
  }
  static void TearDownTestSuite() { scratch.reset(); }

  void SetUp() override {
    if (std::string reason = qsltest::straceUnusableReason(); !reason.empty()) GTEST_SKIP() << reason;
  }

  // After the kill: a rerun, then the log and the store as one clean run leaves them.
  void expectRerunLogsEachLineOnce(const std::string& store) {
    EXPECT_TRUE(readFile(store + "/data.new").starts_with(kEarlierLog)) << "a cut reached the earlier lines";
    RunResult rerun = runProgram("qslmerge", {}, optionsFor(store));
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(readFile(store + "/data.new"), cleanLog);
    EXPECT_FALSE(qsltest::fileExists(store + "/qslmerge.run"));
    EXPECT_EQ(qsltest::checkDamage(store), std::vector<std::string>{});
    EXPECT_TRUE(qsltest::storeFaults(store).empty()) << ::testing::PrintToString(qsltest::storeFaults(store));
    EXPECT_TRUE(qsltest::answersByCallsign(store, data.callsigns) == cleanAnswers) << "the store differs from a clean run's";
  }
};

TEST_F(AppliedLogFaultsTest, TheCleanRunLogsEachAppliedLineOnceBehindTheEarlierOnes) {
  ASSERT_TRUE(cleanLog.starts_with(kEarlierLog));
  std::vector<std::string> lines = qsltest::crlfLines(cleanLog.substr(kEarlierLog.size()));
  EXPECT_GT(lines.size(), 700u);
  std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(distinct.size(), lines.size());
}

// Kills at counted calls: every rename (a commit landing), fsyncs on the log
// and on its record, the log's appends, and a sample of the record writes.
TEST_F(AppliedLogFaultsTest, AKillAtAnyCommitStepThenARerunLogsEachLineOnce) {
  struct Point {
    std::string syscall, onlyFile;
    int most;
  };
  const std::vector<Point> points = {{"renameat", "", 40},        {"write", "data.new", 40},
                                     {"fsync", "data.new", 40},   {"fsync", "qslmerge.run", 40},
                                     {"pwrite64", "qslmerge.run", 40}, {"pwrite64", "", 200}};
  std::string store = scratch->file("trial");
  int trials = 0, killed = 0;
  for (const Point& point : points) {
    for (int when = 1; when <= point.most; when += point.most > 40 ? 7 : 1) {
      SCOPED_TRACE("SIGKILL at " + point.syscall + " " + std::to_string(when) + " " + point.onlyFile);
      prepare(store);
      RunOptions options = optionsFor(store);
      options.launcher =
          qsltest::straceInjecting(point.syscall, "SIGKILL", when, point.onlyFile.empty() ? "" : store + "/" + point.onlyFile);
      RunResult run = runProgram("qslmerge", {}, options);
      ++trials;
      if (run.exitCode != 128 + SIGKILL) break;  // past the last such call
      ++killed;
      expectRerunLogsEachLineOnce(store);
      if (HasFailure()) return;
    }
  }
  std::printf("%d trials, %d killed\n", trials, killed);
  EXPECT_GT(killed, 60);
}

// kill -9 at random moments of the run (the moment is the point of the test,
// not a wait: the delays spread over one clean run's time).
TEST_F(AppliedLogFaultsTest, AKillAtARandomMomentThenARerunLogsEachLineOnce) {
  std::mt19937 random(4242);
  std::string store = scratch->file("random");
  long long span = std::max<long long>(cleanRunTime.count(), 1000);
  int killed = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    prepare(store);
    auto delay = std::chrono::microseconds(static_cast<long long>(random() % static_cast<unsigned long long>(span)));
    qsltest::StartedProgram merge("qslmerge", {}, optionsFor(store));
    std::this_thread::sleep_for(delay);
    merge.sendSignal(SIGKILL);
    RunResult run = merge.finish();
    if (run.exitCode == 128 + SIGKILL) ++killed;
    expectRerunLogsEachLineOnce(store);
    if (HasFailure()) return;
  }
  std::printf("%d of 60 runs killed\n", killed);
}

}  // namespace
