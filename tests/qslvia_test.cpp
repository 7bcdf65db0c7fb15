// qslvia run as a user runs it: ADIF logs written byte by byte in the shapes
// loggers produce, a store written byte by byte, exact standard output and
// standard error, the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

// Routes as the store holds them (encoded) and as qslvia writes them.
const std::string kK1abcRoute = "QSL VIA W1XX; DIRECT";             // qvW1XX|d
// The stored text is the single letter b, which qslvia writes out as the word BUREAU, so the field
// it fills is longer than the slot's text.
const std::string kDl1xyRoute = "BUREAU";                           // b
// Routes with 8-bit letters go into the log folded to ASCII (QSL_VIA is an ADIF
// String): a Latin-1 byte \xC9, and the UTF-8 letters \xC5\x81 and \xC3\x93.
const std::string kF5abcRoute = "VIA F6XYZ; RUE DE L'EGLISE";  // stored: L'\xC9GLISE
const std::string kSp5Route = "VIA SP5LOD";                    // stored: SP5\xC5\x81\xC3\x93D

// The store that the tests below share. The last two arguments of each index record are the class
// letter and the slot number: A, B and C point into data10.dat, data20.dat and data30.dat, whose
// slots are built 11, 21 and 31 bytes long. Index records lie in the file named after the first
// letter of their call. Changing a class, a slot number or the order of the slots moves a call to
// another route.
struct Store : qsltest::StoreFolder {
  // The StoreFolder base is constructed before this body runs, so dir is already set when the
  // files are written.
  Store() {
    writeFile(dir + "/data.D", indexRecordBytes("DL1XY", "261201", "DL0XX", 'A', 0));
    writeFile(dir + "/data.F", indexRecordBytes("F5ABC", "261111", "F6XYZ", 'C', 0));
    // Slots 0 to 3 of data20.dat belong to these calls in order. K4EMPTY points at slot 1 of
    // data10.dat, which holds an empty text: the call is found but has nothing to fill in. K5GONE
    // is of class D, whose file is not written; its record in a log passes unchanged, with exit
    // code 0.
    writeFile(dir + "/data.K", indexRecordBytes("K1ABC", "261230", "W1AW", 'B', 0) +
                                   indexRecordBytes("K2XX", "261001", "W2YY", 'B', 1) +
                                   indexRecordBytes("K3AA", "261002", "K3BB", 'B', 2) +
                                   indexRecordBytes("K3AA/P", "261003", "K3PP", 'B', 3) +
                                   indexRecordBytes("K4EMPTY", "261004", "K4", 'A', 1) +
                                   indexRecordBytes("K5GONE", "261005", "K5", 'D', 0));  // no data40.dat
    // Slot numbers run through a class file whatever index file points there: SP5ABC takes slot 4
    // of data20.dat, right after the four slots used from data.K.
    writeFile(dir + "/data.S", indexRecordBytes("SP5ABC", "261006", "SP5", 'B', 4));
    writeFile(dir + "/data10.dat", slotRecordBytes("b", 11) + slotRecordBytes("", 11));
    // The slots must stand in the order of the slot numbers given above, counted from 0. In the
    // SP5 text the literal is split before the D, because a hex escape takes every hex digit that
    // follows and \x93D would be read as one number.
    writeFile(dir + "/data20.dat", slotRecordBytes("qvW1XX|d", 21) + slotRecordBytes("vW2YY", 21) +
                                       slotRecordBytes("vK3BB", 21) + slotRecordBytes("vK3PP", 21) +
                                       slotRecordBytes("vSP5\xC5\x81\xC3\x93" "D", 21));
    // This text takes 22 bytes, too long for the 20 of class B, hence class C. Its \xC9 needs no
    // split literal, since G is not a hex digit.
    writeFile(dir + "/data30.dat", slotRecordBytes("vF6XYZ|RUE DE L'\xC9GLISE", 31));
  }
};

// Builds the field as qslvia is expected to add it: BUREAU gives <QSL_VIA:6>BUREAU. The length
// counts bytes, which equals characters because the routes passed in are ASCII.
std::string via(const std::string& route) { return "<QSL_VIA:" + std::to_string(route.size()) + ">" + route; }

// One log and the output wanted for it. Where nothing is to be filled in, filled repeats log
// unchanged. Most cases leave out extraArgs, which then stays empty by its default.
struct RoundTrip {
  const char* shape;
  std::string log;
  std::string filled;  // the same bytes with the one filled field
  std::vector<std::string> extraArgs = {};
};

