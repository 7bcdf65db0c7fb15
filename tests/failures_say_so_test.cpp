// Failures that say so: a run that could not do its job names the cause and
// ends with a code other than 0, and changes nothing it cannot finish. ORBELDX
// naming no directory stops the writers with 3 before they create anything;
// files the forwarding needs that exist but cannot be opened stop qslmerge
// with the run-time error report and keep "data.new". The files the writers
// create are open to all as far as the umask allows, so that a group and a
// umask decide who may write the store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"
#include "tests/writer_store_fixture.h"

namespace {

using namespace writertest;

const std::string kMissingTail = ", which does not exist: no program creates the data directory.";
const std::string kNotAFolderTail = ", which is not a directory.";

TEST(FailuresSaySoTest, WritersStopWith3BeforeCreatingAnythingWhenOrbeldxNamesNoDirectory) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> writers = {
      {"qslmerge", {}}, {"qslmerge", {"reuse"}}, {"qslload", {"raw.txt"}}, {"qslfeed", {"bulletin.txt"}},
      {"qslrecv", {"mail.txt"}}};
  for (const auto& [program, args] : writers) {
    for (const std::string& target : {std::string("missing"), std::string("file"), std::string("file/below")}) {
      SCOPED_TRACE(program + " with ORBELDX " + target);
      Store store;
      store.put("raw.txt", crlf({"QQ2RAW,950601,QQ9X,DIRECT"}));
      store.put("bulletin.txt", bulletinFor({"QQ3FED"}));
      store.put("file", "not a store\r\n");
      store.put("mail.txt", crlf({"SP DX < QQ1BBS", "BEGIN DATA", "QQ1AB,950601,QQ9X", "BUREAU", "END DATA"}));
      auto before = qsltest::folderFiles(store.path());
      qsltest::RunOptions options = store.options();
      options.environment["ORBELDX"] = store.file(target);
      RunResult run = qsltest::runProgram(program, args, options);
      // FBB's server ends with 10 whatever fails, so that FBB keeps the mail.
      EXPECT_EQ(run.exitCode, program == "qslrecv" ? 10 : 3);
      EXPECT_EQ(run.err, "ORBELDX names " + store.file(target) + (target == "missing" ? kMissingTail : kNotAFolderTail) +
                             "\n");
      if (program != "qslrecv") {  // FBB's server program shows no screen; FBB's file stays
        EXPECT_EQ(run.out, qsltest::writerScreen(program == "qslmerge"  ? qsltest::words::kQslmergeBox
                                                 : program == "qslload" ? qsltest::words::kQslloadBox
                                                                        : qsltest::words::kQslfeedBox,
                                                 {}));
      }
      EXPECT_EQ(qsltest::folderFiles(store.path()), before);
    }
  }
}

// FBB asks qslgate; it answers as always and ends with 0, and the sysop finds
// the cause on standard error.
TEST(FailuresSaySoTest, QslgateAnswersAndEndsWith0WhenOrbeldxNamesNoDirectory) {
  Store store;
  qsltest::RunOptions options = store.options();
  options.environment["ORBELDX"] = store.file("missing");
  RunResult run = qsltest::runProgram("qslgate", {"QQ1USR", "1", "QQ1BBS", "0", "QQ1AB"}, options);
  RunResult atAStore = qsltest::runProgram("qslgate", {"QQ1USR", "1", "QQ1BBS", "0", "QQ1AB"}, store.options());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "ORBELDX names " + store.file("missing") + kMissingTail + "\n");
  EXPECT_EQ(run.out, atAStore.out);
  EXPECT_NE(run.out.find("QQ1AB not found."), std::string::npos) << run.out;
}

// A server list or a "data.new" that exists but cannot be opened (here: a
// directory of that name) ends the forwarding with the run-time error report;
// the applied lines stay for a later run.
TEST(FailuresSaySoTest, AForwardingFileThatCannotBeOpenedStopsWithTheReportAndKeepsDataNew) {
  {
    Store store;
    store.put("data.in", crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
    qsltest::makeDir(store.file("dxserver.lst"));
    RunResult run = store.run("qslmerge");
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err, "Runtime error 5 at opening " + store.file("dxserver.lst") + ".\n");
    EXPECT_EQ(store.read("data.new"), crlf({"QQ1IN,950601,QQ9X,BUREAU"}));
    EXPECT_FALSE(qsltest::fileExists(store.file("mail.in")));
  }
  {
    Store store;
    store.put("dxserver.lst", crlf({"QQ5BBS"}));
    qsltest::makeDir(store.file("data.new"));
    RunResult run = store.run("qslmerge");
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.err, "Runtime error 5 at opening " + store.file("data.new") + ".\n");
    EXPECT_FALSE(qsltest::fileExists(store.file("mail.in")));
  }
}

// The writers' files come out with the modes the umask leaves of 0666: under
// the umask 002 of a shared group, group members can write them too.
TEST(FailuresSaySoTest, FilesTheWritersCreateHaveTheModeTheUmaskLeaves) {
  for (mode_t umaskValue : {mode_t{002}, mode_t{022}}) {
    SCOPED_TRACE(umaskValue);
    Store store;
    store.put("raw.txt", crlf({"QQ2RAW,950601,QQ9X,DIRECT", "VE3AB,950601,QQ9X,QSL VIA QQ1AB AND A LONGER TEXT"}));
    store.put("bulletin.txt", bulletinFor({"QQ3FED"}));
    store.put("dxserver.lst", crlf({"QQ5BBS"}));
    mode_t before = ::umask(umaskValue);
    RunResult load = store.run("qslload", {"raw.txt"});
    RunResult feed = store.run("qslfeed", {"bulletin.txt"});
    RunResult merge = store.run("qslmerge");
    ::umask(before);
    ASSERT_EQ(load.exitCode + feed.exitCode + merge.exitCode, 0) << load.err << feed.err << merge.err;
    std::vector<std::string> created;
    for (const auto& [name, bytes] : qsltest::folderFiles(store.path())) {
      if (name == "raw.txt" || name == "bulletin.txt" || name == "dxserver.lst" || name == "init.srv") continue;
      created.push_back(name);
      struct stat info{};
      ASSERT_EQ(::stat(store.file(name).c_str(), &info), 0) << name;
      // The node's secret key is its owner's alone.
      EXPECT_EQ(info.st_mode & 0777, name == "node.key" ? 0600 : 0666 & ~umaskValue) << name;
    }
    EXPECT_EQ(created, (std::vector<std::string>{"data.Q", "data.VE3", "data.in.append", "data.new", "data10.dat",
                                                 "data30.dat", "mail.in", "node.key", "partners.state", "qsl.lock",
                                                 "qslrecv.lock"}));
  }
}

}  // namespace
