// The order in which a writer puts a merge on disk, read from strace's record of
// the real qslload: every index file is on disk before the rename that puts it in
// place, and the free record of a slot that an update replaced is written only
// after a directory sync has made the rename dropping its old record durable (a
// power cut before that sync could bring back the old index, naming the slot).
// A commit still on its way when the next index is merged: its failure shows
// nothing of that next index, and the second temporary name does not stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::ScratchDir;

// An empty store folder in a scratch folder, and the options that name it.
struct StoreFolder {
  ScratchDir dir;
  std::string store = dir.file("store");
  RunOptions options;
  StoreFolder() {
    qsltest::makeDir(store);
    options.environment["ORBELDX"] = store;
    options.environment["LC_ALL"] = "C";
  }
};

struct Event {
  enum Kind { fileSync, directorySync, rename, freeRecordWrite } kind;
  std::string path;  // the file synced or written, or the rename's target
  std::string renamedFrom = "";
};

// The completed calls in the order they returned. strace -f -y splits a call that
// another thread interrupts into "<unfinished ...>" and "<... resumed>" lines:
// the call counts where it returned, with the name from its first line.
std::vector<Event> eventsOf(const std::string& trace, const std::string& storeDir) {
  std::vector<Event> events;
  std::map<std::string, std::string> unfinished;  // pid -> first part of its call
  std::istringstream lines(trace);
  std::string line;
  const std::regex pidAndRest(R"(^(\d+)\s+(.*)$)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, pidAndRest)) continue;
    std::string pid = m[1], call = m[2];
    if (call.find("<unfinished ...>") != std::string::npos) {
      unfinished[pid] = call;
      continue;
    }
    if (call.starts_with("<... ")) {
      call = unfinished[pid] + call;
      unfinished.erase(pid);
    }
    std::smatch c;
    if (std::regex_search(call, c, std::regex(R"(^fsync\(\d+<([^>]*)>)")) && call.find(" = 0") != std::string::npos) {
      std::string path = c[1];
      events.push_back({path == storeDir ? Event::directorySync : Event::fileSync, path});
    } else if (std::regex_search(call, c, std::regex(R"re(^renameat\(\d+<([^>]*)>, "([^"]*)", \d+<([^>]*)>, "([^"]*)"\))re"))) {
      events.push_back({Event::rename, std::string(c[3]) + "/" + std::string(c[4]), std::string(c[1]) + "/" + std::string(c[2])});
    } else if (std::regex_search(call, c, std::regex(R"re(^pwrite64\(\d+<([^>]*)>, "\\0\\0\\0)re"))) {
      events.push_back({Event::freeRecordWrite, c[1]});
    }
  }
  return events;
}

TEST(CommitOrder, FreeRecordsFollowTheDirectorySyncOfTheRenameThatFreedThem) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  StoreFolder folder;
  ScratchDir& dir = folder.dir;
  const std::string& store = folder.store;
  RunOptions& options = folder.options;
  qsltest::writeFile(dir.file("first.txt"), qsltest::crlf({"K1ABC,950101,QQ1X,OLD TEXT OF K1ABC", "K2DEF,950101,QQ1X,KEPT",
                                                           "W1AW,950101,QQ1X,OLD TEXT OF W1AW", "W2XYZ,950101,QQ1X,KEPT"}));
  ASSERT_EQ(qsltest::runProgram("qslload", {dir.file("first.txt")}, options).exitCode, 0);
  // Two runs (K and W), each replacing one text: each frees one slot.
  qsltest::writeFile(dir.file("second.txt"), qsltest::crlf({"K1ABC,960101,QQ1X,NEW TEXT OF K1ABC",
                                                            "W1AW,960101,QQ1X,NEW TEXT OF W1AW"}));
  std::string trace = dir.file("trace");
  RunOptions traced = options;
  traced.launcher = {"strace", "-f", "-qq", "-y", "-e", "trace=fsync,renameat,pwrite64", "-o", trace};
  ASSERT_EQ(qsltest::runProgram("qslload", {dir.file("second.txt")}, traced).exitCode, 0);

  std::vector<Event> events = eventsOf(qsltest::readFile(trace), store);
  std::vector<std::string> renamed;
  std::vector<std::size_t> renamedAt, directorySyncedAt;
  std::size_t freeWrites = 0;
  std::vector<std::string> filesSyncedSinceRename;
  for (std::size_t at = 0; at < events.size(); ++at) {
    const Event& e = events[at];
    switch (e.kind) {
      case Event::fileSync:
        filesSyncedSinceRename.push_back(e.path);
        break;
      case Event::directorySync:
        directorySyncedAt.push_back(at);
        break;
      case Event::rename:
        EXPECT_NE(std::find(filesSyncedSinceRename.begin(), filesSyncedSinceRename.end(), e.renamedFrom),
                  filesSyncedSinceRename.end())
            << e.renamedFrom << " renamed to " << e.path << " before it was on disk";
        EXPECT_TRUE(e.renamedFrom == store + "/temp.out" || e.renamedFrom == store + "/temp2.out") << e.renamedFrom;
        renamed.push_back(e.path);
        renamedAt.push_back(at);
        filesSyncedSinceRename.clear();
        break;
      case Event::freeRecordWrite: {
        // The runs free their slots in order: the k-th free record belongs to the
        // k-th rename, which a directory sync must have followed by now.
        ++freeWrites;
        ASSERT_GE(renamed.size(), freeWrites) << "a slot written free before the rename that dropped its record";
        std::size_t renameAt = renamedAt[freeWrites - 1];
        bool synced = std::any_of(directorySyncedAt.begin(), directorySyncedAt.end(),
                                  [&](std::size_t s) { return s > renameAt && s < at; });
        EXPECT_TRUE(synced) << "free record in " << e.path << " written before the directory sync of "
                            << renamed[freeWrites - 1];
        break;
      }
    }
  }
  EXPECT_EQ(renamed, (std::vector<std::string>{store + "/data.K", store + "/data.W"}));
  EXPECT_EQ(freeWrites, 2u);
}

