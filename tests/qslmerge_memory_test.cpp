// qslmerge's memory: the cleaning pass keeps at most a fixed bound of data.in
// in memory and sorts the rest in run files inside DataDir, with a result byte
// for byte the same as without them (so does qslload with a raw file out of
// order); and a memory limit the run cannot keep ends it with the run-time
// error report 8, the store untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"
#include "tests/writer_store_fixture.h"

namespace {

using qsltest::crlf;
using qsltest::RunOptions;
using qsltest::RunResult;

// Lines of a data.in as partners and bulletins leave it: out of order, several
// lines of one station with dates early and late and equal, short lines, lines
// without a callsign, a date too far ahead, a last line of its own.
std::string untidyIncoming(int lines, unsigned seed) {
  std::mt19937 random(seed);
  const std::vector<std::string> dates = {"950101", "950601", "950601", "000101", "", "06/01/95", "9506", "270601"};
  std::vector<std::string> out;
  for (int i = 0; i < lines; ++i) {
    int station = static_cast<int>(random() % 700);
    std::string callsign = std::vector<std::string>{"K", "VE3", "G", "9A", "W", "VA7"}[station % 6] +
                           std::to_string(station) + "X";
    switch (random() % 20) {
      case 0: out.push_back("SHORT"); break;
      case 1: out.push_back("no callsign here at all"); break;
      case 2: out.push_back(",950101,QQ9X,EMPTY CALLSIGN"); break;
      default:
        out.push_back(callsign + "," + dates[random() % dates.size()] + ",QQ" + std::to_string(random() % 9) +
                      "X,QSL VIA QQ" + std::to_string(i) + "|BUREAU|");
    }
  }
  out.push_back("ZZ9LAST,950101,QQ9X,ALONE AT THE END||");
  return crlf(out);
}

RunOptions withSortBound(const writertest::Store& store, const std::string& bytes) {
  RunOptions options = store.options();
  if (!bytes.empty()) options.environment["QSL_TEST_SORT_BYTES"] = bytes;
  return options;
}

// The same store and data.in merged with the cleaning pass in memory and in
// many small runs on disk (more than one merge round of them): the same
// console, data.wrk's successor data.in gone alike, data.new, store and
// forwarded mail byte for byte; no run file stays, a left-over one goes.
TEST(QslmergeMemoryTest, AMergeThatSortsOnDiskGivesWhatOneInMemoryGives) {
  std::vector<std::string> raw = writertest::updateLines("OLD", 300, "950301");
  writertest::Store inMemory, onDisk;
  for (const writertest::Store* store : {&inMemory, &onDisk}) {
    store->put("raw.txt", crlf(raw));
    ASSERT_EQ(store->run("qslload", {"raw.txt"}).exitCode, 0);
    store->put("dxserver.lst", crlf({"QQ5BBS"}));
    store->put("data.in", untidyIncoming(4000, 17));
    store->put("qslsort.3", "left by a stopped run");
  }
  RunResult memory = qsltest::runProgram("qslmerge", {}, withSortBound(inMemory, ""));
  RunResult disk = qsltest::runProgram("qslmerge", {}, withSortBound(onDisk, "3000"));
  EXPECT_EQ(memory.exitCode, 0) << memory.err;
  EXPECT_EQ(disk.exitCode, memory.exitCode);
  EXPECT_EQ(writertest::firstDifference(disk.out, memory.out), "");
  EXPECT_EQ(disk.err, memory.err);
  std::vector<std::pair<std::string, std::string>> files = qsltest::folderFiles(onDisk.path());
  ASSERT_EQ(files.size(), qsltest::folderFiles(inMemory.path()).size());
  for (const auto& [name, bytes] : qsltest::folderFiles(inMemory.path())) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(name.starts_with("qslsort."));
    EXPECT_EQ(writertest::firstDifference(onDisk.read(name), bytes), "");
  }
  EXPECT_NE(inMemory.read("data.new"), "");
  EXPECT_EQ(qsltest::checkDamage(onDisk.path()), std::vector<std::string>{});
}

