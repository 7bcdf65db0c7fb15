// SIGINT, SIGTERM and SIGHUP stop a writer at its next safe point: while it
// waits (for the writers' lock, for FBB's import lock) at once, during a merge
// between two commits. It leaves no "temp.out" and no FBB lock of its own, says
// in one line that it was interrupted, resets the terminal when its console is
// one, and ends with exit code 128 + the signal's number. What was committed
// stays, and a rerun finishes the job.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/faults.h"
#include "tests/support/store_check.h"
#include "tests/support/waits.h"
#include "tests/writer_store_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace writertest;

std::string interruptedLine(int signalNumber) {
  return qsltest::words::interrupted(signalNumber);
}

std::string boxOf(const std::string& program) {
  if (program == "qslmerge") return qsltest::words::kQslmergeBox;
  if (program == "qslload") return qsltest::words::kQslloadBox;
  return qsltest::words::kQslfeedBox;
}

// The index files of a store folder, by name.
std::vector<std::string> indexFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : qsltest::folderFiles(dir))
    if (name.starts_with("data.") && name != "data.in" && name != "data.wrk" && name != "data.new")
      names.push_back(name);
  return names;
}

struct WriterCase {
  std::string program;
  std::vector<std::string> args;
  int signalNumber;
};

std::string signalName(int signalNumber) {
  return signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP";
}

TEST(StopSignalTest, AWriterWaitingForTheWritersLockStopsAtOnceAndChangesNothing) {
  const std::vector<WriterCase> cases = {
      {"qslmerge", {}, SIGINT}, {"qslload", {"raw.txt"}, SIGTERM}, {"qslfeed", {"bulletin.txt"}, SIGHUP}};
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.program);
    Store store;
    store.put("data.in", crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
    store.put("raw.txt", crlf({"QQ2RAW,950601,QQ9X,DIRECT"}));
    store.put("bulletin.txt", bulletinFor({"QQ3FED"}));
    SysopLock sysop(store.file("qsl.lock"));
    auto before = qsltest::folderFiles(store.path());
    auto writer = store.start(c.program, c.args);
    ASSERT_TRUE(writer->waitForOutput(waitingLine(store) + "\n"));
    auto signalled = std::chrono::steady_clock::now();
    writer->sendSignal(c.signalNumber);
    RunResult run = writer->finish();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
    EXPECT_EQ(run.exitCode, 128 + c.signalNumber);
    EXPECT_EQ(run.out, qsltest::writerScreen(boxOf(c.program), {waitingLine(store), interruptedLine(c.signalNumber)}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(qsltest::folderFiles(store.path()), before);
  }
}

// The signal comes at the K-th rename, the commit of the K-th index file
// (strace sends it there, so the point is the same on every run): exactly K
// index files are replaced, then the writer stops; a rerun of the same command
// leaves the store answering as one clean run does.
TEST(StopSignalTest, DuringAMergeTheWriterStopsBetweenTwoCommitsAndARerunFinishes) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  const std::vector<std::string> old = updateLines("OLD", 1500, "950601");
  const std::vector<std::string> daily = updateLines("NEW", 1000, "960101");
  const std::vector<std::string> everyone = callsignsOf(old + daily);
  struct Case {
    WriterCase writer;
    int atCommit;
  };
  const std::vector<Case> cases = {
      {{"qslload", {"raw.txt"}, SIGINT}, 1},
      {{"qslload", {"raw.txt"}, SIGHUP}, 7},
      {{"qslmerge", {}, SIGTERM}, 2},
      {{"qslmerge", {"reuse"}, SIGINT}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer.program + " at commit " + std::to_string(c.atCommit));
    bool load = c.writer.program == "qslload";
    auto prepare = [&](const Store& store) {
      store.put("old.txt", crlf(old));
      ASSERT_EQ(store.run("qslload", {"old.txt"}).exitCode, 0);
      // qslload loads a raw file of new stations; qslmerge merges them
      // together with later texts for old ones.
      store.put(load ? "raw.txt" : "data.in", crlf(load ? daily : daily + updateLines("OLD", 300, "970101")));
    };
    Store clean;
    prepare(clean);
    ASSERT_EQ(clean.run(c.writer.program, c.writer.args).exitCode, 0);
    std::string cleanAnswers = clean.answers(everyone);

    Store store;
    prepare(store);
    auto before = qsltest::folderFiles(store.path());
    qsltest::RunOptions traced = store.options();
    traced.launcher = qsltest::straceInjecting("renameat", signalName(c.writer.signalNumber), c.atCommit);
    RunResult stopped = qsltest::runProgram(c.writer.program, c.writer.args, traced);
    EXPECT_EQ(stopped.exitCode, 128 + c.writer.signalNumber) << stopped.err;
    EXPECT_EQ(stopped.err, "");
    EXPECT_TRUE(stopped.out.ends_with("\n" + interruptedLine(c.writer.signalNumber) + "\n")) << stopped.out;
    EXPECT_EQ(stopped.out.find(" new or updated records."), std::string::npos);
    EXPECT_FALSE(qsltest::fileExists(store.file("temp.out")));
    EXPECT_EQ(qsltest::storeFaults(store.path()), std::vector<std::string>{});
    // Every commit adds new stations to one index file: exactly K changed.
    std::map<std::string, std::string> indexBefore;
    for (const auto& [name, bytes] : before) indexBefore[name] = bytes;
    int changed = 0;
    for (const std::string& name : indexFiles(store.path())) changed += store.read(name) != indexBefore[name];
    EXPECT_EQ(changed, c.atCommit);

    RunResult rerun = store.run(c.writer.program, c.writer.args);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(firstDifference(store.answers(everyone), cleanAnswers), "");
    EXPECT_EQ(qsltest::storeFaults(store.path()), std::vector<std::string>{});
  }
}

