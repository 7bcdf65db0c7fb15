// qslstore stopped by SIGKILL (strace's fault injection) on entry to its N-th
// call of each system call that moves a job on, for every N until a run goes
// through; then the store is checked and the command run again.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/qslstore_fixture.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"
#include "tests/support/waits.h"

namespace {

using qsltest::QslstoreTest;
using qsltest::Files;
using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::slotRecordBytes;

bool straceRuns() { return qsltest::runProgram("/usr/bin/strace", {"-o", "/dev/null", "/bin/true"}).exitCode == 0; }

// compact killed (SIGKILL through strace's fault injection) on entry to its
// N-th call of each system call that moves the job on, for every N until a run
// goes through: each time the killed store still answers every callsign with
// its text and holds no damage, and a rerun finishes the job.
TEST_F(QslstoreTest, CompactKilledAtEachRenameFsyncAndCutThenRerunFinishesTheJob) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot trace here";
  std::string original = scratch.file("original");
  qsltest::makeDir(original);
  std::vector<std::string> callsigns = loadGenerated(original, 600);
  std::vector<std::string> args = {"delete"};
  for (std::size_t i = 0; i < callsigns.size(); i += 3) args.push_back(callsigns[i]);
  ASSERT_EQ(qslstoreIn(original, args).exitCode, 0);
  std::string expected = answers(original, callsigns);

  int kills = 0;
  for (const char* call : {"renameat", "fsync", "ftruncate"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      qsltest::ScratchDir dir;
      for (const auto& [name, bytes] : qsltest::folderFiles(original)) qsltest::writeFile(dir.file(name), bytes);
      std::string inject = std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(n);
      RunResult run = qsltest::runProgram(
          "/usr/bin/strace", {"-f", "-o", "/dev/null", "-e", inject, qsltest::programPath("qslstore"), "compact"},
          options(dir.path()));
      if (run.exitCode == 0) break;  // the n-th call never came
      ASSERT_EQ(run.exitCode, 128 + 9) << run.err;
      ++kills;
      EXPECT_EQ(answers(dir.path(), callsigns), expected);
      RunResult check = qslstoreIn(dir.path(), {"check"});
      EXPECT_EQ(check.exitCode, 0) << check.out;
      RunResult rerun = qslstoreIn(dir.path(), {"compact"});
      EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
      EXPECT_EQ(answers(dir.path(), callsigns), expected);
      RunResult after = qslstoreIn(dir.path(), {"check"});
      EXPECT_EQ(after.exitCode, 0);
      EXPECT_EQ(findings(after.out), std::vector<std::string>{});
      EXPECT_NE(after.out.find(" slots used, 0 free, "), std::string::npos) << after.out;
      ASSERT_LT(n, 500) << "compact never got through";
    }
  }
  EXPECT_GT(kills, 10);
}

TEST_F(QslstoreTest, ImportDosKilledAnywhereIsFinishedByARerun) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot trace here";
  std::string dos = scratch.file("dos");
  qsltest::makeDir(dos);
  for (const auto& [name, bytes] : qsltest::dosStore()) qsltest::writeFile(dos + "/" + name, bytes);
  ASSERT_EQ(qslstore({"import-dos", dos}).exitCode, 0);
  auto clean = qsltest::folderFiles(store);
  for (const char* call : {"mkdirat", "fsync", "renameat", "unlinkat"}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      qsltest::ScratchDir dir;
      std::string inject = std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(n);
      RunResult run = qsltest::runProgram(
          "/usr/bin/strace", {"-f", "-o", "/dev/null", "-e", inject, qsltest::programPath("qslstore"), "import-dos", dos},
          options(dir.path()));
      if (run.exitCode == 0) break;
      ASSERT_EQ(run.exitCode, 128 + 9) << run.err;
      bool wasWhole = qsltest::folderFiles(dir.path()) == clean;
      RunResult rerun = qslstoreIn(dir.path(), {"import-dos", dos});
      if (wasWhole) {  // killed at its very end: nothing left to do, and a store to refuse
        EXPECT_EQ(rerun.exitCode, 1);
        EXPECT_EQ(rerun.err, "qslstore: not imported: the data directory already holds data.K; nothing changed\n");
      } else {
        EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
      }
      EXPECT_EQ(qsltest::folderFiles(dir.path()), clean);
      ASSERT_LT(n, 100);
    }
  }
}

