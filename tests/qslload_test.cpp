// qslload as its users run it: a raw file in a fresh folder, the program started
// on it, then the index and class files read back byte by byte, the console and
// the exit code checked, and the store queried with the built orbeldx.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "store/file_names.h"
#include "store/update_line.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::slotRecordBytes;

using qsltest::crlf;

// The console as it comes out on a pipe: the box, then the given lines.
std::string screen(const std::vector<std::string>& lines) {
  return qsltest::writerScreen(qsltest::words::kQslloadBox, lines);
}

// The screen of a load: one line per index record written, then the summary.
std::string loadScreen(std::vector<std::string> written, int applied) {
  // The two parts count different things: written lists the records of each rewritten index, old
  // ones included, while applied counts the new or changed ones. Zero takes the plural.
  written.push_back("");
  written.push_back(std::to_string(applied) + (applied == 1 ? " new or updated record." : " new or updated records."));
  return screen(written);
}

// orbeldx's answers: LF lines, a route's "|" lines separated by LF.
std::string orbeldxBlock(const std::string& body) {
  return "\nORBELDX 2.3 (c) the QSL route suite's authors\n\n" + body;
}
std::string found(const std::string& callsign, const std::string& date, const std::string& by,
                  std::string text) {
  // text is a copy, so the caller's string keeps its "|" separators.
  std::replace(text.begin(), text.end(), '|', '\n');
  return orbeldxBlock("\nInfo on " + callsign + " updated on " + date + " by " + by + "\n\n" + text + "\n\n");
}
std::string notFound(const std::string& callsign) { return orbeldxBlock(callsign + " not found.\n"); }

// Taken from the suite's own date function, so the expected date follows the same rule as the
// programs.
std::string today() { return qsl::todayDate().str(); }

// Each test loads raw files through load(), then checks the store's bytes directly and through
// ask(). The helpers read store at every call, so a test can assign it another folder and go on
// with the same helpers.
class QslloadTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  // Initialised from scratch, so it must stay declared after it.
  std::string store = scratch.file("store");

  void SetUp() override { qsltest::makeDir(store); }

  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch.path();
    // A fixed locale keeps the result from depending on the settings of the machine.
    o.environment["LC_ALL"] = "C";
    o.environment["ORBELDX"] = store;
    return o;
  }
  // The raw file is written to scratch and not to the store, so it does not turn up in the store
  // listings. The bare name is enough because the program runs in that folder.
  RunResult load(const std::string& rawBytes, const std::string& name = "raw.txt") {
    qsltest::writeFile(scratch.file(name), rawBytes);
    return qsltest::runProgram("qslload", {name}, options());
  }
  // orbeldx ends with 0 for a callsign it does not find as well, so the check holds for both
  // answers.
  std::string ask(const std::string& callsign) {
    RunResult run = qsltest::runProgram("orbeldx", {callsign}, options());
    EXPECT_EQ(run.exitCode, 0);
    return run.out;
  }
  std::string storeFile(const std::string& name) const { return readFile(store + "/" + name); }
  // The store's files; the writers' lock file, which every run creates, aside.
  std::vector<std::string> storeNames() const {
    std::vector<std::string> names;
    for (const auto& file : qsltest::folderFiles(store))
      if (file.first != qsl::kWriterLockFile) names.push_back(file.first);
    return names;
  }
  // Byte comparisons cover single files; this looks for faults in the store as a whole and prints
  // those it finds.
  void expectSoundStore() {
    std::vector<std::string> faults = qsltest::storeFaults(store);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }
};

// ---- the command line ----

