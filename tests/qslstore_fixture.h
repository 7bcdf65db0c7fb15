// The fixture of the qslstore tests: a store folder in a fresh scratch folder,
// qslstore and orbeldx run on it as a sysop runs them, generated stores built by
// the real qslload, and two byte-written stores (a sound one, a DOS one).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace qsltest {

using Files = std::map<std::string, std::string>;

// A slot's empty text as the store marks it: length 0, then Ctrl-Z and "EMPTY QSL".
inline const std::string kEmptyMark = std::string(1, '\0') + "\x1A" "EMPTY QSL";

class QslstoreTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");

  void SetUp() override { qsltest::makeDir(store); }

  qsltest::RunOptions options(const std::string& dataDir) const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch.path();
    o.environment["LC_ALL"] = "C";
    o.environment["ORBELDX"] = dataDir;
    return o;
  }
  RunResult qslstore(const std::vector<std::string>& args) { return qslstoreIn(store, args); }
  RunResult qslstoreIn(const std::string& dataDir, const std::vector<std::string>& args) {
    return qsltest::runProgram("qslstore", args, options(dataDir));
  }
  void writeStore(const Files& files) {
    for (const auto& [name, bytes] : files) qsltest::writeFile(store + "/" + name, bytes);
  }
  // orbeldx's answers for these callsigns, in one run.
  std::string answers(const std::string& dataDir, const std::vector<std::string>& callsigns) {
    RunResult run = qsltest::runProgram("orbeldx", callsigns, options(dataDir));
    EXPECT_EQ(run.exitCode, 0);
    return run.out;
  }
  // A store of generated stations loaded by qslload; their callsigns.
  std::vector<std::string> loadGenerated(const std::string& dataDir, int stations) {
    std::string raw = scratch.file("generated.txt");
    RunResult gen = qsltest::runProgram(
        "/usr/bin/python3", {qsltest::sourcePath("bench/gen.py"), "lines", std::to_string(stations), raw});
    EXPECT_EQ(gen.exitCode, 0) << gen.err;
    RunResult load = qsltest::runProgram("qslload", {raw}, options(dataDir));
    EXPECT_EQ(load.exitCode, 0) << load.err;
    std::vector<std::string> callsigns;
    std::string bytes = readFile(raw);
    for (std::size_t at = 0; at < bytes.size();) {
      std::size_t end = bytes.find("\r\n", at);
      callsigns.push_back(bytes.substr(at, bytes.find(',', at) - at));
      at = end + 2;
    }
    return callsigns;
  }
  // Every line of the output that is a finding.
  static std::vector<std::string> findings(const std::string& out) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\n', at);
      std::string line = out.substr(at, end - at);
      if (line.starts_with("damage: ") || line.starts_with("note: ")) lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
};

// Two stations of data.K: K1A's text in slot 0 of class A, K1B's in slot 0 of B.
inline Files soundStore() {
  return {{"data.K", indexRecordBytes("K1A", "950601", "K2X", 'A', 0) + indexRecordBytes("K1B", "950602", "K2Y", 'B', 0)},
          {"data10.dat", slotRecordBytes("vK2Z", 11)},
          {"data20.dat", slotRecordBytes("qva12|BUREAU OK", 21)}};
}

// A store as a DOS installation leaves it: upper-case names, "K..." and "k..."
// in one index file, an empty text as a bare length 0 in class A.
inline Files dosStore() {
  return {{"DATA.K", indexRecordBytes("K1A", "950601", "K2X", 'A', 0) + indexRecordBytes("K1C", "950603", "UNKNOWN", 'A', 2) +
                         indexRecordBytes("k1b", "950602", "K2X", 'A', 1)},
          {"DATA.VE3", indexRecordBytes("VE3A", "960101", "VE3Z", 'B', 0)},
          {"DATA10.DAT", slotRecordBytes("vK2Z", 11) + slotRecordBytes("d", 11) + slotRecordBytes("", 11)},
          {"DATA20.DAT", slotRecordBytes("qvc|ON", 21)},
          {"DATA.IN", "W1AW,950601,K2X,DIRECT\r\n"},
          {"DxServer.Lst", "F6ABC\r\n"},
          {"TEMP.OUT", indexRecordBytes("K1A", "950601", "K2X", 'A', 0)},
          {"README.TXT", "not a store file\r\n"}};
}

}  // namespace qsltest
