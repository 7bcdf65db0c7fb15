// "Which stations does this manager handle": orbeldx --manager and qslgate
// --manager on a store written byte by byte, with the route forms the codec
// decodes, exact output bytes and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/messages.h"
#include "tests/support/run.h"

namespace {

using qsltest::crlf;
using qsltest::indexRecordBytes;
using qsltest::lf;
using qsltest::makeDir;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runProgram;
using qsltest::ScratchDir;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

const std::string kOrbeldxBanner(qsl::messages::kOrbeldxCallsignBanner);
const std::string kQslgateBanner(qsl::messages::kQslgateCallsignBanner);

struct Store {
  ScratchDir root;
  std::string dir;
  Store() : dir(root.file("store")) { makeDir(dir); }
  RunOptions at() const {
    RunOptions options;
    options.environment["ORBELDX"] = dir;
    options.workingDirectory = root.path();
    return options;
  }
};

// Each stored route form that names W1XX, and near misses that do not.
void writeRouteForms(const Store& store) {
  std::vector<std::string> texts;
  auto slot = [&](const std::string& text) {
    texts.push_back(text);
    return static_cast<long long>(texts.size() - 1);
  };
  writeFile(store.dir + "/data.D", indexRecordBytes("DL1XY", "950601", "DL0A", 'B', slot("vW1XX")));
  writeFile(store.dir + "/data.K",
            indexRecordBytes("K1ABC", "950602", "K0A", 'B', slot("qvW1XX|d")) +         // QSL VIA W1XX
            indexRecordBytes("K2AA", "950603", "K0A", 'B', slot("d|vW1XX")) +           // on the second line
            indexRecordBytes("K3AA", "950604", "K0A", 'B', slot("v W1XX")) +            // VIA, two blanks
            indexRecordBytes("K4AA", "950605", "K0A", 'B', slot("DIRECT OR vW1XX")) +   // inside a line
            indexRecordBytes("K5AA", "950606", "K0A", 'B', slot("vW1XXX")) +            // another call
            indexRecordBytes("K6AA", "950607", "K0A", 'B', slot("vW1XX/P")) +           // another call
            indexRecordBytes("K7AA", "950608", "K0A", 'B', slot("NOvW1XX")) +           // NOVIA is no word
            indexRecordBytes("K8AA", "950609", "K0A", 'B', slot("qTO W1XX")) +          // no VIA
            indexRecordBytes("K9AA", "950610", "K0A", 'D', 0));                        // no data40.dat
  writeFile(store.dir + "/data.W", indexRecordBytes("W1X", "950611", "W0A", 'B', slot("vcX")) +  // own call inside
                                       indexRecordBytes("W1XX", "950612", "W0A", 'B', slot("c")));
  writeFile(store.dir + "/data.VE3", indexRecordBytes("VE3ABC", "950613", "VE3A", 'C', 0));
  slot("vW1XX");  // a stale slot no record names
  std::string classB;
  for (const std::string& text : texts) classB += slotRecordBytes(text, 21);
  writeFile(store.dir + "/data20.dat", classB);
  writeFile(store.dir + "/data30.dat", slotRecordBytes("vW1XX|a12|TORONTO", 31));
  // Update files in the same folder are not index files, whatever they hold.
  writeFile(store.dir + "/data.in", "K0ZZ,950614,K0A,vW1XX\r\n");
  writeFile(store.dir + "/data.new", "K0ZZ,950614,K0A,vW1XX\r\n");
}

const std::vector<std::string> kW1xxStations = {
    "DL1XY      950601 VIA W1XX",
    "K1ABC      950602 QSL VIA W1XX",
    "K2AA       950603 DIRECT",
    "K3AA       950604 VIA  W1XX",
    "K4AA       950605 DIRECT OR VIA W1XX",
    "VE3ABC     950613 VIA W1XX",
    "W1X        950611 VIA W1XX",
};

TEST(ManagerSearch, ListsEveryStationWhoseRouteNamesTheManagerInAnyStoredForm) {
  Store store;
  writeRouteForms(store);
  std::vector<std::string> lines = {"", kOrbeldxBanner, ""};
  lines.insert(lines.end(), kW1xxStations.begin(), kW1xxStations.end());
  lines.push_back("7 stations via W1XX.");
  for (const char* asked : {"W1XX", "w1xx"}) {
    RunResult run = runProgram("orbeldx", {"--manager", asked}, store.at());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, lf(lines)) << asked;
  }
  RunResult one = runProgram("orbeldx", {"--manager", "K1ABC"}, store.at());
  EXPECT_EQ(one.out, lf({"", kOrbeldxBanner, "", "0 stations via K1ABC."}));
  RunResult gate = runProgram("qslgate", {"K9USR", "5", "0", "1", "--manager", "w1xx"}, store.at());
  EXPECT_EQ(gate.exitCode, 0);
  lines[1] = kQslgateBanner;
  EXPECT_EQ(gate.out, crlf(lines));
}

