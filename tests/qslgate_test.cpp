// qslgate run as FBB runs it: four arguments of FBB's own, then the callsigns;
// exact standard output bytes with every "$" and "%" doubled, exit code 0 at
// every end (a run-time stop included, its report on standard error).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/output_to.h"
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

// Both banners are std::string copies so that the helpers below can join them with +. They must
// stay above kVe3abc, whose initialiser calls foundBlock and so reads kBanner while the statics of
// this file are still being set up in order.
const std::string kProgramBanner(qsltest::words::kQslgateProgramBanner);
const std::string kBanner(qsltest::words::kQslgateBanner);
const std::vector<std::string> kFbbArgs = {"K1USR-0", "0", "3616", "0"};

// Callers pass query, by and text as they must appear in the output: upper case, "$" and "%"
// already doubled, route lines joined with "\n\r".
std::string foundBlock(const std::string& query, const std::string& date, const std::string& by,
                       const std::string& text) {
  return qsltest::foundAnswer(kBanner, query, date, by, text);
}
std::string notFoundBlock(const std::string& query) { return qsltest::notFoundAnswer(kBanner, query); }
std::string noticeScreen() {
  return kProgramBanner + "\r\n\r\nThis program needs to be run as a FBB PG program.\r\n\r\n";
}
std::string usageScreen(const std::string& name) {
  return kProgramBanner + "\r\n\r\nUsage:  " + name + " call call call call call call call ...\r\n\r\n";
}

// Each index record names a size class and a slot number: 'A' goes with data10.dat (11-byte
// slots), 'B' with data20.dat (21) and 'C' with data30.dat (31). VE3ABC is 'B', 1, so its route is
// the second slot there, "qvc|d", which reads back as "QSL VIA VE3ABC" and "DIRECT". Two records
// are broken on purpose: K3GONE points into class 'D', for which no file is written, and K6FAR at
// slot 7 of a file holding two.
struct Store : qsltest::StoreFolder {
  Store() {
    writeFile(dir + "/data.VE3", indexRecordBytes("VE3ABC", "950601", "QQ2X", 'B', 1) +
                                     indexRecordBytes("VE3ABCDEFG", "960102", "VE3ZZ", 'A', 0));
    writeFile(dir + "/data.K", indexRecordBytes("K1ABC", "990731", "UNKNOWN", 'C', 0) +
                                   indexRecordBytes("K3GONE", "010101", "K3", 'D', 0) +
                                   indexRecordBytes("K6FAR", "010101", "K6", 'B', 7));
    writeFile(dir + "/data.9", indexRecordBytes("9A2XY", "020202", "$1%", 'B', 0));
    writeFile(dir + "/data10.dat", slotRecordBytes("vK9Q", 11));
    writeFile(dir + "/data20.dat", slotRecordBytes("$5 OR 2 IRC 100%", 21) + slotRecordBytes("qvc|d", 21));
    writeFile(dir + "/data30.dat", slotRecordBytes("J. SMITH|a12|TORONTO ON", 31));
  }
};

RunResult qslgate(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return runProgram("qslgate", args, options);
}
std::vector<std::string> withFbbArgs(const std::vector<std::string>& callsigns) {
  std::vector<std::string> args = kFbbArgs;
  args.insert(args.end(), callsigns.begin(), callsigns.end());
  return args;
}

// The default err makes a silent standard error part of the check, so a stray message fails a test
// even when the answer is right.
void expectRun(const RunResult& r, const std::string& out, const std::string& err = "") {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exitCode, 0);
}

const std::string kVe3abc = foundBlock("VE3ABC", "950601", "QQ2X", "QSL VIA VE3ABC\n\rDIRECT");

TEST(Qslgate, BannersReadAsGiven) {
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
  EXPECT_EQ(kProgramBanner.rfind("QSLGATE 2.3  for the FBB BBS ", 0), 0u);
  EXPECT_EQ(kBanner.rfind("QSLGATE 2.3 ", 0), 0u);
  for (const std::string& text : {kProgramBanner, kBanner}) {
    // The expected screens insert the banners undoubled, which holds only while they contain
    // neither character.
    EXPECT_EQ(text.find('$'), std::string::npos);
    EXPECT_EQ(text.find('%'), std::string::npos);
  }
}

