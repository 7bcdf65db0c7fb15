// The programs as scripts use them: orbeldx --brief (one tab-separated line a
// callsign, exit 1 when one was not found), a reader that closes the output
// early (exit 141 without a line, as SIGPIPE ends Unix tools), options read as
// getopt reads them ("--", "--name=value", grouped short options), and a word
// too many as a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using qsltest::indexRecordBytes;
using qsltest::makeDir;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runCommand;
using qsltest::runProgram;
using qsltest::ScratchDir;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

// 60 times "b|": 120 stored bytes whose display form (478 bytes) passes 255.
std::string longStoredRoute() {
  std::string text;
  for (int i = 0; i < 60; ++i) text += i == 59 ? "b" : "b|";
  return text;
}
std::string longJoinedRoute() {
  std::string text;
  for (int i = 0; i < 60; ++i) text += i == 59 ? "BUREAU" : "BUREAU; ";
  return text;
}

struct Store {
  ScratchDir root;
  std::string dir = root.file("store");
  Store() {
    makeDir(dir);
    writeFile(dir + "/data.K", indexRecordBytes("K1ABC", "950601", "W1AW", 'B', 0) +
                                   indexRecordBytes("K2TAB", "", "", 'B', 1) +
                                   indexRecordBytes("K3LONG", "960101", "K3", 'L', 0));
    writeFile(dir + "/data20.dat", slotRecordBytes("qvW1XX|d", 21) + slotRecordBytes("A\tB", 21));
    writeFile(dir + "/data120.dat", slotRecordBytes(longStoredRoute(), 121));
  }
  RunOptions at() const {
    RunOptions options;
    options.environment["ORBELDX"] = dir;
    options.workingDirectory = root.path();
    return options;
  }
};