// SIGTERM while compact commits its first index file: it stops after that
// commit, says so, and the rerun finishes the job.
TEST_F(QslstoreTest, CompactStoppedBySigtermEndsBetweenTwoCommits) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot trace here";
  std::vector<std::string> callsigns = loadGenerated(store, 600);
  std::vector<std::string> args = {"delete"};
  for (std::size_t i = 0; i < 300; ++i) args.push_back(callsigns[i]);
  ASSERT_EQ(qslstore(args).exitCode, 0);
  std::string expected = answers(store, callsigns);
  RunResult run = qsltest::runProgram(
      "/usr/bin/strace", {"-f", "-o", "/dev/null", "-e", "inject=renameat:signal=SIGTERM:when=1",
                          qsltest::programPath("qslstore"), "compact"},
      options(store));
  EXPECT_EQ(run.exitCode, 128 + 15);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Interrupted by signal 15: stopped at a safe point; a rerun does the rest.\n");
  EXPECT_EQ(answers(store, callsigns), expected);
  EXPECT_EQ(qslstore({"check"}).exitCode, 0);
  RunResult rerun = qslstore({"compact"});
  EXPECT_EQ(rerun.exitCode, 0);
  EXPECT_EQ(answers(store, callsigns), expected);
  RunResult after = qslstore({"check"});
  EXPECT_EQ(findings(after.out), std::vector<std::string>{});
  EXPECT_NE(after.out.find(" slots used, 0 free, "), std::string::npos) << after.out;
}

// A reader that keeps its files for the run (orbeldx with a list) and searched
// an index before compact replaced it: compact then cuts the slot its record
// names. Held up by strace on entry to its read of that slot (its second
// pread64: 11 bytes at offset 22) until compact is done, the reader must still
// answer with the station's text. The test sees the reader sit in that read
// before compact starts, and still sit there when compact is done, so the race
// is reached every time, never won by compact before the reader got there.
TEST_F(QslstoreTest, AReaderThatSearchedTheOldIndexStillAnswersAfterCompactCutsTheFile) {
  if (!straceRuns()) GTEST_SKIP() << "strace cannot trace here";
  if (!qsltest::systemCallsAreVisible()) GTEST_SKIP() << "/proc shows no system call of a child here";
  // Class A: slot 0 free, then K1A and K1B; compact moves K1B to slot 0 and cuts slot 2.
  Files files = {{"data.K", indexRecordBytes("K1A", "950601", "K2X", 'A', 1) + indexRecordBytes("K1B", "950602", "K2Y", 'A', 2)},
                 {"data10.dat", slotRecordBytes("", 11) + slotRecordBytes("DIRECT", 11) + slotRecordBytes("vK2Z", 11)}};
  for (const auto& [name, bytes] : files) qsltest::writeFile(store + "/" + name, bytes);
  std::string expected = answers(store, {"K1A", "K1B"});
  qsltest::RunOptions traced = options(store);
  traced.launcher = {"strace", "-f", "-o", "/dev/null", "-e", "inject=pread64:delay_enter=3000000:when=2"};
  qsltest::StartedProgram reader("orbeldx", {"K1A", "K1B"}, traced);
  auto atTheSlotOfK1B = [&reader] {
    for (int pid : qsltest::childrenOf(reader.pid())) {
      std::optional<qsltest::SystemCall> call = qsltest::systemCallOf(pid);
      if (call && call->number == SYS_pread64 && call->arguments[2] == 11 && call->arguments[3] == 22) return true;
    }
    return false;
  };
  ASSERT_TRUE(qsltest::pollUntil(atTheSlotOfK1B)) << "the reader never came to its read of K1B's slot";
  RunResult compact = qslstore({"compact"});
  EXPECT_EQ(compact.exitCode, 0) << compact.err;
  EXPECT_EQ(readFile(store + "/data10.dat").size(), 22u) << "compact did not cut the file";
  EXPECT_TRUE(atTheSlotOfK1B()) << "the reader went on before compact was done: the race was not reached";
  RunResult run = reader.finish();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);
}

}  // namespace