TEST(Qslgate, WithoutArgumentsTheFbbNotice) {
  expectRun(qslgate({}), noticeScreen());
  // Arguments of blanks alone hold no word and count as no arguments.
  expectRun(qslgate({"", " \t "}), noticeScreen());
}

TEST(Qslgate, OneToFourArgumentsTheUsageScreen) {
  RunOptions options;
  options.environment["ORBELDX"] = std::string(300, 'd');  // not consulted before the tests
  for (std::size_t n = 1; n <= 4; ++n) {
    std::vector<std::string> args(kFbbArgs.begin(), kFbbArgs.begin() + static_cast<long>(n));
    expectRun(qslgate(args, options), usageScreen("qslgate"));
  }
  // The four words are not echoed, so neither "$HOME" nor 10,000 bytes may change the screen.
  expectRun(qslgate({"$HOME", "%d", "../x", std::string(10000, 'z')}, options), usageScreen("qslgate"));
  expectRun(qslgate({"A B C", "D"}, options), usageScreen("qslgate"));  // words count, not arguments
  // The usage line takes its name from argv[0] without folder and extension, the case kept:
  // ".../pg/QSLGATE.EXE" gives "QSLGATE".
  options.argv0 = "/usr/lib/x86_64-linux-gnu/fbb/pg/QSLGATE.EXE";
  expectRun(qslgate({"K1USR-0"}, options), usageScreen("QSLGATE"));
}

TEST(Qslgate, FiveArgumentsGiveOneBlock) {
  Store store;
  expectRun(qslgate(withFbbArgs({"ve3abc"}), store.at()), kVe3abc);
  // The first four words are skipped whatever they hold; only the fifth is looked up.
  expectRun(qslgate({"X", "$$", "%%", "../..", "VE3ABC"}, store.at()), kVe3abc);
  // One argument with five words does the same as five arguments. The callsign has eleven
  // characters and is cut to ten, VE3ABCDEFG, which is the stored one.
  expectRun(qslgate({"K1USR-0 0 3616 0 ve3abcdefgh"}, store.at()),
            foundBlock("VE3ABCDEFG", "960102", "VE3ZZ", "VIA K9Q"));
}

TEST(Qslgate, TwelveArgumentsGiveEightBlocksInOrder) {
  Store store;
  // A callsign asked twice is answered twice. "K" is not found although data.K exists, because a
  // lookup needs the whole callsign and not its beginning.
  RunResult r = qslgate(withFbbArgs({"k1abc", "N0NE", "VE3ABC", "ve3abcdefghij", "9a2xy", "VE3ABC", "K", "ve"}),
                        store.at());
  expectRun(r, foundBlock("K1ABC", "990731", "UNKNOWN", "J. SMITH\n\rBOX 12\n\rTORONTO ON") + notFoundBlock("N0NE") +
                   kVe3abc + foundBlock("VE3ABCDEFG", "960102", "VE3ZZ", "VIA K9Q") +
                   foundBlock("9A2XY", "020202", "$$1%%", "$$5 OR 2 IRC 100%%") + kVe3abc + notFoundBlock("K") +
                   notFoundBlock("VE"));
}

TEST(Qslgate, EveryDollarAndPercentIsDoubled) {
  Store store;
  // Upper-casing applies as well as doubling: "%d" comes back as "%%D".
  expectRun(qslgate(withFbbArgs({"$HOME", "%d", "a$%b", "$"}), store.at()),
            notFoundBlock("$$HOME") + notFoundBlock("%%D") + notFoundBlock("A$$%%B") + notFoundBlock("$$"));
}

TEST(Qslgate, AnUnreadableSlotShowsTheUnreadableLine) {
  Store store;
  expectRun(qslgate(withFbbArgs({"K3GONE"}), store.at()),
            foundBlock("K3GONE", "010101", "K3", qsltest::words::kTextUnreadable));
}