TEST_F(QslloadTest, WithoutAFileNameItShowsItsUsageAndTouchesNothing) {
  // The box heads the usage text itself, and screen() puts it in front once more, so it is
  // expected twice.
  std::vector<std::string> usage = {qsltest::words::kQslloadBox, "", "Usage:  QSLLOAD file", "",
                                    "Where file is the raw data file name in the correct , and | delimited format."};
  // An empty argument or one of blanks counts as no file name.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {""}, {" \t "}}) {
    qsltest::RunOptions o = options();
    // The usage must show plain QSLLOAD for a name with backslashes and an extension.
    o.argv0 = "C:\\TOOLS\\QSLLOAD.EXE";
    RunResult run = qsltest::runProgram("qslload", args, o);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, screen(usage));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(storeNames().empty());
}

TEST_F(QslloadTest, ARawFileThatCannotBeOpenedIsNamedAndEndsWithCode2) {
  // On Linux a folder can be opened for reading and fails only when it is read, so it is tested
  // beside a name that does not exist.
  qsltest::makeDir(scratch.file("folder"));
  for (std::string name : {"missing.raw", "folder"}) {
    RunResult run = qsltest::runProgram("qslload", {name}, options());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, screen({"Can't open " + name + "."}));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(storeNames().empty());
}

// ---- building a store ----

