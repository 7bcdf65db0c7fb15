// Where qslmerge finds FBB and what it takes from FBB's configuration: seen in
// the sender of the forwarded messages and the file they are appended to.
// FBBCONF names a test file (or a missing one), as FBB itself reads it.
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"

namespace {

using namespace qslmergetest;

const std::string kUpdate = "QQ1AB,950601,QQ9X,BUREAU";

// With an update in data.new and one server in dxserver.lst, a run has exactly one message to send
// even without data.in. Its sender and the file it lands in then depend on the configuration
// alone.
class FbbConfigTest : public MergeRunTest {
 protected:
  // freshFolder() calls this override too, so each new folder gets init.srv from the base class as
  // well as these two files.
  void SetUp() override {
    MergeRunTest::SetUp();
    put("data.new", crlf({kUpdate}));
    put("dxserver.lst", crlf({"QQ5BBS"}));
  }
  // The whole expected import file: kUpdate split in two, its first three fields on the callsign
  // line and BUREAU on a line of its own.
  static std::string mailFrom(const std::string& bbsCall) {
    return crlf(message("QQ5BBS", bbsCall, {block("QQ1AB,950601,QQ9X", {"BUREAU"})}));
  }
  // Replaces the missing file that options() names in FBBCONF. An init.srv in the folder still
  // comes first, so tests of fbb.conf itself must remove it before calling this.
  RunResult mergeWithFbbConf(const std::string& fbbConf) {
    put("fbb.conf", fbbConf);
    qsltest::RunOptions o = options();
    o.environment["FBBCONF"] = scratch().file("fbb.conf");
    return qsltest::runProgram("qslmerge", {}, o);
  }
  // No configuration anywhere in reach: not in the folder, nor FBB's own.
  bool fbbHasAnInitSrvHere() const { return qsltest::fileExists("/etc/ax25/fbb/init.srv"); }
};

TEST_F(FbbConfigTest, TheCallsignLineAndTheFourteenthLineOfInitSrv) {
  struct Case {
    std::string callLine, importPath, bbsCall;
  };
  const std::vector<Case> cases = {
      {"QQ1BBS.#QQ.EU", "mail.in", "QQ1BBS"},
      {"QQ1ABCDEF", "mail.in", "QQ1ABCD"},          // no ".": used whole, cut to 7
      {"QQ2BB.FRA.EU", "import file.txt", "QQ2BB"},  // the path as it stands, blanks and all
      {"QQ3BBS", "sub/in.mail", "QQ3BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callLine);
    freshFolder();
    put("init.srv", initSrv(c.callLine, c.importPath));
    // The "sub/in.mail" case needs its folder to exist beforehand; the path is taken relative to
    // the run's working directory.
    qsltest::makeDir(scratch().file("sub"));
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(read(c.importPath), mailFrom(c.bbsCall));
  }
}

TEST_F(FbbConfigTest, AnInitSrvWithoutItsFourteenthLineNamesNoImportFile) {
  // Comments and empty lines don't count towards the fourteen: the second file has thirteen
  // counted lines, QQ1BBS to 13, and nothing after them that counts.
  const std::vector<std::string> files = {
      crlf({"# only", "# comments", "", "#QQ1BBS"}),
      crlf({"QQ1BBS", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "# 14 is a comment", ""}),
      "",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    put("init.srv", file);
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 6);  // forwarding asked for, not done
    EXPECT_EQ(run.out, screen({"init.srv names no mail import file: nothing forwarded."}));
    // The loop makes no fresh folder, so the next file also relies on the update still being here.
    EXPECT_EQ(read("data.new"), crlf({kUpdate}));
    EXPECT_FALSE(exists("mail.in"));
  }
}

TEST_F(FbbConfigTest, AnInitSrvHereComesBeforeFbbConf) {
  RunResult run = mergeWithFbbConf(crlf({"callsign = QQ9CNF", "import = " + scratch().file("conf.in")}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(read("mail.in"), mailFrom("QQ1BBS"));
  EXPECT_FALSE(exists("conf.in"));
}

TEST_F(FbbConfigTest, FbbConfIsReadAsFbbReadsIt) {
  if (fbbHasAnInitSrvHere()) GTEST_SKIP() << "this machine has /etc/ax25/fbb/init.srv";
  // "@" stands for the test's folder.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string bbsCall;
  };
  // In the second case "CALL" and "CallSign" are one key, as are "Impo" and "importfile", so
  // QQ2CNF and there.in replace the earlier values. In the third the quotes yield QQ3CNF.#QQ,
  // which is then cut at the dot.
  const std::vector<Case> cases = {
      {"FBB's own shape",
       {"# FBB Set-up file", "version = FBB7.0.11", "callsign = QQ1CNF.#QQ.EU", "ssid = 1", "import = @/there.in"},
       "QQ1CNF"},
      {"keys by their first four characters, in any case; the last one wins",
       {"CALL=QQ0OLD", "Impo = @/old.in", "CallSign\t=\t QQ2CNF", "importfile =@/there.in"}, "QQ2CNF"},
      {"a quoted value ends at the last quote", {"callsign = \"QQ3CNF.#QQ\" x", "import = \"@/there.in\""}, "QQ3CNF"},
      {"only lines starting with # are comments",
       {"callsign = QQ4CNF", "#callsign = QQ9BAD", "#import = /x/y", "import = @/there.in"}, "QQ4CNF"},
      {"a callsign of more than 7 characters", {"callsign = QQ5ABCDEFG", "import = @/there.in"}, "QQ5ABCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolder();
    // freshFolder() has just written init.srv again, and it would win over fbb.conf.
    remove("init.srv");
    std::vector<std::string> lines;
    for (std::string line : c.lines) {
      // The folder's path is known only after freshFolder(), so it is filled in here. Only the
      // first "@" of a line is replaced.
      if (std::size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, scratch().path());
      lines.push_back(line);
    }
    RunResult run = mergeWithFbbConf(crlf(lines));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(read("there.in"), mailFrom(c.bbsCall));
    EXPECT_FALSE(exists("old.in"));
  }
}

TEST_F(FbbConfigTest, FbbConfWithoutAnImportKeyNamesFbbsDefaultImportFile) {
  // If the default folder existed, the expected error would not come and the run could write into
  // the machine's real mail folder.
  if (fbbHasAnInitSrvHere() || qsltest::fileExists("/var/ax25/fbb/mail"))
    GTEST_SKIP() << "this machine has FBB's folders";
  remove("init.srv");
  RunResult run = mergeWithFbbConf(crlf({"callsign = QQ1CNF"}));
  // The default's folder is missing here, which shows the default.
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Runtime error 3 at creating /var/ax25/fbb/mail/mail.lck.\n");
}

TEST_F(FbbConfigTest, FbbConfWithoutACallsignForwardsNothing) {
  if (fbbHasAnInitSrvHere()) GTEST_SKIP() << "this machine has /etc/ax25/fbb/init.srv";
  remove("init.srv");
  // The commented key is ignored and "call =" has an empty value, which counts as no callsign. The
  // import path is valid, so the callsign is all that is missing.
  RunResult run = mergeWithFbbConf(crlf({"# callsign = QQ1CNF", "call =", "import = " + scratch().file("there.in")}));
  EXPECT_EQ(run.exitCode, 6);  // forwarding asked for, not done
  EXPECT_EQ(run.out, screen({scratch().file("fbb.conf") + " names no BBS callsign: nothing forwarded."}));
  EXPECT_FALSE(exists("there.in"));
  EXPECT_EQ(read("data.new"), crlf({kUpdate}));
}

TEST_F(FbbConfigTest, WithoutAnyConfigurationTheMergeIsDoneAndNothingForwarded) {
  if (fbbHasAnInitSrvHere()) GTEST_SKIP() << "this machine has /etc/ax25/fbb/init.srv";
  remove("init.srv");
  put("data.in", crlf({"QQ2AB,950601,QQ9X,DIRECT"}));
  RunResult run = merge();  // FBBCONF names a missing file
  EXPECT_EQ(run.exitCode, 6);  // forwarding asked for, not done
  // The merge reports its record before the configuration is missed, so exit code 6 here doesn't
  // mean that the merge failed.
  EXPECT_EQ(run.out, screen({"QQ2AB", "", "1 new or updated record.", "Can't find INIT.SRV!"}));
  EXPECT_FALSE(exists("data.in"));
  // The new line is added after the one already waiting, and both stay in the log because neither
  // was forwarded.
  EXPECT_EQ(read("data.new"), crlf({kUpdate, "QQ2AB,950601,QQ9X,DIRECT"}));
  EXPECT_EQ(query({"QQ2AB"}).out, answer("QQ2AB", "950601", "QQ9X", "DIRECT"));
}

}  // namespace