// Every byte of the log passes through; only the filled field is new.
TEST(QslviaLog, PassesEveryByteThroughExceptTheFilledField) {
  const std::vector<RoundTrip> cases = {
      {"header, LF, blanks between fields, portable call",
       "Exported log\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>MYLOG1\n<EOH>\n"
       "<CALL:7>K1ABC/P <QSO_DATE:8>20261230 <TIME_ON:4>1305 <BAND:3>20m <MODE:3>SSB <EOR>\n"
       "<call:5>DL1XY<qso_date:8:d>20261230<time_on:6>131000<band:3>40m<mode:2>CW<eor>\n",
       "Exported log\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>MYLOG1\n<EOH>\n"
       "<CALL:7>K1ABC/P <QSO_DATE:8>20261230 <TIME_ON:4>1305 <BAND:3>20m <MODE:3>SSB " +
           via(kK1abcRoute + " (home call K1ABC)") + "<EOR>\n"
           "<call:5>DL1XY<qso_date:8:d>20261230<time_on:6>131000<band:3>40m<mode:2>CW" + via(kDl1xyRoute) +
           "<eor>\n"},
      {"no header, CR LF, type letters, application fields, a field per line",
       "<CALL:5:S>K1ABC\r\n<APP_N1MM_EXCHANGE1:3>ABC\r\n<COMMENT:14:M>line 1\r\n<EOR>!\r\n<EOR>\r\n\r\n"
       "<Call:5>N0PE1<App_X_Y:0><EoR>\r\n",
       "<CALL:5:S>K1ABC\r\n<APP_N1MM_EXCHANGE1:3>ABC\r\n<COMMENT:14:M>line 1\r\n<EOR>!\r\n" + via(kK1abcRoute) +
           "<EOR>\r\n\r\n<Call:5>N0PE1<App_X_Y:0><EoR>\r\n"},
      {"routes with 8-bit and UTF-8 bytes folded to ASCII; an empty QSL_VIA keeps its name and type",
       "ADIF export\r\n<USERDEF1:8:N>EPC<EOH>\r\n<CALL:5>F5ABC<EOR>\r\n<CALL:6>sp5abc<Qsl_Via:0:S><EOR>\r\n",
       "ADIF export\r\n<USERDEF1:8:N>EPC<EOH>\r\n<CALL:5>F5ABC" + via(kF5abcRoute) + "<EOR>\r\n<CALL:6>sp5abc<Qsl_Via:" +
           std::to_string(kSp5Route.size()) + ":S>" + kSp5Route + "<EOR>\r\n"},
      {"a QSL_VIA of the log is kept; unknown calls, a record without CALL, a found empty route pass as they are",
       "<CALL:5>K1ABC <QSL_VIA:4>ME22 <EOR>\n<CALL:5>ZZ9ZZ<EOR>\n<BAND:3>20m<EOR>\n<CALL:7>K4EMPTY<EOR>\n"
       "<CALL:6>K5GONE<EOR>\n",
       "<CALL:5>K1ABC <QSL_VIA:4>ME22 <EOR>\n<CALL:5>ZZ9ZZ<EOR>\n<BAND:3>20m<EOR>\n<CALL:7>K4EMPTY<EOR>\n"
       "<CALL:6>K5GONE<EOR>\n"},
      {"--replace fills over it, keeping the name's case",
       "<CALL:5>K1ABC <qsl_via:4>ME22 <EOR>\n", "<CALL:5>K1ABC <qsl_via:20>" + kK1abcRoute + " <EOR>\n",
       {"--replace"}},
      {"a header that opens with a field; a byte-order mark; a Ctrl-Z and what follows it",
       "<ADIF_VER:5>3.1.4<EOH>\n<CALL:5>DL1XY<EOR>\n\x1A<junk", "<ADIF_VER:5>3.1.4<EOH>\n<CALL:5>DL1XY" +
                                                                     via(kDl1xyRoute) + "<EOR>\n\x1A<junk"},
      {"a byte-order mark before the first record, no header",
       "\xEF\xBB\xBF<CALL:5>DL1XY<EOR>\n", "\xEF\xBB\xBF<CALL:5>DL1XY" + via(kDl1xyRoute) + "<EOR>\n"},
      {"a header and no record; an empty log", "Nothing logged yet\n<EOH>\n", "Nothing logged yet\n<EOH>\n"},
      {"an empty log", "", ""},
  };
  // One store serves all the cases, while log.adi is written anew for each.
  Store store;
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.shape);
    writeFile(store.root.file("log.adi"), c.log);
    std::vector<std::string> args = c.extraArgs;
    args.push_back("log.adi");
    RunResult file = runProgram("qslvia", args, store.at());
    EXPECT_EQ(file.exitCode, 0);
    EXPECT_EQ(file.err, "");
    EXPECT_EQ(file.out, c.filled);
    // The log name is the last argument, so replacing it with "-" keeps the options in front. The
    // same bytes then arrive on standard input and must give the same output as the file did.
    args.back() = "-";
    RunResult piped = runProgram("qslvia", args, store.at(c.log));
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, c.filled);
  }
}

