// A failed call is a failure: a look at a file that fails, a read that brings
// nothing before the file's end, a store file that cannot be opened for any
// reason but its absence. Each stops the program with the run-time error report
// before anything that depends on it is written, never "empty", "not found" or
// "0 stations" with a clean exit. The faults are injected into the real
// programs with strace, on the one file named.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/faults.h"
#include "tests/support/run.h"

namespace {

using qsltest::crlf;
using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

// strace made to change one call on one file: `inject` as strace takes it
// after the call's name ("error=EIO", "retval=0").
std::vector<std::string> failingOn(const std::string& call, const std::string& inject, const std::string& path) {
  std::string ownName = path.substr(path.rfind('/') + 1);
  return {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
          "-e", "inject=" + call + ":" + inject + ":when=1", "-P", path, "-P", ownName};
}

class FailedCallTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");
  std::string log = scratch.file("log.adi");
  const std::string incoming = crlf({"K2XX,960101,QQ2,BUREAU"});
  const std::string spool = crlf({"K3YY,960101,QQ3,DIRECT"});
  const std::string adif = "<CALL:5>K1ABC<QSO_DATE:8>19950601<EOR>\n";

  void SetUp() override {
    std::string reason = qsltest::straceUnusableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    qsltest::makeDir(store);
    writeFile(store + "/data.K", indexRecordBytes("K1ABC", "950601", "QQ1", 'A', 0));
    writeFile(store + "/data10.dat", slotRecordBytes("VIA W1AW", 11));
    writeFile(store + "/data.in", incoming);
    writeFile(store + "/qslrecv.in", spool);
    writeFile(log, adif);
  }

  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& launcher) {
    RunOptions options;
    options.environment["ORBELDX"] = store;
    options.launcher = launcher;
    return qsltest::runProgram(program, args, options);
  }

  void expectStoreAsItWas(bool withSpool = true) {
    EXPECT_EQ(readFile(store + "/data.K"), indexRecordBytes("K1ABC", "950601", "QQ1", 'A', 0));
    EXPECT_EQ(readFile(store + "/data.in"), incoming);
    if (withSpool) {
      EXPECT_EQ(readFile(store + "/qslrecv.in"), spool);
    }
    EXPECT_FALSE(qsltest::fileExists(store + "/data.new"));
  }
};

TEST_F(FailedCallTest, TheWritersStopBeforeTakingAFailedReadForAnEmptyFile) {
  struct Case {
    std::string file, call, inject;
    int exitCode;
    std::string report;
    bool withSpool = true;  // without it, the first read of data.in is the cleaning pass's
  };
  const std::vector<Case> cases = {
      // A read that brings no byte before the size the file had: never its end.
      {"data.in", "pread64", "retval=0", 100, "Runtime error 100 at reading " + store + "/data.in.\n", false},
      {"data.in", "pread64", "retval=0", 100, "Runtime error 100 at reading " + store + "/data.in.\n"},
      // A look at the file just opened that fails: never an empty file.
      {"data.in", "newfstatat,fstat", "error=EIO", 100, "Runtime error 100 at opening " + store + "/data.in.\n"},
      {"qslrecv.in", "newfstatat,fstat", "error=EIO", 100,
       "Runtime error 100 at opening " + store + "/qslrecv.in.\n"},
      // Any failure to open data.in but its absence: never "nothing to merge".
      {"data.in", "openat", "error=EMFILE", 5, "Runtime error 5 at opening " + store + "/data.in.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.call + " " + c.inject + (c.withSpool ? " with the spool" : ""));
    if (!c.withSpool) std::remove((store + "/qslrecv.in").c_str());
    RunResult merged = run("qslmerge", {"-q"}, failingOn(c.call, c.inject, store + "/" + c.file));
    EXPECT_EQ(merged.exitCode, c.exitCode) << merged.err;
    EXPECT_NE(merged.err.find(c.report), std::string::npos) << merged.err;
    expectStoreAsItWas(c.withSpool);
    writeFile(store + "/qslrecv.in", spool);
  }
}

// An index file's records are never taken away while it is read: a read that
// brings nothing before its end is a failure, never a shorter index to write back.
TEST_F(FailedCallTest, AnIndexReadThatComesUpShortStopsTheLoad) {
  writeFile(scratch.file("raw"), crlf({"K2XX,960101,QQ2,BUREAU"}));
  RunResult loaded = run("qslload", {scratch.file("raw")}, failingOn("pread64", "retval=0", store + "/data.K"));
  EXPECT_EQ(loaded.exitCode, 100) << loaded.err;
  EXPECT_NE(loaded.err.find("Runtime error 100 at reading " + store + "/data.K."), std::string::npos) << loaded.err;
  EXPECT_EQ(readFile(store + "/data.K"), indexRecordBytes("K1ABC", "950601", "QQ1", 'A', 0));
}

TEST_F(FailedCallTest, QslviaNeverWritesALogItCouldNotReadWhole) {
  for (const auto& [call, inject] : std::vector<std::pair<std::string, std::string>>{
           {"newfstatat,fstat", "error=EIO"}, {"pread64", "retval=0"}}) {
    SCOPED_TRACE(call + " " + inject);
    RunResult filled = run("qslvia", {"--replace", log}, failingOn(call, inject, log));
    EXPECT_EQ(filled.exitCode, 100) << filled.err;
    EXPECT_EQ(filled.out, "") << "not a shorter log";
    EXPECT_EQ(readFile(log), adif);
  }
}

TEST_F(FailedCallTest, TheQueriesReportAStoreFileTheyCannotOpenInsteadOfNotFound) {
  std::vector<std::string> emfile = failingOn("openat", "error=EMFILE", store + "/data.K");
  RunResult managed = run("orbeldx", {"--manager", "W1AW"}, emfile);
  EXPECT_EQ(managed.exitCode, 5);
  EXPECT_EQ(managed.err, "Runtime error 5 at opening " + store + "/data.K.\n");
  EXPECT_EQ(managed.out.find("0 stations"), std::string::npos) << managed.out;

  RunResult asked = run("orbeldx", {"K1ABC"}, emfile);
  EXPECT_EQ(asked.exitCode, 5);
  EXPECT_EQ(asked.out.find("not found"), std::string::npos) << asked.out;

  // qslgate ends with 0 for FBB whatever happens; its report goes to FBB's log.
  RunResult gate = run("qslgate", {"K9USR-0", "0", "0", "1", "K1ABC"},
                       failingOn("newfstatat,fstat", "error=EIO", store + "/data.K"));
  EXPECT_EQ(gate.exitCode, 0);
  EXPECT_EQ(gate.out.find("not found"), std::string::npos) << gate.out;
  EXPECT_NE(gate.err.find("Runtime error 100 at opening " + store + "/data.K."), std::string::npos) << gate.err;
}

}  // namespace