TEST_F(QslloadTest, AnUnorderedFileBuildsTheStoreInMergeOrderByteForByte) {
  // K1ABC comes twice with the later date first, so neither "last line wins" nor file order would
  // give the expected record. Three records remain.
  RunResult run = load(crlf({"VE3BBB,950202,VE3XYZ,QSL VIA BUREAU", "VE3AAA,950201,VE3XYZ,VIA VE3XYZ",
                             "K1ABC,950601,QQ2XY,DIRECT", "K1ABC,950101,QQ2XY,BUREAU"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, loadScreen({"K1ABC", "VE3AAA", "VE3BBB"}, 3));
  EXPECT_EQ(storeNames(), (std::vector<std::string>{"data.K", "data.VE3", "data10.dat"}));
  // Slots are handed out in callsign order and not in file order: K1ABC gets 0, VE3AAA 1 and
  // VE3BBB 2, across both index files.
  EXPECT_EQ(storeFile("data.K"), indexRecordBytes("K1ABC", "950601", "QQ2XY", 'A', 0));
  EXPECT_EQ(storeFile("data.VE3"), indexRecordBytes("VE3AAA", "950201", "VE3XYZ", 'A', 1) +
                                       indexRecordBytes("VE3BBB", "950202", "VE3XYZ", 'A', 2));
  // All three encoded routes fit the smallest class, whose 11-byte slots hold a length byte and
  // ten characters. "QSL VIA BUREAU" shrinks to "qvb".
  EXPECT_EQ(storeFile("data10.dat"),
            slotRecordBytes("d", 11) + slotRecordBytes("vVE3XYZ", 11) + slotRecordBytes("qvb", 11));
  EXPECT_EQ(ask("ve3bbb"), found("VE3BBB", "950202", "VE3XYZ", "QSL VIA BUREAU"));
  EXPECT_EQ(readFile(scratch.file("raw.txt")).substr(0, 6), "VE3BBB");  // left as it was
}

TEST_F(QslloadTest, TheExampleFileLoadsAndAnswers) {
  RunResult run = load(readFile(qsltest::sourcePath("examples/stations.raw")));
  // The list has 32 names but the count is 29, because V51QQ, V55A and V73C are written in both
  // passes over data.V and counted once.
  EXPECT_EQ(run.exitCode, 0);
  // data.V is merged twice: its V5 and V7 callsigns sort before VA2, VK9 after VE3.
  EXPECT_EQ(run.out, loadScreen({"3D2QQ",  "9A1AA", "9A2QQ",  "9A3ZZ",  "DL1QQ",  "G3QQQ", "JA1QQ", "K0QQ",
                                 "K1ABC",  "K2DX",  "K3LR",   "K5QQ",   "KA9ZZ",  "N0QQ",  "OH2QQ", "UA9QQ",
                                 "V51QQ",  "V55A",  "V73C",   "VA2QQ",  "VA2ZZ",  "VE3AAA", "VE3BBB",
                                 "VE3CCC", "V51QQ", "V55A",   "V73C",   "VK9XX",  "VY1QQ", "W1AW",  "ZL1QQ",
                                 "ZS6QQ"},
                                29));
  expectSoundStore();
  EXPECT_EQ(ask("K1ABC"), found("K1ABC", "950815", "QQ4Z", "QSL DIRECT|BOX 112|SPRINGFIELD MA 01101"));
  EXPECT_EQ(ask("va2zz"), found("VA2ZZ", "950116", "VE2AB", "DIRECT|1234 RUE PRINCIPALE|MONTREAL QC H2X 1Y4"));
  EXPECT_EQ(ask("V55A"), found("V55A", "950402", "ZS6QQ", "DIRECT|P.O. BOX 2|WINDHOEK"));
  // The record shows the defaults: today's date and UNKNOWN as the sender.
  EXPECT_EQ(ask("9A3ZZ"), found("9A3ZZ", today(), "UNKNOWN", "SILENT KEY"));
  EXPECT_EQ(ask("VY1QQ"), found("VY1QQ", "950517", "VE3XYZ", "DIRECT|BOX 1|WHITEHORSE YUKON"));
  EXPECT_EQ(ask("QSL"), notFound("QSL"));
  EXPECT_FALSE(qsltest::fileExists(store + "/data.Q"));  // the heading line has no comma
  // V51QQ, V55A, V73C and VK9XX. The VA2, VE3 and VY1 callsigns are kept in index files of their
  // own.
  EXPECT_EQ(qsltest::indexRecords(store + "/data.V").size(), 4u);
}

TEST_F(QslloadTest, ItMergesIntoAStoreWrittenByteByByte) {
  // One old record for each outcome of the merge: K1A has no new line, K3C gets a later date, K5E
  // an equal one and K7G an earlier one. K2B and K9I are new, one between old records and one
  // after the last.
  qsltest::writeFile(store + "/data.K", indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) +
                                            indexRecordBytes("K3C", "950101", "QQ1", 'A', 1) +
                                            indexRecordBytes("K5E", "950101", "QQ1", 'A', 2) +
                                            indexRecordBytes("K7G", "950101", "QQ1", 'A', 3));
  std::string oldSlots = slotRecordBytes("b", 11) + slotRecordBytes("d", 11) + slotRecordBytes("k", 11) +
                         slotRecordBytes("p", 11);
  qsltest::writeFile(store + "/data10.dat", oldSlots);
  // No raw line concerns W, so this index must come through byte for byte.
  std::string otherIndex = indexRecordBytes("W1AW", "940101", "QQ1", 'B', 0);
  qsltest::writeFile(store + "/data.W", otherIndex);
  qsltest::writeFile(store + "/data20.dat", slotRecordBytes("QSL VIA K1A", 21));

  RunResult run = load(crlf({"K2B,950301,QQ2,BUREAU", "K3C,950301,QQ2,VIA K1A", "K5E,950101,QQ2,PIRATE",
                             "K7G,941231,QQ2,PIRATE", "K9I,950301,QQ2,DIRECT"}));
  EXPECT_EQ(run.exitCode, 0);
  // Six records are written but three applied: K2B, K3C and K9I. K5E and K7G keep their old
  // routes, because a new line must be later than the stored one to win.
  EXPECT_EQ(run.out, loadScreen({"K1A", "K2B", "K3C", "K5E", "K7G", "K9I"}, 3));
  // New routes are appended as slots 4, 5 and 6 in callsign order. K3C moves from slot 1 to 5, and
  // the slot it leaves is not used again during this load.
  EXPECT_EQ(storeFile("data.K"), indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) +
                                     indexRecordBytes("K2B", "950301", "QQ2", 'A', 4) +
                                     indexRecordBytes("K3C", "950301", "QQ2", 'A', 5) +
                                     indexRecordBytes("K5E", "950101", "QQ1", 'A', 2) +
                                     indexRecordBytes("K7G", "950101", "QQ1", 'A', 3) +
                                     indexRecordBytes("K9I", "950301", "QQ2", 'A', 6));
  // The replaced text's slot is freed: length 0 and zeros.
  EXPECT_EQ(storeFile("data10.dat"), slotRecordBytes("b", 11) + std::string(11, '\0') + slotRecordBytes("k", 11) +
                                         slotRecordBytes("p", 11) + slotRecordBytes("b", 11) +
                                         slotRecordBytes("vK1A", 11) + slotRecordBytes("d", 11));
  EXPECT_EQ(storeFile("data.W"), otherIndex);
  expectSoundStore();
}

