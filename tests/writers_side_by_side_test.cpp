// Writers started side by side on one store, as cron, FBB and a sysop start
// them: each takes the writers' lock "qsl.lock", so that every update is applied
// exactly once and nothing is lost, whatever their order. A lock held by
// another (a sysop's `flock`) makes a writer wait with one console line and go on
// when it is released; a lock that stands for the whole wait stops the writer
// with exit code 5, nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/store_start.h"
#include "tests/support/words.h"
#include "tests/support/store_check.h"
#include "tests/support/waits.h"
#include "tests/writer_store_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace writertest;

std::string sortedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

const std::vector<std::string> kOld = updateLines("OLD", 3000, "950601");
const std::vector<std::string> kNew = updateLines("NEW", 2000, "960101");
// Later texts for a third of the old stations.
std::vector<std::string> laterTexts() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kOld.size(); i += 3)
    lines.push_back(callsignsOf({kOld[i]})[0] + ",970101,QQ8Y,QSL VIA LATER" + std::to_string(i));
  return lines;
}

// The old stations loaded, then the given files put in place.
void prepare(const Store& store, const std::vector<std::pair<std::string, std::string>>& files) {
  store.put("raw.txt", crlf(kOld));
  ASSERT_EQ(store.run("qslload", {"raw.txt"}).exitCode, 0);
  for (const auto& [name, bytes] : files) store.put(name, bytes);
}

constexpr int kTrials = 6;

// Where the first writer stands when the second starts, in turn: both started
// at once (they race for the lock), or the first seen holding the writers'
// lock (the second must wait for all of its run).
bool startsTogether(int trial) { return trial % 2 == 0; }
std::string whenTheSecondStarts(int trial) {
  return "trial " + std::to_string(trial) + (startsTogether(trial) ? ": both at once" : ": once the first holds the lock");
}
void letTheFirstGetAhead(int trial, const Store& store) {
  if (startsTogether(trial)) return;
  ASSERT_TRUE(qsltest::pollUntil([&] { return qsltest::flockIsHeld(store.file("qsl.lock")); }))
      << "the first writer never held the lock";
}

TEST(WritersSideBySideTest, TwoMergesStartedTogetherApplyEveryUpdateOnce) {
  std::vector<std::string> daily = kNew + laterTexts();
  std::vector<std::string> everyone = callsignsOf(kOld + kNew);
  const std::vector<std::pair<std::string, std::string>> files = {{"data.in", crlf(daily)}};
  Store clean;
  prepare(clean, files);
  ASSERT_EQ(clean.run("qslmerge").exitCode, 0);
  ASSERT_EQ(clean.run("qslmerge").exitCode, 0);
  std::string cleanAnswers = clean.answers(everyone);

  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(whenTheSecondStarts(trial));
    Store store;
    prepare(store, files);
    auto first = store.start("qslmerge", {});
    letTheFirstGetAhead(trial, store);
    auto second = store.start("qslmerge", {"reuse"});
    RunResult a = first->finish(), b = second->finish();
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(b.exitCode, 0) << b.err;
    EXPECT_EQ(a.err + b.err, "");
    // One of them merged the day's file, the other found it gone.
    std::string both = a.out + b.out;
    std::string applied = "\n" + std::to_string(daily.size()) + " new or updated records.\n";
    EXPECT_NE(both.find(applied), std::string::npos);
    EXPECT_EQ(both.find(" new or updated records."), both.rfind(" new or updated records."));
    EXPECT_EQ(firstDifference(store.read("data.new"), clean.read("data.new")), "");
    EXPECT_EQ(firstDifference(store.answers(everyone), cleanAnswers), "");
    EXPECT_EQ(qsltest::storeFaults(store.path()), std::vector<std::string>{});
  }
}

TEST(WritersSideBySideTest, AFeedDuringAMergeKeepsEveryLineOfItsBulletin) {
  // The bulletin's callsigns sort after the day's file, so that cleaning the
  // two together leaves every line as cleaning each alone does.
  std::vector<std::string> fed = callsignsOf(updateLines("ZED", 300, ""));
  std::vector<std::string> everyone = callsignsOf(kOld + kNew) + fed;
  const std::vector<std::pair<std::string, std::string>> files = {{"data.in", crlf(kNew)},
                                                                    {"bulletin.txt", bulletinFor(fed)}};
  Store clean;
  prepare(clean, files);
  ASSERT_EQ(clean.run("qslmerge").exitCode, 0);
  ASSERT_EQ(clean.run("qslfeed", {"bulletin.txt"}).exitCode, 0);
  ASSERT_EQ(clean.run("qslmerge").exitCode, 0);
  std::string cleanAnswers = clean.answers(everyone);
  ASSERT_NE(cleanAnswers.find("Info on " + fed.back() + " updated on 950112 by QQ2XY"), std::string::npos);

  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(whenTheSecondStarts(trial));
    Store store;
    prepare(store, files);
    auto merge = store.start("qslmerge");
    letTheFirstGetAhead(trial, store);
    RunResult feed = store.run("qslfeed", {"bulletin.txt"});
    RunResult merged = merge->finish();
    EXPECT_EQ(feed.exitCode, 0) << feed.err;
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    RunResult rest = store.run("qslmerge");
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_EQ(firstDifference(sortedLines(store.read("data.new")), sortedLines(clean.read("data.new"))), "");
    EXPECT_EQ(firstDifference(store.answers(everyone), cleanAnswers), "");
  }
}