// With --report the output is the list of QSOs and the count line in place of the log. Calls are
// printed as logged, so k1abc stays in lower case, and a record without CALL still gets its line.
TEST(QslviaLog, ReportsEveryQsoAndTheCount) {
  Store store;
  writeFile(store.root.file("log.adi"),
            "<CALL:5>K1ABC<QSL_VIA:4>ME22<EOR><CALL:5>k1abc<EOR><CALL:8>DL/DL1XY<EOR><CALL:5>ZZ9ZZ<EOR>"
            "<BAND:3>20m<EOR><CALL:7>K4EMPTY<EOR>");
  RunResult run = runProgram("qslvia", {"--report", "log.adi"}, store.at());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // The count line follows from the six records: K1ABC, k1abc, DL/DL1XY and K4EMPTY are found,
  // ZZ9ZZ and the record without CALL are not. Only k1abc and DL/DL1XY are filled; the first K1ABC
  // is kept because its QSL_VIA already holds ME22. K4EMPTY has no text to write, so it is found
  // yet neither filled nor kept.
  EXPECT_EQ(run.out,
            "K1ABC: " + kK1abcRoute + "\n"
            "k1abc: " + kK1abcRoute + "\n"
            "DL/DL1XY: BUREAU (home call DL1XY)\n"
            "ZZ9ZZ: not found\n"
            "(no CALL): not found\n"
            "K4EMPTY: (no route text stored)\n"
            "6 QSOs: 4 found, 2 not found, 2 filled, 1 kept.\n");
}

// A call not stored as it stands takes the route of its home call: the longest
// part between "/" that has a callsign's shape.
TEST(QslviaLog, PortableAndForeignPrefixCallsTakeTheirHomeCallsRoute) {
  struct Case {
    const char* logged;
    std::string line;
  };
  // The call is first sought as logged, and only then by its home call. K3AA/P has a record of its
  // own and gives VIA K3PP with no remark; K3AA/M has none, so K3AA answers with VIA K3BB and the
  // remark. In KH6/K2XX/QRP the part chosen is K2XX, which is neither the first nor the last.
  const std::vector<Case> cases = {
      {"K2XX/P", "VIA W2YY (home call K2XX)"},
      {"K2XX/MM", "VIA W2YY (home call K2XX)"},
      {"DL/K2XX", "VIA W2YY (home call K2XX)"},
      {"KH6/K2XX/QRP", "VIA W2YY (home call K2XX)"},
      {"K2XX/4", "VIA W2YY (home call K2XX)"},
      {"k2xx/am", "VIA W2YY (home call K2XX)"},
      {"VP2E/DL1XY", "BUREAU (home call DL1XY)"},       // both callsign-shaped: the longer wins
      {"VP2E/DL1XY/P", "BUREAU (home call DL1XY)"},     // 12 characters: never cut to a stored call
      {"K3AA/P", "VIA K3PP"},                           // stored as it stands: its own route
      {"K3AA/M", "VIA K3BB (home call K3AA)"},
      {"DL/P", "not found"},                            // no part is a callsign
      {"K9NONE/P", "not found"},                        // the home call is not stored either
      {"K2XX", "VIA W2YY"},
  };
  Store store;
  std::string log, expected;
  for (const Case& c : cases) {
    log += "<CALL:" + std::to_string(std::string(c.logged).size()) + ">" + c.logged + "<EOR>\n";
    expected += std::string(c.logged) + ": " + c.line + "\n";
  }
  RunResult run = runProgram("qslvia", {"--report", "-"}, store.at(log));
  EXPECT_EQ(run.exitCode, 0);
  // The count line comes after the expected lines, so only the front of the output is compared.
  ASSERT_GE(run.out.size(), expected.size());
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
}

