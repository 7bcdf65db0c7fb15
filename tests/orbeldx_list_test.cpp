// orbeldx -f FILE and -f -: the callsigns of a list, one a line, blank lines
// and "#" comments left out, answered exactly as the same callsigns given as
// arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/store_folder.h"

namespace {

using qsltest::indexRecordBytes;
using qsltest::makeDir;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runProgram;
using qsltest::ScratchDir;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

// Two callsigns in two index files, pointing to slots 0 and 1 of the same data10.dat; the order of
// the two slot records must match those numbers.
struct Store : qsltest::StoreFolder {
  Store() {
    writeFile(dir + "/data.D", indexRecordBytes("DL1XY", "950601", "DL0A", 'A', 0));
    writeFile(dir + "/data.K", indexRecordBytes("K1ABC", "950602", "K0A", 'A', 1));
    writeFile(dir + "/data10.dat", slotRecordBytes("b", 11) + slotRecordBytes("vW1XX|d", 11));
  }
};

TEST(OrbeldxList, AnswersTheListsCallsignsAsArgumentsAreAnswered) {
  Store store;
  // Each line tries another rule: CR LF, LF and a lone CR as line ends, a line of blanks and a
  // tab, a comment after a callsign, two callsigns on one line, and a commented callsign that must
  // not be answered.
  const std::string list =
      "# stations worked on 20 m\r\n"
      "k1abc\r\n"
      "\r\n"
      "   \t\r\n"
      "DL1XY   # via the bureau\n"
      "ZZ9ZZ K1ABC\r"
      "#DL1XY\n"
      "dl1xy";  // no line end at the end
  // What the list comes down to: five callsigns in the order read, with repeats kept and the case
  // as typed.
  const std::vector<std::string> callsigns = {"k1abc", "DL1XY", "ZZ9ZZ", "K1ABC", "dl1xy"};
  RunResult asArguments = runProgram("orbeldx", callsigns, store.at());
  // ZZ9ZZ is not in the store, yet the code is 0, since only --brief reports a missing callsign by
  // exit code.
  ASSERT_EQ(asArguments.exitCode, 0);
  writeFile(store.root.file("worked.txt"), list);
  RunResult fromFile = runProgram("orbeldx", {"-f", "worked.txt"}, store.at());
  EXPECT_EQ(fromFile.exitCode, 0);
  EXPECT_EQ(fromFile.err, "");
  EXPECT_EQ(fromFile.out, asArguments.out);
  // Here the list is passed to at(), which supplies it as standard input.
  RunResult fromInput = runProgram("orbeldx", {"--file", "-"}, store.at(list));
  EXPECT_EQ(fromInput.exitCode, 0);
  EXPECT_EQ(fromInput.out, asArguments.out);

  // The list first, then the arguments.
  RunResult both = runProgram("orbeldx", {"-f", "-", "DL1XY"}, store.at("k1abc\n"));
  EXPECT_EQ(both.out, runProgram("orbeldx", {"k1abc", "DL1XY"}, store.at()).out);
}

TEST(OrbeldxList, AnEmptyListAnswersNothingAMissingOneStopsWithTheReport) {
  Store store;
  // A list with only a comment and a blank line is valid input: no output, not even the help, and
  // exit code 0.
  writeFile(store.root.file("empty.txt"), "# nothing yet\r\n\r\n");
  RunResult empty = runProgram("orbeldx", {"-f", "empty.txt"}, store.at());
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.out, "");
  EXPECT_EQ(empty.err, "");
  RunResult missing = runProgram("orbeldx", {"-f", "nosuch.txt"}, store.at());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Runtime error 2 at opening nosuch.txt.\n");
  // With -f as the last word there is no file name to take, which is a usage error.
  RunResult noName = runProgram("orbeldx", {"-f"}, store.at());
  EXPECT_EQ(noName.exitCode, 2);
  EXPECT_EQ(noName.out, "");
  EXPECT_NE(noName.err.find("The option -f needs a value."), std::string::npos) << noName.err;
}

}  // namespace