// FBB's lock of another program stands; a stop signal during the wait for it
// ends qslmerge at once, with that lock left where it is, nothing forwarded and
// "data.new" kept for the next run.
TEST(StopSignalTest, AMergeWaitingForFbbsLockStopsAtOnceAndLeavesTheLockAlone) {
  Store store;
  store.put("data.in", crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
  store.put("dxserver.lst", crlf({"QQ5BBS"}));
  store.put("mail.lck", "");
  auto merge = store.start("qslmerge");
  // Merged (data.new holds the update), then waiting for the lock: the only
  // pause of this run. (Where /proc shows no child's system call, the signal
  // may come a moment before the wait, and the run stops at the wait's first
  // look just the same.)
  ASSERT_TRUE(qsltest::pollUntil([&] { return store.read("data.new") == crlf({"QQ1IN,950601,QQ9X,BUREAU"}); }));
  if (qsltest::systemCallsAreVisible()) {
    ASSERT_TRUE(qsltest::pollUntil([&] { return qsltest::isPausing(merge->pid()); }));
  }
  auto signalled = std::chrono::steady_clock::now();
  merge->sendSignal(SIGTERM);
  RunResult run = merge->finish();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
  EXPECT_EQ(run.exitCode, 128 + SIGTERM);
  EXPECT_EQ(run.out, qsltest::writerScreen(boxOf("qslmerge"), {"QQ1IN", "", "1 new or updated record.",
                                                              interruptedLine(SIGTERM)}));
  EXPECT_TRUE(qsltest::fileExists(store.file("mail.lck")));
  EXPECT_FALSE(qsltest::fileExists(store.file("mail.in")));
  EXPECT_EQ(store.read("data.new"), crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
}

// A signal while qslmerge appends to FBB's import file (its lock taken) comes
// inside one step: the append is finished, the lock removed, and the run ends.
TEST(StopSignalTest, ASignalDuringTheAppendToFbbsFileLetsItFinishAndRemovesTheLock) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  Store store;
  store.put("data.in", crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
  store.put("dxserver.lst", crlf({"QQ5BBS"}));
  qsltest::RunOptions traced = store.options();
  traced.launcher = qsltest::straceInjecting("write", "SIGINT", 1, store.file("mail.in"));
  RunResult run = qsltest::runProgram("qslmerge", {}, traced);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(qsltest::fileExists(store.file("mail.lck")));
  EXPECT_EQ(qsltest::signaturesMasked(store.read("mail.in")),
            crlf(qslmergetest::message("QQ5BBS", "QQ1BBS", {qslmergetest::block("QQ1IN,950601,QQ9X", {"BUREAU"})})));
  EXPECT_EQ(run.exitCode, 0);
}

// On a terminal the writer has set the scroll region to lines 8 to 25; a stop
// resets it and puts the cursor on the last line, after its interrupted line.
TEST(StopSignalTest, OnATerminalTheStopResetsTheScrollRegion) {
  Store store;
  store.put("bulletin.txt", bulletinFor({"QQ3FED"}));
  SysopLock sysop(store.file("qsl.lock"));
  qsltest::RunOptions onTerminal = store.options();
  onTerminal.outputOnTerminal = true;
  onTerminal.environment["TERM"] = "xterm-256color";
  StartedProgram feed("qslfeed", {"bulletin.txt"}, onTerminal);
  std::string waiting = waitingLine(store) + "\r\n";
  ASSERT_TRUE(feed.waitForOutput(waiting)) << feed.outputSoFar();
  feed.sendSignal(SIGINT);
  RunResult run = feed.finish();
  EXPECT_EQ(run.exitCode, 128 + SIGINT);
  std::string rule = "+" + std::string(qsltest::words::kQslfeedBox.size() + 4, '=') + "+";
  EXPECT_EQ(run.out, "\x1b[2J\x1b[1;1H\r\n\r\n       " + rule + "\r\n       |  " +
                         qsltest::words::kQslfeedBox + "  |\r\n       " + rule +
                         "\r\n\x1b[8;25r\x1b[8;1H" + waiting + interruptedLine(SIGINT) +
                         "\r\n\x1b[r\x1b[25;1H\r\n");
  EXPECT_FALSE(qsltest::fileExists(store.file("data.in")));
}

}  // namespace