// A commit's files go to the disk while the next index is merged behind it: when
// that commit fails, the program stops as if nothing behind it had begun, with
// the report of the failed file and no line of the next index shown or written.
TEST(CommitOrder, AFailedCommitStopsBeforeAnythingOfTheIndexMergedBehindIt) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  StoreFolder folder;
  ScratchDir& dir = folder.dir;
  const std::string& store = folder.store;
  RunOptions& options = folder.options;
  qsltest::writeFile(dir.file("first.txt"), qsltest::crlf({"K1ABC,950101,QQ1X,BUREAU", "W1AW,950101,QQ1X,DIRECT"}));
  ASSERT_EQ(qsltest::runProgram("qslload", {dir.file("first.txt")}, options).exitCode, 0);
  std::string indexK = qsltest::readFile(store + "/data.K"), indexW = qsltest::readFile(store + "/data.W");
  qsltest::writeFile(dir.file("second.txt"), qsltest::crlf({"K2NEW,960101,QQ1X,VIA K1ABC", "W2NEW,960101,QQ1X,BUREAU"}));
  RunOptions failing = options;
  failing.launcher = qsltest::straceInjecting("fsync", "EIO", 1, store + "/temp.out");  // the commit of data.K
  qsltest::RunResult run = qsltest::runProgram("qslload", {dir.file("second.txt")}, failing);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_TRUE(run.err.starts_with("Runtime error ") && run.err.ends_with(" at flushing " + store + "/temp.out.\n"))
      << run.err;
  EXPECT_EQ(run.out, qsltest::writerScreen("QSLLOAD 2.3 (c) by the QSL route suite authors", {"K1ABC", "K2NEW"}));
  EXPECT_EQ(qsltest::readFile(store + "/data.K"), indexK);
  EXPECT_EQ(qsltest::readFile(store + "/data.W"), indexW);
}

// The second temporary index a writer killed in its commit may leave is of no
// use to anyone: the next merge removes it, even one that never needs it.
TEST(CommitOrder, AMergeRemovesASecondTemporaryIndexLeftBehind) {
  StoreFolder folder;
  ScratchDir& dir = folder.dir;
  const std::string& store = folder.store;
  RunOptions& options = folder.options;
  qsltest::writeFile(store + "/temp2.out", std::string(31, 'X'));
  qsltest::writeFile(dir.file("one.txt"), qsltest::crlf({"K1ABC,950101,QQ1X,BUREAU"}));
  ASSERT_EQ(qsltest::runProgram("qslload", {dir.file("one.txt")}, options).exitCode, 0);
  EXPECT_FALSE(qsltest::fileExists(store + "/temp2.out"));
  EXPECT_FALSE(qsltest::fileExists(store + "/temp.out"));
  EXPECT_TRUE(qsltest::fileExists(store + "/data.K"));
}

// Where no helper thread can be started, the writers sync their files on their
// own thread and the readers look up on theirs: the same store, the same answers.
TEST(CommitOrder, WithoutHelperThreadsTheWritersAndReadersDoTheWorkThemselves) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  std::vector<std::string> lines, callsigns;
  for (int i = 0; i < 3000; ++i) {
    std::string callsign = std::string(1, "KWGF"[i % 4]) + std::to_string(i % 10) + std::string(1, 'A' + i % 26) +
                           std::string(1, 'A' + i / 26 % 26) + std::string(1, 'A' + i / 676);
    callsigns.push_back(callsign);
    lines.push_back(callsign + ",950101,QQ1X,QSL VIA QQ" + std::to_string(i));
  }
  std::sort(lines.begin(), lines.end());
  StoreFolder plain, threadless;
  qsltest::writeFile(plain.dir.file("raw.txt"), qsltest::crlf(lines));
  ASSERT_EQ(qsltest::runProgram("qslload", {plain.dir.file("raw.txt")}, plain.options).exitCode, 0);
  RunOptions noThreads = threadless.options;
  noThreads.launcher = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=clone,clone3",
                        "-e", "inject=clone,clone3:error=EAGAIN:when=1+"};
  RunResult load = qsltest::runProgram("qslload", {plain.dir.file("raw.txt")}, noThreads);
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_EQ(qsltest::folderFiles(threadless.store), qsltest::folderFiles(plain.store));
  RunResult alone = qsltest::runProgram("orbeldx", callsigns, noThreads);
  RunResult shared = qsltest::runProgram("orbeldx", callsigns, plain.options);
  EXPECT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_EQ(alone.out, shared.out);
}

}  // namespace
