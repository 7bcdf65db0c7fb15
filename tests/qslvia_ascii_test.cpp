// qslvia writes only ASCII into QSL_VIA (an ADIF String), so that readers that
// count characters and readers that count bytes agree: 8-bit letters folded to
// their ASCII base (UTF-8 read as UTF-8, other bytes as Latin-1, or as code
// page 437 where qsl.conf says so), the joined route never cut, and --report
// naming the QSOs whose route was folded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

using qsltest::indexRecordBytes;
using qsltest::makeDir;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runProgram;
using qsltest::ScratchDir;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

struct Route {
  std::string stored;   // the slot's bytes
  std::string latin1;   // QSL_VIA with the store's 8-bit bytes read as Latin-1
  std::string cp437;    // ... as code page 437
};

const std::vector<Route>& routes() {
  static const std::vector<Route> all = {
      {"vDL1M\xDCLLER", "VIA DL1MULLER", "VIA DL1M?LLER"},                      // Latin-1 \xDC; 437: a block
      {"vDL1M\xC3\x9CLLER", "VIA DL1MULLER", "VIA DL1MULLER"},                 // UTF-8 U+00DC, in both
      {"STRA\xC3\x9F" "E|K\xC3\xB6ln", "STRASSE; Koln", "STRASSE; Koln"},      // UTF-8 sharp s, o umlaut
      {"M\x9A" "LLER", "M?LLER", "MULLER"},                                    // 437's \x9A is U-umlaut
      {"\xC3(", "A(", "+("},                                                  // no UTF-8 sequence: one byte each
      {"\xC0\x80", "A?", "+C"},                                                // overlong: not UTF-8
      {"a\xE2\x80\x93\xE2\x82\xAC", "BOX -EUR", "BOX -EUR"},                   // en dash, euro sign
      {"\xF0\x9F\x93\xBB", "?", "?"},                                          // a radio emoji
  };
  return all;
}

std::string callOf(std::size_t k) { return "K" + std::to_string(k + 1) + "ABC"; }

// One station per route, all in class B (20 bytes), calls K1ABC, K2ABC, ...
std::string storeAt(const ScratchDir& root) {
  std::string dir = root.file("store");
  makeDir(dir);
  std::string index, slots;
  for (std::size_t k = 0; k < routes().size(); ++k) {
    index += indexRecordBytes(callOf(k), "950601", "W1AW", 'B', static_cast<long long>(k));
    slots += slotRecordBytes(routes()[k].stored, 21);
  }
  writeFile(dir + "/data.K", index);
  writeFile(dir + "/data20.dat", slots);
  return dir;
}

std::string logOfEveryCall() {
  std::string log;
  for (std::size_t k = 0; k < routes().size(); ++k)
    log += "<CALL:" + std::to_string(callOf(k).size()) + ">" + callOf(k) + "<EOR>\n";
  return log;
}

std::string via(const std::string& route) { return "<QSL_VIA:" + std::to_string(route.size()) + ">" + route; }

RunResult qslvia(const std::string& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.environment["ORBELDX"] = dir;
  options.workingDirectory = dir + "/..";
  return runProgram("qslvia", args, options);
}

TEST(QslviaAscii, EightBitLettersAreFoldedAsTheStoreSaysItsTextsAreWritten) {
  for (const char* setting : {"", "# no setting\n", "store_charset = latin1\n", "# a store from DOS\n Store_Charset=CP437\n"}) {
    SCOPED_TRACE(setting);
    ScratchDir root;
    std::string dir = storeAt(root);
    if (*setting) writeFile(dir + "/qsl.conf", setting);
    bool dos = std::string(setting).find("CP437") != std::string::npos;
    writeFile(root.file("log.adi"), logOfEveryCall());
    std::string expected;
    for (std::size_t k = 0; k < routes().size(); ++k)
      expected += "<CALL:" + std::to_string(callOf(k).size()) + ">" + callOf(k) +
                  via(dos ? routes()[k].cp437 : routes()[k].latin1) + "<EOR>\n";
    RunResult run = qslvia(dir, {"log.adi"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, expected);
    for (unsigned char c : run.out) ASSERT_LT(c, 128) << "QSL_VIA holds ASCII only";
  }
}

TEST(QslviaAscii, TheReportNamesTheFoldedRoutes) {
  ScratchDir root;
  std::string dir = storeAt(root);
  writeFile(root.file("log.adi"), "<CALL:5>K1ABC<EOR><CALL:5>Q1XYZ<EOR>");
  writeFile(dir + "/data.Q", indexRecordBytes("Q1XYZ", "950601", "W1AW", 'B', 8));
  writeFile(dir + "/data20.dat", qsltest::readFile(dir + "/data20.dat") + slotRecordBytes("b", 21));
  RunResult run = qslvia(dir, {"--report", "log.adi"});
  EXPECT_EQ(run.out, "K1ABC: VIA DL1MULLER (folded to ASCII)\nQ1XYZ: BUREAU\n"
                     "2 QSOs: 2 found, 0 not found, 2 filled, 0 kept.\n");
  writeFile(root.file("one.adi"), "<CALL:5>Q1XYZ<EOR>");
  EXPECT_EQ(qslvia(dir, {"--report", "one.adi"}).out, "Q1XYZ: BUREAU\n1 QSO: 1 found, 0 not found, 1 filled, 0 kept.\n");
}

TEST(QslviaAscii, AnUnknownCharsetIsNamedAndLatin1Taken) {
  ScratchDir root;
  std::string dir = storeAt(root);
  writeFile(dir + "/qsl.conf", "store_charset = cp-437\n");
  writeFile(root.file("log.adi"), "<CALL:5>K1ABC<EOR>");
  RunResult run = qslvia(dir, {"log.adi"});
  EXPECT_EQ(run.out, "<CALL:5>K1ABC" + via("VIA DL1MULLER") + "<EOR>");
  EXPECT_EQ(run.err, "qsl.conf: store_charset = cp-437 is neither latin1 nor cp437; latin1 is taken.\n");
  EXPECT_EQ(run.exitCode, 0);
}

// A route whose plain words pass 255 bytes goes into QSL_VIA whole.
TEST(QslviaAscii, ALongRouteIsNeverCut) {
  ScratchDir root;
  std::string dir = root.file("store");
  makeDir(dir);
  std::string stored, whole;
  for (int i = 0; i < 60; ++i) {
    stored += i == 59 ? "b" : "b|";
    whole += i == 59 ? "BUREAU" : "BUREAU; ";
  }
  writeFile(dir + "/data.K", indexRecordBytes("K3LONG", "960101", "K3", 'L', 0));
  writeFile(dir + "/data120.dat", slotRecordBytes(stored, 121));
  writeFile(root.file("log.adi"), "<CALL:6>K3LONG<EOR>");
  RunResult run = qslvia(dir, {"log.adi"});
  EXPECT_EQ(whole.size(), 478u);
  EXPECT_EQ(run.out, "<CALL:6>K3LONG<QSL_VIA:478>" + whole + "<EOR>");
}

}  // namespace