// qslload sorts a raw file out of order the same way, with the same store.
TEST(QslmergeMemoryTest, ALoadThatSortsOnDiskGivesWhatOneInMemoryGives) {
  writertest::Store inMemory, onDisk;
  for (const writertest::Store* store : {&inMemory, &onDisk}) store->put("raw.txt", untidyIncoming(4000, 19));
  RunResult memory = qsltest::runProgram("qslload", {"raw.txt"}, withSortBound(inMemory, ""));
  RunResult disk = qsltest::runProgram("qslload", {"raw.txt"}, withSortBound(onDisk, "3000"));
  EXPECT_EQ(memory.exitCode, 0) << memory.err;
  EXPECT_EQ(disk.exitCode, memory.exitCode);
  EXPECT_EQ(writertest::firstDifference(disk.out, memory.out), "");
  EXPECT_EQ(disk.err, memory.err);
  std::vector<std::pair<std::string, std::string>> files = qsltest::folderFiles(inMemory.path());
  EXPECT_TRUE(qsltest::folderFiles(onDisk.path()) == files);
  EXPECT_GT(qsltest::storedRoutes(onDisk.path()).size(), 600u);
}

// The run files really are many: more than one round of merging them.
TEST(QslmergeMemoryTest, ASmallBoundSortsInManyRunFiles) {
  if (std::string reason = qsltest::straceUnusableReason(); !reason.empty()) GTEST_SKIP() << reason;
  writertest::Store store;
  store.put("data.in", untidyIncoming(4000, 18));
  std::vector<std::string> calls =
      qsltest::traceSystemCalls("qslmerge", {"-q"}, withSortBound(store, "3000"), "openat,unlinkat");
  int made = 0;
  for (const std::string& call : calls)
    if (call.find("\"qslsort.") != std::string::npos && call.find("O_EXCL") != std::string::npos) ++made;
  EXPECT_GT(made, 64);
  for (const auto& file : qsltest::folderFiles(store.path())) EXPECT_FALSE(file.first.starts_with("qslsort.")) << file.first;
  EXPECT_EQ(store.read("data.in"), "");
}

// Under a limit of address space that the cleaning pass cannot keep: the
// report, exit 8, and every file as it was (data.in kept for the next run).
TEST(QslmergeMemoryTest, RunningOutOfMemoryEndsWithTheReportAndTouchesNothing) {
  writertest::Store store;
  store.put("raw.txt", crlf(writertest::updateLines("OLD", 300, "950301")));
  ASSERT_EQ(store.run("qslload", {"raw.txt"}).exitCode, 0);
  std::vector<std::string> lines = writertest::updateLines("NEW", 400000, "950601");
  std::reverse(lines.begin(), lines.end());
  store.put("data.in", crlf(lines));
  std::vector<std::pair<std::string, std::string>> before = qsltest::folderFiles(store.path());
  RunOptions limited = withSortBound(store, std::to_string(std::size_t{1} << 30));  // no bound of its own
  limited.launcher = {"prlimit", "--as=" + std::to_string(24 << 20), "--core=0"};
  // The same limit is plenty for a daily merge.
  writertest::Store daily;
  daily.put("data.in", crlf(writertest::updateLines("DAY", 100, "950601")));
  RunOptions dailyLimited = daily.options();
  dailyLimited.launcher = limited.launcher;
  EXPECT_EQ(qsltest::runProgram("qslmerge", {"-q"}, dailyLimited).exitCode, 0);

  RunResult run = qsltest::runProgram("qslmerge", {"-q"}, limited);
  EXPECT_EQ(run.exitCode, 8) << run.err;
  EXPECT_EQ(run.err, "Runtime error 8 at allocating memory.\n");
  std::vector<std::pair<std::string, std::string>> after = qsltest::folderFiles(store.path());
  auto isLock = [](const std::pair<std::string, std::string>& file) { return file.first.ends_with(".lock"); };
  std::erase_if(before, isLock);
  std::erase_if(after, isLock);
  EXPECT_TRUE(after == before);
}

}  // namespace