TEST_F(QslloadTest, LoadingTheSameFileTwiceAppliesNothingTheSecondTime) {
  std::string raw = readFile(qsltest::sourcePath("examples/stations.raw"));
  ASSERT_EQ(load(raw).exitCode, 0);
  // The snapshot holds names and bytes, so a rewrite with the same content passes and a changed
  // slot number does not.
  auto before = qsltest::folderFiles(store);
  RunResult again = load(raw);
  EXPECT_EQ(again.exitCode, 0);
  // Just the end of the screen is compared; which records the second run lists is left open.
  EXPECT_TRUE(again.out.ends_with("\n0 new or updated records.\n"));
  EXPECT_EQ(qsltest::folderFiles(store), before);
}

TEST_F(QslloadTest, ARawFileWithoutAnyCallsignCreatesNoStoreFile) {
  // The third file starts with Ctrl-Z, which ends the text, so the valid line behind it is not
  // read.
  for (const std::string& raw : {std::string(), crlf({"", "", "A HEADING"}), std::string("\x1A") + crlf({"K1A,1,2,3"})}) {
    RunResult run = load(raw);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, loadScreen({}, 0));
    EXPECT_TRUE(storeNames().empty());
  }
}

// ---- lines of one callsign ----

struct SameCallsignCase {
  const char* what;
  std::vector<std::string> raw;
  // Must equal the last field of one K1A line in raw, because the test finds the winning line, and
  // through it the date, by this ending.
  std::string winner;  // the info that must be stored
};

TEST_F(QslloadTest, OfTheLinesOfOneCallsignOnlyTheLatestReachesTheMerge) {
  // In the century cases 000101 means 2000 and 991231 means 1999, so comparing the digits as text
  // would choose the wrong line. On equal dates the line that comes first in the file wins, even
  // with another callsign in between.
  std::vector<SameCallsignCase> cases = {
      {"latest in the middle", {"K1A,950101,,ONE", "K1A,950601,,TWO", "K1A,950301,,THREE"}, "TWO"},
      {"equal dates: the first", {"K1A,950601,,ONE", "K1A,950601,,TWO"}, "ONE"},
      {"century window", {"K1A,991231,,NINETIES", "K1A,000101,,TWO THOUSAND"}, "TWO THOUSAND"},
      {"century window, other order", {"K1A,000101,,TWO THOUSAND", "K1A,991231,,NINETIES"}, "TWO THOUSAND"},
      {"apart in the file", {"K1A,950101,,ONE", "K2B,950101,,OTHER", "K1A,950601,,TWO"}, "TWO"},
      {"apart, equal dates", {"K1A,950601,,ONE", "K0Z,950101,,OTHER", "K1A,950601,,TWO"}, "ONE"},
      {"empty lines between", {"K1A,950101,,ONE", "", "no comma", "K1A,950601,,TWO"}, "TWO"},
  };
  for (const SameCallsignCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store for each case, so no record of an earlier one can compete. It lives for one
    // pass, and store must be set again before the next load.
    qsltest::ScratchDir fresh;
    store = fresh.path();
    RunResult run = load(crlf(c.raw));
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> others;
    // Collects the other callsigns by their first three characters, K2B or K0Z; the empty line and
    // "no comma" do not begin with "K".
    for (const std::string& line : c.raw)
      if (line.starts_with("K") && !line.starts_with("K1A") ) others.push_back(line.substr(0, 3));
    std::vector<std::string> written = others;
    written.push_back("K1A");
    std::sort(written.begin(), written.end());
    // The store was empty, so each record written is also a new one and both numbers agree.
    EXPECT_EQ(run.out, loadScreen(written, static_cast<int>(written.size())));
    // The result is used without a check for end(), so each case must contain a K1A line ending in
    // its winner.
    std::string winnerLine = *std::find_if(c.raw.begin(), c.raw.end(), [&](const std::string& line) {
      return line.starts_with("K1A") && line.ends_with("," + c.winner);
    });
    // "K1A," takes four characters, so the date is the six from position 4.
    EXPECT_EQ(ask("K1A"), found("K1A", winnerLine.substr(4, 6), "UNKNOWN", c.winner));
    expectSoundStore();
  }
}