TEST(ManagerSearch, CallsignsAfterTheManagerAreAnsweredToo) {
  Store store;
  writeFile(store.dir + "/data.D", indexRecordBytes("DL1XY", "950601", "DL0A", 'A', 0));
  writeFile(store.dir + "/data10.dat", slotRecordBytes("vW1XX", 11));
  RunResult run = runProgram("orbeldx", {"--manager", "W1XX", "dl1xy"}, store.at());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, lf({"", kOrbeldxBanner, "", "DL1XY      950601 VIA W1XX", "1 station via W1XX."}) +
                         qsltest::lf({"", kOrbeldxBanner, "", "", "Info on DL1XY updated on 950601 by DL0A", "",
                                      "VIA W1XX", ""}));
}

// The whole BBS waits while qslgate answers, and the answer goes out over the
// air: at most 50 stations, then the count.
TEST(ManagerSearch, QslgateShowsAtMostFiftyStationsThenTheCount) {
  Store store;
  std::string index, slots;
  std::vector<std::string> lines = {"", kQslgateBanner, ""};
  for (int k = 0; k < 51; ++k) {
    char call[8];
    std::snprintf(call, sizeof call, "Q%02dA", k);
    index += indexRecordBytes(call, "960101", "Q0A", 'A', k);
    slots += slotRecordBytes("vW1XX", 11);
    if (k < 50) lines.push_back(std::string(call) + "       960101 VIA W1XX");
  }
  writeFile(store.dir + "/data.Q", index);
  writeFile(store.dir + "/data10.dat", slots);
  lines.push_back("51 stations via W1XX. The first 50 are shown.");
  RunResult gate = runProgram("qslgate", {"K9USR", "5", "0", "1", "--manager", "W1XX"}, store.at());
  EXPECT_EQ(gate.exitCode, 0);
  EXPECT_EQ(gate.err, "");
  EXPECT_EQ(gate.out, crlf(lines));
  RunResult all = runProgram("orbeldx", {"--manager", "W1XX"}, store.at());
  EXPECT_NE(all.out.find("Q50A       960101 VIA W1XX\n51 stations via W1XX.\n"), std::string::npos) << all.out;

  // Without its CALL the option is a usage error, answered to the user.
  RunResult bare = runProgram("qslgate", {"K9USR", "5", "0", "1", "--manager"}, store.at());
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_EQ(bare.err, "");
  EXPECT_NE(bare.out.find("The option --manager needs a value.\r\n"), std::string::npos) << bare.out;
}

TEST(ManagerSearch, ASlotPastTheEndOfItsClassFileStopsAsItsLookupDoes) {
  Store store;
  writeFile(store.dir + "/data.K", indexRecordBytes("K1ABC", "950601", "K0A", 'B', 0) +
                                       indexRecordBytes("K2ABC", "950601", "K0A", 'B', 7));
  writeFile(store.dir + "/data20.dat", slotRecordBytes("vW1XX", 21));
  RunResult run = runProgram("orbeldx", {"--manager", "W1XX"}, store.at());
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Runtime error 100 at reading " + store.dir + "/data20.dat.\n");
}

}  // namespace
