// "Which stations does this manager handle": orbeldx --manager and qslgate
// --manager on a store written byte by byte, with the route forms the codec
// decodes, exact output bytes and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/run.h"
#include "tests/support/store_folder.h"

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

const std::string kOrbeldxBanner(qsltest::words::kOrbeldxBanner);
const std::string kQslgateBanner(qsltest::words::kQslgateBanner);

using Store = qsltest::StoreFolder;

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

// A store large enough that the scan is shared out over threads in pieces:
// tens of thousands of stations in three classes, their slots in shuffled
// order; the list is the same as for a small store, in callsign order. A slot
// past the end of its class file stops the scan, naming the first such class
// file in class order, wherever the pieces lie.
TEST(ManagerSearch, AStoreScannedInPiecesSideBySideListsWhatOneScanWould) {
  Store store;
  struct Form {
    const char* encoded;
    const char* firstLine;  // of the decoded route; empty: not W1XX's
  };
  const std::vector<Form> forms = {{"vW1XX", "VIA W1XX"}, {"qvW1XX|d", "QSL VIA W1XX"}, {"d|vW1XX", "DIRECT"},
                                   {"vW1XXX", ""},        {"b", ""},                    {"vK1ABC|d", ""}};
  const int classSlots[3] = {60000, 25000, 5000};  // classes A, B, C: 11, 21 and 31 bytes a slot
  std::mt19937 random(21);
  std::map<std::string, std::string> indexes;  // by file name, records in callsign order
  std::vector<std::string> classFiles[3];
  std::vector<std::string> expected;
  std::vector<std::string> callsigns;
  for (int k = 0; k < classSlots[0] + classSlots[1] + classSlots[2]; ++k)
    callsigns.push_back(std::string(1, "KNW"[k % 3]) + std::to_string(100000 + k));
  std::sort(callsigns.begin(), callsigns.end());
  std::vector<std::pair<int, int>> places;  // class and slot of each station, shuffled
  for (int c = 0; c < 3; ++c) {
    classFiles[c].resize(static_cast<std::size_t>(classSlots[c]));
    for (int slot = 0; slot < classSlots[c]; ++slot) places.push_back({c, slot});
  }
  std::shuffle(places.begin(), places.end(), random);
  for (std::size_t k = 0; k < callsigns.size(); ++k) {
    auto [c, slot] = places[k];
    const Form& form = forms[random() % forms.size()];
    classFiles[c][static_cast<std::size_t>(slot)] = slotRecordBytes(form.encoded, 11 + 10 * static_cast<std::size_t>(c));
    indexes["data." + callsigns[k].substr(0, 1)] +=
        indexRecordBytes(callsigns[k], "960101", "K0A", static_cast<char>('A' + c), slot);
    if (*form.firstLine != '\0') {
      std::string line = callsigns[k];
      line.resize(11, ' ');
      expected.push_back(line + "960101 " + form.firstLine);
    }
  }
  for (const auto& [name, bytes] : indexes) writeFile(store.dir + "/" + name, bytes);
  const char* classNames[3] = {"data10.dat", "data20.dat", "data30.dat"};
  for (int c = 0; c < 3; ++c) {
    std::string bytes;
    for (const std::string& slot : classFiles[c]) bytes += slot;
    writeFile(store.dir + "/" + classNames[c], bytes);
  }
  std::vector<std::string> lines = {"", kOrbeldxBanner, ""};
  lines.insert(lines.end(), expected.begin(), expected.end());
  lines.push_back(std::to_string(expected.size()) + " stations via W1XX.");
  RunResult run = runProgram("orbeldx", {"--manager", "W1XX"}, store.at());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == lf(lines)) << expected.size() << " stations expected; the output ends:\n"
                                    << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);

  // Cut near their ends, class files C and then A name slots past their ends.
  for (int c : {2, 0}) {
    std::string bytes;
    for (std::size_t slot = 0; slot + 100 < classFiles[c].size(); ++slot) bytes += classFiles[c][slot];
    writeFile(store.dir + "/" + classNames[c], bytes);
    RunResult cut = runProgram("orbeldx", {"--manager", "W1XX"}, store.at());
    EXPECT_EQ(cut.exitCode, 100);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, "Runtime error 100 at reading " + store.dir + "/" + classNames[c] + ".\n");
  }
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