TEST_F(QslloadTest, AShuffledFileGivesTheSameStoreAsTheSortedOne) {
  std::vector<std::string> lines;
  // A fixed seed, so that a failing run can be repeated.
  std::mt19937 random(11);
  // The prefixes overlap on purpose: "VE" with 312 and "VE3" with 12 both give VE312, and "V" with
  // 512 meets "V5" with 12. So callsigns repeat and neighbours land in different index files.
  const char* prefixes[] = {"K", "VE3", "V5", "VK", "VA2", "9A", "VY1", "W", "c", "V", "VE"};
  for (int i = 0; i < 3000; ++i) {
    std::string callsign = std::string(prefixes[random() % 11]) + std::to_string(random() % 700);
    // The dates span 30 values, 951010 to 951219, few enough for equal dates on one callsign.
    // Every fifth route gets a second line, which varies the text lengths.
    lines.push_back(callsign + ",95" + std::to_string(10 + random() % 3) + "1" + std::to_string(random() % 10) +
                    ",QQ1,VIA QQ" + std::to_string(i % 97) + (i % 5 == 0 ? "|BOX " + std::to_string(i) : ""));
  }
  std::vector<std::string> sorted = lines;
  // Must be stable: on equal dates the first line wins, so lines of one callsign have to keep
  // their order. With std::sort the two stores could differ rightly.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find(',')) < b.substr(0, b.find(','));
  });
  ASSERT_EQ(load(crlf(lines)).exitCode, 0);
  // Taken before store is pointed at the second folder.
  auto fromShuffled = qsltest::folderFiles(store);
  qsltest::ScratchDir other;
  store = other.path();
  ASSERT_EQ(load(crlf(sorted)).exitCode, 0);
  EXPECT_EQ(qsltest::folderFiles(store), fromShuffled);
  expectSoundStore();
}

// ---- callsigns the store cannot hold as they are ----

TEST_F(QslloadTest, ACallsignThatCannotNameAnIndexFileIsSkippedWithALine) {
  // The length is given because a string built from the plain literal would end at its leading
  // NUL. That callsign and the two with "/" cannot be part of a file name.
  RunResult run = load(crlf({"K1A,950101,,BUREAU", "/K1,950101,,DIRECT", std::string("\0AB", 3) + ",950101,,DIRECT",
                             "VE/3,950101,,DIRECT", "VE3A,950101,,BUREAU"}));
  EXPECT_EQ(run.exitCode, 0);
  std::string tail = ": its callsign cannot name an index file.";
  // Skipped lines appear in callsign order among the written ones: NUL sorts before "/", and "/"
  // before digits, so VE/3 comes before VE3A. They do not count as applied and leave the exit code
  // at 0.
  EXPECT_EQ(run.out, loadScreen({"Skipped " + std::string("\0AB", 3) + tail, "Skipped /K1" + tail, "K1A",
                                 "Skipped VE/3" + tail, "VE3A"},
                                2));
  EXPECT_EQ(storeNames(), (std::vector<std::string>{"data.K", "data.VE3", "data10.dat"}));
  expectSoundStore();
}