TEST(Qslgate, RunTimeStopsEndWithExitCodeZero) {
  Store store;
  RunResult r = qslgate(withFbbArgs({"VE3ABC", "K6FAR", "K1ABC"}), store.at());
  // The stop comes while K6FAR's slot is read, after the head of its block has gone out. The
  // finished first block stays in the output, and K1ABC is not reached.
  EXPECT_EQ(r.out, kVe3abc + "\r\n" + kBanner + "\r\n\r\n");
  EXPECT_EQ(r.err, "Runtime error 100 at reading " + store.dir + "/data20.dat.\n");
  EXPECT_EQ(r.exitCode, 0);

  // With a full set of words the directory is consulted, so an overlong one now stops the run
  // before any output, unlike in the usage test.
  r = qslgate(withFbbArgs({"VE3ABC"}), store.withDataDir(std::string(255, 'd')));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Runtime error 3 at ", 0), 0u) << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

TEST(Qslgate, TheStoreDirectoryFromOrbeldx) {
  Store store;
  expectRun(qslgate(withFbbArgs({"VE3ABC"}), store.withDataDir(store.dir + "/")), kVe3abc);
  expectRun(qslgate(withFbbArgs({"VE3ABC"}), store.withDataDir("store")), kVe3abc);
  RunOptions unset;  // FBB's PG folder as the working directory
  unset.workingDirectory = store.dir;
  expectRun(qslgate(withFbbArgs({"VE3ABC"}), unset), kVe3abc);
  // An empty ORBELDX counts like an unset one: the working directory is the store.
  unset.environment["ORBELDX"] = "";
  expectRun(qslgate(withFbbArgs({"VE3ABC"}), unset), kVe3abc);
}

TEST(Qslgate, BadCallsignArguments) {
  Store store;
  // These decoys lie in the folder above the store. If a lookup left the store, or read data.K
  // from the wrong folder, an answer by "OUT" would appear in place of "not found".
  writeFile(store.root.file("data.."), indexRecordBytes("../X", "111111", "OUT", 'A', 0));
  writeFile(store.root.file("data.K"), indexRecordBytes("K9OUT", "111111", "OUT", 'A', 0));
  writeFile(store.root.file("data10.dat"), slotRecordBytes("OUTSIDE", 11));
  // Names are cut to ten bytes before they are shown, so "/etc/passwd" becomes "/ETC/PASSW"; bytes
  // above 127 pass unchanged.
  expectRun(qslgate(withFbbArgs({"../x", "/etc/passwd", "VE/..", "\\x", "\xE9\xFF", "K9OUT", std::string(10000, 'k')}),
                    store.at()),
            notFoundBlock("../X") + notFoundBlock("/ETC/PASSW") + notFoundBlock("VE/..") + notFoundBlock("\\X") +
                notFoundBlock("\xE9\xFF") + notFoundBlock("K9OUT") + notFoundBlock(std::string(10, 'K')));

  // A long list is answered in full, with one block for each repeat.
  std::vector<std::string> callsigns(1000, "VE3ABC");
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += kVe3abc;
  expectRun(qslgate(withFbbArgs(callsigns), store.at()), expected);
}

TEST(Qslgate, AFailedWriteIsReportedAClosedPipeEndsQuietlyBothWithZero) {
  // One run for each kind of output: the notice, the usage screen and an answer. The argument
  // count printed on failure (0, 1 or 5) tells which.
  std::vector<std::vector<std::string>> runs = {{}, {"K1USR-0"}, withFbbArgs({"K1ABC"})};
  // On Linux, writes to /dev/full fail as on a full disk. Where the device does not exist this
  // half is skipped.
  if (access("/dev/full", W_OK) == 0) {
    for (const std::vector<std::string>& args : runs) {
      RunResult r = qsltest::runWithStandardOutputTo("qslgate", args, "/dev/full");
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(r.err, "Runtime error 101 at writing standard output.\n") << args.size();
    }
  }
  for (const std::vector<std::string>& args : runs) {
    // The null target stands for the closed pipe; unlike the full disk it must leave standard
    // error empty.
    RunResult r = qsltest::runWithStandardOutputTo("qslgate", args, nullptr);
    EXPECT_EQ(r.exitCode, 0) << "a closed pipe ends the answer, never with a kill by SIGPIPE";
    EXPECT_EQ(r.err, "") << args.size();
  }
}

}  // namespace
