// qslfilter and qslfeed --spool with faults injected into their system calls
// (strace): a failure of ours stores the message and leaves no half file, a
// stop of ours still runs the sysop's filter, and a bulletin stays in the spool
// until its lines are on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/qslfilter_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::writeFile;
using qslfiltertest::kRouteBody;
using qslfiltertest::QslfilterTest;
using qslfiltertest::QslfeedSpoolTest;

// Each round fails one step of storing a bulletin: the sync, the write, the rename or the making
// of the folder. FBB must still get 0, its code for storing the message.
TEST_F(QslfilterTest, AFailureOfOursStoresTheMessageAndLeavesNoHalfFile) {
  std::string why = qsltest::straceUnusableReason();
  // Without a usable strace no fault could be injected, so the test is skipped instead of failing.
  if (!why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::string calls, error;
  };
  for (const Case& c : std::vector<Case>{{"fsync", "EIO"}, {"write", "ENOSPC"}, {"renameat,rename,renameat2", "EACCES"},
                                         {"mkdir,mkdirat", "EROFS"}}) {
    SCOPED_TRACE(c.calls);
    // With the folder gone, each round has to create it again, which the mkdir case depends on.
    fs::remove_all(store + "/bulletins");
    qsltest::RunOptions o = options();
    o.launcher = qsltest::straceInjecting(c.calls, c.error, 1);
    RunResult result = filter("B", "QQ5XY", "QSL", o);
    EXPECT_EQ(result.exitCode, 0);
    // The error number is left open, as each case injects a different error.
    EXPECT_NE(result.err.find("qslfilter: bulletin from QQ5XY to QSL not spooled: Runtime error "), std::string::npos)
        << result.err;
    // spooled() also lists names that begin with a dot, so a leftover temporary file would show up
    // here.
    EXPECT_EQ(spooled(), std::vector<std::string>{});
  }
}


TEST_F(QslfilterTest, AStopOfOursStillRunsTheSysopsFilterAndPassesOnItsHold) {
  std::string why = qsltest::straceUnusableReason();
  if (!why.empty()) GTEST_SKIP() << why;
  // The list names QSL, so without the fault this bulletin would be spooled. The empty spool below
  // shows that our part stopped.
  writeFile(store + "/qslfilter.lst", crlf({"QSL"}));
  writeFile(store + "/qslfilter.next", "./m_filter.own\n");
  writeExecutable(scratch.file("filter/m_filter.own"), "#!/bin/sh\nexit 3\n");
  qsltest::RunOptions o = options();
  o.launcher = qsltest::straceInjecting("pread64", "EIO", 1, store + "/qslfilter.lst");
  RunResult held = filter("B", "QQ5XY", "QSL", o);
  // A failure of ours alone gives 0, so the 3 can only come from the script.
  EXPECT_EQ(held.exitCode, 3);
  EXPECT_NE(held.err.find("Runtime error 100 at reading " + store + "/qslfilter.lst"), std::string::npos) << held.err;
  EXPECT_EQ(spooled(), std::vector<std::string>{});
}


TEST_F(QslfeedSpoolTest, ABulletinStaysInTheSpoolUntilItsLinesAreOnDisk) {
  std::string why = qsltest::straceUnusableReason();
  if (!why.empty()) GTEST_SKIP() << why;
  spool("20270102-080000.000000001-76.bul", "QSLFILTER FROM QQ5XY TO QSL\r\n" + kRouteBody);
  qsltest::RunOptions o;
  o.workingDirectory = store;
  o.environment["ORBELDX"] = store;
  o.environment["LC_ALL"] = "C";
  // The options are built here because feedSpool() takes none and could not carry the launcher.
  o.launcher = qsltest::straceInjecting("fsync,fdatasync", "EIO", 1, store + "/data.in");
  RunResult failed = qsltest::runProgram("qslfeed", {"--spool"}, o);
  EXPECT_NE(failed.exitCode, 0);
  EXPECT_EQ(spooled(), std::vector<std::string>{"20270102-080000.000000001-76.bul"});
  // The same spool is fed again without the fault, and only now may the file go.
  RunResult fed = feedSpool();
  EXPECT_EQ(fed.exitCode, 0) << fed.err;
  EXPECT_EQ(spooled(), std::vector<std::string>{});
  // Only the line's presence is checked, so the test leaves open what the failed run had already
  // put into data.in.
  EXPECT_NE(readFile(store + "/data.in").find("QQ1AB,95062,QQ9X,qvQQ3M|\r\n"), std::string::npos);
}

}  // namespace