TEST(WritersSideBySideTest, ALoadDuringAMergeLosesNeitherSide) {
  std::vector<std::string> raw = updateLines("RAW", 2500, "940303") + laterTexts();
  std::vector<std::string> everyone = callsignsOf(kOld + kNew + raw);
  const std::vector<std::pair<std::string, std::string>> files = {{"data.in", crlf(kNew)},
                                                                    {"second.txt", crlf(raw)}};
  Store clean;
  prepare(clean, files);
  ASSERT_EQ(clean.run("qslmerge").exitCode, 0);
  ASSERT_EQ(clean.run("qslload", {"second.txt"}).exitCode, 0);
  std::string cleanAnswers = clean.answers(everyone);

  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(whenTheSecondStarts(trial));
    Store store;
    prepare(store, files);
    auto merge = store.start("qslmerge");
    letTheFirstGetAhead(trial, store);
    RunResult load = store.run("qslload", {"second.txt"});
    RunResult merged = merge->finish();
    EXPECT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_NE(load.out.find("\n" + std::to_string(raw.size()) + " new or updated records.\n"), std::string::npos);
    EXPECT_EQ(firstDifference(store.read("data.new"), clean.read("data.new")), "");
    EXPECT_EQ(firstDifference(store.answers(everyone), cleanAnswers), "");
    EXPECT_EQ(qsltest::storeFaults(store.path()), std::vector<std::string>{});
  }
}

// Each writer waits for a lock a sysop holds, says so once, and does its work
// once the lock is released.
TEST(WritersSideBySideTest, AHeldLockMakesEachWriterWaitAndGoOnWhenReleased) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string doneLine;
  };
  const std::vector<Case> cases = {
      {"qslmerge", {}, "1 new or updated record."},
      {"qslload", {"raw.txt"}, "1 new or updated record."},
      {"qslfeed", {"bulletin.txt"}, "QQ3FED"},
  };
  const bool waitsAreVisible = qsltest::systemCallsAreVisible();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Store store;
    store.put("data.in", crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
    store.put("raw.txt", crlf({"QQ2RAW,950601,QQ9X,DIRECT"}));
    store.put("bulletin.txt", bulletinFor({"QQ3FED"}));
    std::string dataInBefore = store.read("data.in");
    SysopLock sysop(store.file("qsl.lock"));
    auto writer = store.start(c.program, c.args);
    ASSERT_TRUE(writer->waitForOutput(waitingLine(store) + "\n")) << writer->outputSoFar();
    // In its wait loop (where /proc shows it): nothing done while waiting.
    if (waitsAreVisible) {
      ASSERT_TRUE(qsltest::pollUntil([&] { return qsltest::isPausing(writer->pid()); }));
    }
    EXPECT_EQ(store.read("data.in"), dataInBefore);
    EXPECT_FALSE(qsltest::fileExists(store.file("data.Q")));
    sysop.release();
    RunResult run = writer->finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string out = run.out;
    EXPECT_EQ(out.find(waitingLine(store)), out.rfind(waitingLine(store))) << "one waiting line";
    EXPECT_NE(out.find("\n" + c.doneLine + "\n"), std::string::npos) << out;
    EXPECT_TRUE(qsltest::fileExists(store.file("qsl.lock")));
  }
}

// Takes the whole minute qslfeed waits.
TEST(WritersSideBySideSlow, AFeedGivesUpAfterAMinuteWithExitCode5AndChangesNothing) {
  Store store;
  store.put("data.in", crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
  store.put("bulletin.txt", bulletinFor({"QQ3FED"}));
  SysopLock sysop(store.file("qsl.lock"));
  auto start = std::chrono::steady_clock::now();
  RunResult run = store.run("qslfeed", {"bulletin.txt"});
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, qsltest::writerScreen(qsltest::words::kQslfeedBox,
                                           {waitingLine(store), qsltest::words::writerTimedOut(store.file("qsl.lock"))}));
  EXPECT_GE(waited, 60s);
  EXPECT_LT(waited, 65s);
  EXPECT_EQ(store.read("data.in"), crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
}

// The long waits of qslmerge and qslload go through the same function: here
// with a short wait, its end is the same.
void sayOnStandardError(std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }

TEST(WriterLockTest, AWaitThatRunsOutEndsWithExitCode5AndAFreeLockIsTakenAtOnce) {
  Store store;
  qsl::DataDir dataDir(store.path() + "/");
  {
    SysopLock sysop(store.file("qsl.lock"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
          qsl::takeWriterLock(dataDir, 1, sayOnStandardError);
          std::fputs("taken\n", stderr);
        },
        ::testing::ExitedWithCode(5),
        "^Another writer holds .*/qsl.lock: waiting.\nAnother writer still holds .*/qsl.lock: nothing changed.\n$");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
  }
  EXPECT_EXIT(
      {
        qsl::takeWriterLock(dataDir, 1, sayOnStandardError);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "^$");
}

}  // namespace
