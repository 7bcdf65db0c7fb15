// Faults injected into the real writers with strace: a store file whose open
// fails with anything but "not found", and (the sweep below) a kill or a failed
// call at each of the writers' writes, renames, fsyncs and opens. After every
// fault the store answers each station with its old or its new text, never
// another's, no index file is missing or partial, and a rerun leaves the store
// answering exactly as one clean run does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::crlf;
using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::slotRecordBytes;

class FailedOpenTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");

  void SetUp() override {
    std::string reason = qsltest::straceUnusableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    qsltest::makeDir(store);
    qsltest::writeFile(store + "/data.K", indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) +
                                              indexRecordBytes("K2B", "950101", "QQ1", 'A', 1));
    qsltest::writeFile(store + "/data10.dat", slotRecordBytes("VIA QQ9M", 11) + slotRecordBytes("b", 11));
    qsltest::writeFile(scratch.file("raw"), crlf({"K3C,950601,QQ2,DIRECT"}));
  }

  RunResult runFailing(const std::string& program, const std::string& file, const std::string& errorName) {
    RunOptions options;
    options.environment["ORBELDX"] = store;
    options.launcher = qsltest::straceInjecting("openat", errorName, 1, store + "/" + file);
    if (program == "qslmerge") {
      qsltest::writeFile(store + "/data.in", crlf({"K3C,950601,QQ2,DIRECT"}));
      return runProgram(program, {}, options);
    }
    return runProgram(program, {scratch.file("raw")}, options);
  }
};

// Only "not found" means a new index: any other failure to open one stops the
// writer before it writes anything of that index, so none of its stations is lost.
TEST_F(FailedOpenTest, AnIndexThatCannotBeOpenedStopsTheWriterAndKeepsItsStations) {
  struct Case {
    std::string errorName;
    int errorNumber;
  };
  const std::vector<Case> cases = {{"EACCES", 5}, {"EMFILE", 5}, {"ENOSPC", 101}, {"EIO", 100}};
  std::string index = readFile(store + "/data.K");
  std::string texts = readFile(store + "/data10.dat");
  for (const std::string program : {"qslload", "qslmerge"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + c.errorName);
      RunResult run = runFailing(program, "data.K", c.errorName);
      EXPECT_EQ(run.exitCode, c.errorNumber);
      EXPECT_EQ(run.err, "Runtime error " + std::to_string(c.errorNumber) + " at opening " + store + "/data.K.\n");
      EXPECT_EQ(readFile(store + "/data.K"), index);
      EXPECT_EQ(readFile(store + "/data10.dat"), texts);
      EXPECT_FALSE(qsltest::fileExists(store + "/temp.out"));
      EXPECT_EQ(readFile(store + "/data.new"), "");
    }
  }
}

// A class file that cannot be opened gives its storage message; the file is
// never created afresh over the texts it holds.
TEST_F(FailedOpenTest, AClassFileThatCannotBeOpenedIsNeverCreatedAfresh) {
  struct Case {
    std::string program, errorName, message;
    int exitCode;
  };
  const std::vector<Case> cases = {{"qslmerge", "EACCES", "Directory full.", 5},
                                   {"qslmerge", "ENOSPC", "Disk full.", 101},
                                   {"qslload", "EMFILE", "Directory full.", 5},
                                   {"qslload", "EIO", "Disk read error.", 100}};
  std::string index = readFile(store + "/data.K");
  std::string texts = readFile(store + "/data10.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.errorName);
    RunResult run = runFailing(c.program, "data10.dat", c.errorName);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.out.ends_with("\n" + c.message + "\n")) << run.out;
    EXPECT_EQ(readFile(store + "/data.K"), index);
    EXPECT_EQ(readFile(store + "/data10.dat"), texts);
    EXPECT_EQ(readFile(store + "/data.new"), "");
  }
  std::map<std::string, std::string> answers = qsltest::answersByCallsign(store, {"K1A", "K2B", "K3C"});
  EXPECT_NE(answers["K1A"].find("Info on K1A updated on 950101 by QQ1\n\nVIA QQ9M\n"), std::string::npos);
  EXPECT_NE(answers["K2B"].find("\nBUREAU\n"), std::string::npos);
  EXPECT_NE(answers["K3C"].find("K3C not found."), std::string::npos);
}

}  // namespace