TEST_F(QslloadTest, ALowerCaseCallsignIsStoredAsWrittenAndCannotBeFound) {
  // "c" and "C" are two callsigns with two index files. Upper case sorts first, so C takes slot 0
  // and c slot 1.
  RunResult run = load(crlf({"c,950101,QQ1,VIA c|BUREAU", "C,950101,QQ1,DIRECT"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, loadScreen({"C", "c"}, 2));
  EXPECT_EQ(storeFile("data.c"), indexRecordBytes("c", "950101", "QQ1", 'A', 1));
  // orbeldx upper-cases what it is asked, so the question "c" is answered with the record of C.
  EXPECT_EQ(ask("c"), found("C", "950101", "QQ1", "DIRECT"));
  expectSoundStore();
}

// ---- failures ----

// A folder under a class file's name is no file of the store: a clear stop
// naming it, before anything is written (a refused open of the store's own
// file, "Directory full.", is the fault tests' case).
TEST_F(QslloadTest, AFolderUnderAClassFilesNameStopsNamingIt) {
  qsltest::makeDir(store + "/data10.dat");
  std::string oldIndex = indexRecordBytes("K1A", "950101", "QQ1", 'B', 0);
  qsltest::writeFile(store + "/data.K", oldIndex);
  RunResult run = load(crlf({"K2B,950101,,BUREAU"}));
  // The exit code is the number of the run-time error.
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err, "Runtime error 5 at opening " + store + "/data10.dat.\n");
  // The old index is unchanged, so the stop came before it was rewritten.
  EXPECT_EQ(storeFile("data.K"), oldIndex);
}

// An index that holds no whole record is an empty index: written anew, so
// that no merge is stuck on it for good.
TEST_F(QslloadTest, AnIndexFileWithoutAWholeRecordIsAnEmptyIndex) {
  // An empty file, and five bytes, which are less than one record.
  for (std::string bytes : {std::string(), std::string("short")}) {
    SCOPED_TRACE(bytes.size());
    qsltest::writeFile(store + "/data.K", bytes);
    RunResult run = load(crlf({"K2B,950101,,BUREAU"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(storeFile("data.K"), indexRecordBytes("K2B", "950101", "UNKNOWN", 'A', 0));
    EXPECT_EQ(ask("K2B"), found("K2B", "950101", "UNKNOWN", "BUREAU"));
    // Both files must go before the next pass: a slot left in data10.dat would give the next K2B
    // slot 1 instead of the expected 0.
    std::remove((store + "/data.K").c_str());
    std::remove((store + "/data10.dat").c_str());
  }
}

TEST_F(QslloadTest, ATrailingPartialIndexRecordIsDropped) {
  // The seven extra bytes have to go. If they stayed, the record appended behind them would start
  // off the record boundary.
  qsltest::writeFile(store + "/data.K", indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) + "partial");
  qsltest::writeFile(store + "/data10.dat", slotRecordBytes("b", 11));
  RunResult run = load(crlf({"K2B,950101,QQ2,DIRECT"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(storeFile("data.K"), indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) +
                                     indexRecordBytes("K2B", "950101", "QQ2", 'A', 1));
}

// ---- bad input ----

struct BadInputCase {
  const char* what;
  std::string raw;
  std::vector<std::pair<std::string, std::string>> answers;  // callsign asked, orbeldx output
};

TEST_F(QslloadTest, BadInputNeverBreaksTheStore) {
  // 200,000 random bytes from a fixed seed, to be placed between two good lines that must both
  // survive.
  std::string garbage;
  std::mt19937 random(5);
  for (int i = 0; i < 200000; ++i) {
    char c = static_cast<char>(random() % 256);
    // Ctrl-Z ends the text, so it is replaced; otherwise the W1AW line after the garbage would not
    // be read.
    garbage.push_back(c == '\x1A' ? ',' : c);
  }
  std::string good = crlf({"K1A,950101,QQ1,BUREAU"});
  std::string goodAnswer = found("K1A", "950101", "QQ1", "BUREAU");
  std::string longInfo(100000, 'X');
  // A line is cut at 255 characters: "K0LONG,950101,QQ1,VIA " takes 22, which leaves 233 of the
  // X's. A NUL ends a callsign, so K0 answers for the first line of the second case, but it is
  // kept within a route, as in "BUR\0EAU". A bare CR ends a line, and a last line without an end
  // still counts.
  std::vector<BadInputCase> cases = {
      {"a line of 100,000 bytes",
       crlf({"K0LONG,950101,QQ1,VIA " + longInfo}) + good,
       {{"K0LONG", found("K0LONG", "950101", "QQ1", "VIA " + longInfo.substr(0, 255 - 22))}, {"K1A", goodAnswer}}},
      {"NUL bytes and bytes above 127",
       crlf({std::string("K0\0X,950101,QQ1,DIRECT", 22), "K\xE9Z,950101,QQ1,\xFF\xFE", std::string("K1A,950101,QQ1,BUR\0EAU", 22),
             "\xC9\xCD,950101,,BUREAU"}),
       {{"K1A", found("K1A", "950101", "QQ1", std::string("BUR\0EAU", 7))},
        {"K0", found("K0", "950101", "QQ1", "DIRECT")}}},
      {"binary garbage", good + garbage + "\r\n" + crlf({"W1AW,950101,QQ1,DIRECT"}),
       {{"K1A", goodAnswer}, {"W1AW", found("W1AW", "950101", "QQ1", "DIRECT")}}},
      {"Ctrl-Z in the middle", good + "\x1A" + crlf({"K2B,950101,QQ1,DIRECT"}),
       {{"K1A", goodAnswer}, {"K2B", notFound("K2B")}}},
      {"bare CR line ends", "K1A,950101,QQ1,BUREAU\rK2B,950101,QQ1,DIRECT\r\rK3C,950101,QQ1,PIRATE",
       {{"K1A", goodAnswer}, {"K2B", found("K2B", "950101", "QQ1", "DIRECT")},
        {"K3C", found("K3C", "950101", "QQ1", "PIRATE")}}},
      {"empty lines and lines without a comma",
       crlf({"", "HEADING", "K1A,950101,QQ1,BUREAU", "", "-- no comma --", "K2B,950101,QQ1,DIRECT", ""}),
       {{"K1A", goodAnswer}, {"K2B", found("K2B", "950101", "QQ1", "DIRECT")}}},
      {"the callsign c", crlf({"c,950101,QQ1,c c VIA c", "K1A,950101,QQ1,BUREAU"}), {{"K1A", goodAnswer}}},
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store for each case, so an answer cannot come from an earlier file; K1A occurs in all
    // of them.
    qsltest::ScratchDir fresh;
    store = fresh.path();
    RunResult run = load(c.raw);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    expectSoundStore();
    // The callsign is printed on failure, since several questions share one trace.
    for (const auto& [callsign, answer] : c.answers) EXPECT_EQ(ask(callsign), answer) << callsign;
  }
}

TEST_F(QslloadTest, AMillionLinesOfOneCallsignGiveOneRecord) {
  std::string raw;
  raw.reserve(30'000'000);
  // One line in a million, neither first nor last, has the later date. It wins only if the date of
  // each line is compared while the file is read.
  for (int i = 0; i < 1'000'000; ++i)
    raw += i == 654'321 ? "K1M,951231,QQ9,VIA THE LATEST\r\n" : "K1M,950101,QQ1,VIA AN OLD ONE\r\n";
  RunResult run = load(raw);
  EXPECT_EQ(run.exitCode, 0);
  // The repeats are settled before the merge: one record is written and one counted.
  EXPECT_EQ(run.out, loadScreen({"K1M"}, 1));
  EXPECT_EQ(ask("K1M"), found("K1M", "951231", "QQ9", "VIA THE LATEST"));
}

}  // namespace