// A log that is not sound ADIF: one line naming the byte, exit code 2, and
// nothing on standard output, however much of the log was sound.
TEST(QslviaLog, ABadLogGetsOneLineWithTheByteOffsetAndNoOutput) {
  struct Case {
    std::string log;
    std::string error;  // after "qslvia: log.adi: "
  };
  // The sound record fills bytes 0 to 18, so what follows starts at byte 19, counted from 0. A
  // fault after <CALL:5>DL1XY, which takes 13 bytes, is therefore at byte 32.
  const std::string good = "<CALL:5>K1ABC<EOR>\n";  // 19 bytes
  // The byte named is where the offending tag or the unfinished record begins, or the binary byte
  // itself: 19 + 8 for the tag + 2 for "K1" gives 29. The length written in nines does not fit 64
  // bits and must get the same message as one that is merely too long. Logs holding a zero byte
  // are built with an explicit size, since a plain literal would end at that byte.
  const std::vector<Case> cases = {
      {good + "<CALL:20>DL1XY<EOR>\n", "byte 19: field CALL: its length runs past the end of the log"},
      {good + "<CALL:99999999999999999999999>DL1XY<EOR>", "byte 19: field CALL: its length runs past the end of the log"},
      {good + "<CALL:5>DL1XY\n", "byte 19: a record that no <EOR> ends"},
      {good + "<CALL:5>DL1XY<EOH>\n", "byte 32: <EOH> after the first record"},
      {good + "<CALL:5>DL1XY<BAND 20m><EOR>\n", "byte 32: a \"<\" that begins no ADIF tag"},
      {good + "<CALL:>DL1XY<EOR>\n", "byte 19: a \"<\" that begins no ADIF tag"},
      {good + "<CALL:5:>DL1XY<EOR>\n", "byte 19: a \"<\" that begins no ADIF tag"},
      {good + "<CALL:5>DL1XY<EOR", "byte 32: a \"<\" that begins no ADIF tag"},
      {good + std::string("<CALL:5>K1\0BC<EOR>\n", 19), "byte 29: binary data (a byte 0x00), not an ADIF log"},
      {std::string("\x1F\x8B\x08\x00\x00\x00", 6), "byte 0: binary data (a byte 0x1F), not an ADIF log"},
      {"\x89PNG\r\n\x1A\n", "byte 0: no ADIF tag in the whole file"},
      {"Just a letter to a friend.\n", "byte 0: no ADIF tag in the whole file"},
      {"Log\n<ADIF_VER:5>3.1.4\n", "byte 4: fields that no <EOH> or <EOR> ends"},
  };
  Store store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    writeFile(store.root.file("log.adi"), c.log);
    RunResult run = runProgram("qslvia", {"log.adi"}, store.at());
    EXPECT_EQ(run.exitCode, 2);
    // The sound first record must not appear either, so the whole log has to be checked before any
    // output is written.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qslvia: log.adi: " + c.error + "\n");
  }
  // From standard input the message names "standard input" in place of the file, and --report
  // holds back its lines just as the filled log is held back.
  RunResult piped = runProgram("qslvia", {"--report", "-"}, store.at(good + "<CALL:5>DL1XY\n"));
  EXPECT_EQ(piped.exitCode, 2);
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err, "qslvia: standard input: byte 19: a record that no <EOR> ends\n");
}