TEST(OrbeldxBrief, OneTabSeparatedLinePerCallsignAndExitOneWhenOneIsNotFound) {
  Store store;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {{"--brief", "k1abc"}, "K1ABC\t950601\tW1AW\tQSL VIA W1XX; DIRECT\n", 0},
      {{"-b", "K1ABC", "ZZ9ZZ", "K1ABC"},
       "K1ABC\t950601\tW1AW\tQSL VIA W1XX; DIRECT\nZZ9ZZ\tnot found\nK1ABC\t950601\tW1AW\tQSL VIA W1XX; DIRECT\n", 1},
      {{"-b", "ZZ9ZZ"}, "ZZ9ZZ\tnot found\n", 1},
      // Empty fields stay fields; a tab inside the route shows as a blank.
      {{"-b", "K2TAB"}, "K2TAB\t\t\tA B\n", 0},
      // The whole route, never cut at 255 bytes.
      {{"-b", "K3LONG"}, "K3LONG\t960101\tK3\t" + longJoinedRoute() + "\n", 0},
      {{"-b", "--manager", "w1xx"}, "K1ABC\t950601\tQSL VIA W1XX\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult run = runProgram("orbeldx", c.args, store.at());
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
  // Without --brief a callsign not found still ends with 0.
  EXPECT_EQ(runProgram("orbeldx", {"ZZ9ZZ"}, store.at()).exitCode, 0);
  // ORBELDX naming no folder keeps its own code.
  RunOptions nowhere = store.at();
  nowhere.environment["ORBELDX"] = store.root.file("missing");
  RunResult run = runProgram("orbeldx", {"-b", "K1ABC"}, nowhere);
  EXPECT_EQ(run.out, "K1ABC\tnot found\n");
  EXPECT_EQ(run.exitCode, 3);
}

// `PROGRAM | head -c 1`: the reader goes away with most of the output unread.
RunResult intoAReaderThatLeaves(const std::string& command, const RunOptions& options) {
  std::string script = "set -o pipefail; " + command + " 2>err | head -c 1 >/dev/null; echo $?";
  RunResult run = runCommand({"bash", "-c", script}, options);
  run.err = readFile(options.workingDirectory + "/err");
  return run;
}

TEST(ClosedOutput, TheQueryProgramsAndTheDumpEndQuietlyWith141) {
  ScratchDir root;
  std::string raw, calls;
  for (int i = 0; i < 30000; ++i) {
    std::string call = "K" + std::to_string(100000 + i);
    raw += call + ",950601,W1AW,QSL VIA W1XX\n";
    calls += call + "\n";
  }
  writeFile(root.file("raw.txt"), raw);
  writeFile(root.file("calls.txt"), calls);
  std::string log;
  for (int i = 0; i < 30000; ++i) log += "<CALL:7>K" + std::to_string(100000 + i) + "<BAND:3>20m<EOR>\n";
  writeFile(root.file("log.adi"), log);
  RunOptions options;
  options.workingDirectory = root.path();
  options.environment["ORBELDX"] = root.path();
  ASSERT_EQ(runProgram("qslload", {"-q", "raw.txt"}, options).exitCode, 0);
  const std::string bin = qsltest::programPath("");
  struct Case {
    std::string command;
    std::string exitCode;
  };
  const std::vector<Case> cases = {
      {bin + "orbeldx -f calls.txt", "141\n"},
      {bin + "orbeldx --brief --file=calls.txt", "141\n"},
      {bin + "qslstore dump", "141\n"},
      {bin + "qslvia log.adi", "141\n"},
      {bin + "qslgate Q1USR 0 3616 0 $(head -3000 calls.txt)", "0\n"},  // FBB reads 0 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunResult run = intoAReaderThatLeaves(c.command, options);
    EXPECT_EQ(run.out, c.exitCode);
    EXPECT_EQ(run.err, "");
  }
  // Every other write failure keeps its report.
  if (qsltest::fileExists("/dev/full")) {
    RunResult full = runCommand({"bash", "-c", bin + "orbeldx -f calls.txt >/dev/full"}, options);
    EXPECT_EQ(full.exitCode, 101);
    EXPECT_EQ(full.err, "Runtime error 101 at writing standard output.\n");
  }
}

TEST(OptionWords, AreReadAsGetoptReadsThem) {
  Store store;
  writeFile(store.root.file("calls.txt"), "K1ABC\n");
  const std::string found = "K1ABC\t950601\tW1AW\tQSL VIA W1XX; DIRECT\n";
  const std::vector<std::vector<std::string>> spellings = {
      {"-bf", "calls.txt"}, {"-bfcalls.txt"}, {"--brief", "--file=calls.txt"}, {"-b", "--file", "calls.txt"},
      {"-b", "--", "K1ABC"}, {"--brief", "--", "k1abc"},
  };
  for (const std::vector<std::string>& args : spellings) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    RunResult run = runProgram("orbeldx", args, store.at());
    EXPECT_EQ(run.out, found);
    EXPECT_EQ(run.exitCode, 0);
  }
  // After "--" a word beginning with "-" is a callsign to look up, not an option.
  RunResult dashed = runProgram("orbeldx", {"-b", "--", "-x"}, store.at());
  EXPECT_EQ(dashed.out, "-X\tnot found\n");
  EXPECT_EQ(dashed.exitCode, 1);
}

// Each usage error: its first line on standard error, exit 2, nothing made.
TEST(OptionWords, ProblemsAreUsageErrorsBeforeAnythingIsDone) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {"orbeldx", {"--brief=yes", "K1ABC"}, "The option --brief takes no value."},
      {"orbeldx", {"-bf"}, "The option -f needs a value."},
      {"orbeldx", {"--file="}, ""},  // an empty value is a value: the file "" does not exist
      {"qslload", {"-qz", "raw.txt"}, "Unknown option -z."},
      {"qslload", {"raw.txt", "more.txt"}, "Unexpected word more.txt."},
      {"qslfeed", {"-q", "a.txt", "b.txt"}, "Unexpected word b.txt."},
      {"qslmerge", {"-q", "reuse", "extra"}, "Unexpected word extra."},
      {"qslmerge", {"reuse", "-q"}, "Unexpected word -q."},
      {"qslvia", {"a.adi", "b.adi"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args[0]);
    Store store;
    writeFile(store.root.file("raw.txt"), "K9NEW,950601,W1AW,BUREAU\n");
    RunResult run = runProgram(c.program, c.args, store.at());
    if (c.args[0] == "--file=") {
      EXPECT_EQ(run.err, "Runtime error 2 at opening.\n");
      EXPECT_EQ(run.exitCode, 2);
      continue;
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    if (!c.firstLine.empty()) {
      EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
    }
    EXPECT_FALSE(qsltest::fileExists(store.dir + "/qsl.lock")) << "the store was not touched";
  }
}

}  // namespace