// A contest log of thousands of QSOs is looked up in one batch, shared out
// over threads: each record must come out as it does in a log of its own.
TEST(QslviaLog, AContestLogFillsEachQsoAsALogOfItsOwnDoes) {
  // The kinds mix filled, kept, empty and unknown records, with calls repeated in different case
  // and in portable form. Each ends in its own <EOR> and line break, so they can be joined in any
  // order.
  const std::vector<std::string> kinds = {
      "<CALL:5>K1ABC<EOR>\r\n",  "<call:5>k1abc <BAND:3>20m<EOR>\r\n", "<CALL:5>DL1XY<EOR>\r\n",
      "<CALL:5>F5ABC<EOR>\r\n",  "<CALL:6>sp5abc<QSL_VIA:0><EOR>\r\n",  "<CALL:6>K2XX/P<EOR>\r\n",
      "<CALL:7>DL/K2XX<EOR>\r\n", "<CALL:6>K3AA/P<EOR>\r\n",            "<CALL:6>K3AA/M<EOR>\r\n",
      "<CALL:7>K4EMPTY<EOR>\r\n", "<CALL:6>K5GONE<EOR>\r\n",            "<CALL:5>ZZ9ZZ<EOR>\r\n",
      "<CALL:12>VP2E/DL1XY/P<EOR>\r\n", "<CALL:5>K1ABC<QSL_VIA:4>ME22<EOR>\r\n", "<BAND:3>40m<EOR>\r\n",
      "<CALL:4>K2XX<EOR>\r\n"};
  Store store;
  std::vector<std::string> filled, reported;
  for (const std::string& record : kinds) {
    RunResult alone = runProgram("qslvia", {"-"}, store.at(record));
    // These single runs become the expected values below, so a failed one ends the test here.
    ASSERT_EQ(alone.exitCode, 0) << record << alone.err;
    filled.push_back(alone.out);
    RunResult report = runProgram("qslvia", {"--report", "-"}, store.at(record));
    // Keeps the QSO's own line and drops the count line after it. Without any line break, npos + 1
    // wraps to 0 and the kept text is empty.
    reported.push_back(report.out.substr(0, report.out.find('\n') + 1));
  }
  // The seed is fixed and the standard defines the numbers of mt19937, so every run builds the
  // same log. The remainder is used directly because the library's distributions may differ
  // between implementations.
  std::mt19937 random(7);
  std::string log, expectedLog, expectedReport;
  for (int i = 0; i < 6000; ++i) {
    std::size_t kind = random() % kinds.size();
    log += kinds[kind];
    expectedLog += filled[kind];
    expectedReport += reported[kind];
  }
  writeFile(store.root.file("contest.adi"), log);
  RunResult run = runProgram("qslvia", {"contest.adi"}, store.at());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // Comparing inside EXPECT_TRUE keeps a failure to one short message; EXPECT_EQ would print both
  // logs of 6000 records.
  EXPECT_TRUE(run.out == expectedLog) << "the filled log differs from the records filled alone";
  RunResult report = runProgram("qslvia", {"--report", "contest.adi"}, store.at());
  EXPECT_EQ(report.exitCode, 0);
  EXPECT_TRUE(report.out.rfind(expectedReport, 0) == 0) << "the report's lines differ from the records' alone";
  // One line for each of the 6000 QSOs, plus the count line.
  EXPECT_EQ(std::count(report.out.begin(), report.out.end(), '\n'), 6001);
}

// Slots past the end of their class files stop the run before anything is
// written, naming the class file of the first such call in callsign order, as
// a lookup of the calls one by one in that order would.
TEST(QslviaLog, ASlotPastTheEndStopsWithError100AndWritesNothing) {
  Store store;
  // Both calls point past their class files: slot 9 where the slots are 0 to 4, and slot 5 where
  // there is only slot 0. Unlike the missing class file of K5GONE, this is an error.
  writeFile(store.dir + "/data.W", indexRecordBytes("W6FAR", "261007", "W6", 'B', 9));   // data20.dat holds 5
  writeFile(store.dir + "/data.A", indexRecordBytes("A1FAR", "261008", "A1", 'C', 5));   // data30.dat holds 1
  std::string log;
  for (int i = 0; i < 3000; ++i) log += i % 3 == 0 ? "<CALL:5>K1ABC<EOR>\n" : "<CALL:5>DL1XY<EOR>\n";
  // W6FAR stands first in the log but A1FAR comes first in callsign order, so the message must
  // name data30.dat, the file of A1FAR, and not data20.dat. The 3000 sound records before them
  // must leave no output.
  log += "<CALL:5>W6FAR<EOR>\n<CALL:5>A1FAR<EOR>\n<CALL:5>F5ABC<EOR>\n";
  writeFile(store.root.file("log.adi"), log);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"log.adi"}, {"--report", "log.adi"}}) {
    RunResult run = runProgram("qslvia", args, store.at());
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Runtime error 100 at reading " + store.dir + "/data30.dat.\n");
  }
}

TEST(QslviaCommandLine, OneLogAUsageErrorForMoreAMissingLogIsARunTimeError) {
  Store store;
  writeFile(store.root.file("log.adi"), "<CALL:5>K1ABC<EOR>");
  const std::string usage = "Usage:  qslvia [--replace] [--report] LOG.adi\n";
  // Without a log, even when an option is given, the usage text goes to standard output and the
  // exit code is 0.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--report"}}) {
    RunResult run = runProgram("qslvia", args, store.at());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  // Two logs or an unknown option give exit code 2 with the usage text on standard error. It is
  // searched for anywhere in the text, so other words may come before it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"log.adi", "log.adi"}, {"--bogus", "log.adi"}}) {
    RunResult run = runProgram("qslvia", args, store.at());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(usage), std::string::npos) << run.err;
  }
  RunResult help = runProgram("qslvia", {"--help"}, store.at());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--replace"), std::string::npos) << help.out;
  // A log that cannot be opened also exits with 2, but with a run-time error line that names the
  // file and without the usage text.
  RunResult missing = runProgram("qslvia", {"nosuch.adi"}, store.at());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Runtime error 2 at opening nosuch.adi.\n");
}

}  // namespace
