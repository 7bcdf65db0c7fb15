// A store folder for the writers' tests, run as a sysop runs the writers side
// by side: the folder is also the current directory and holds FBB's
// configuration but no server list, so qslmerge merges and logs and forwards
// nothing. With it: the writers' lock as a sysop's script holds it, update
// lines and bulletins made up for a test, and a short report of where two large
// outputs differ.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/qslmerge_fixture.h"
#include "tests/support/run.h"
#include "tests/support/waits.h"

namespace writertest {

using qsltest::crlf;
using qsltest::RunResult;
using qsltest::StartedProgram;

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Update lines of distinct callsigns spread over many index files, each text
// naming its own line, so that a text shown for the wrong station stands out.
inline std::vector<std::string> updateLines(const std::string& tag, int count, const std::string& date) {
  static const std::vector<std::string> prefixes = {"A", "D", "F", "G", "K", "N", "W", "VE3", "VE7", "9"};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    int n = i / static_cast<int>(prefixes.size());
    std::string callsign = prefixes[i % prefixes.size()] + std::to_string(n % 10) + tag;
    callsign.push_back(static_cast<char>('A' + (n / 10) % 26));
    callsign.push_back(static_cast<char>('A' + (n / 260) % 26));
    lines.push_back(callsign + "," + date + ",QQ9X,QSL VIA " + tag + std::to_string(i) + "|BUREAU");
  }
  return lines;
}

inline std::vector<std::string> callsignsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> callsigns;
  for (const std::string& line : lines) callsigns.push_back(line.substr(0, line.find(',')));
  return callsigns;
}

// Empty when equal, else the first differing line of each: a failure shows
// where two large outputs part, and never a diff of all their lines.
inline std::string firstDifference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  std::size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), expected.size()), expected.begin()).first -
                   got.begin();
  std::size_t lineStart = got.rfind('\n', at == 0 ? 0 : at - 1);
  lineStart = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
  auto lineAt = [lineStart](const std::string& text) { return text.substr(lineStart, text.find('\n', lineStart) - lineStart); };
  return "at byte " + std::to_string(at) + ": got \"" + lineAt(got) + "\", expected \"" + lineAt(expected) + "\"";
}

// A bulletin of one block per callsign, as qslfeed reads them.
inline std::string bulletinFor(const std::vector<std::string>& callsigns) {
  std::vector<std::string> lines = {"UPD/", callsigns.front(), "UPDATED BY QQ2XY-1: 12-JAN-1995", "DIRECT",
                                    "**/EXIT"};
  for (std::size_t i = 1; i < callsigns.size(); ++i)
    lines = lines + std::vector<std::string>{"UPD/", callsigns[i], "QSL VIA QQ" + std::to_string(i), "**/EXIT"};
  return crlf(lines);
}

// One store folder, as the file's head says.
class Store {
 public:
  Store() { put("init.srv", qslmergetest::initSrv("QQ1BBS", "mail.in")); }
  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch_.path();
    o.environment["ORBELDX"] = scratch_.path();
    o.environment["FBBCONF"] = scratch_.file("no-such-fbb.conf");
    o.environment["LC_ALL"] = "C";
    return o;
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args = {}) const {
    return qsltest::runProgram(program, args, options());
  }
  std::unique_ptr<StartedProgram> start(const std::string& program, const std::vector<std::string>& args = {}) const {
    return std::make_unique<StartedProgram>(program, args, options());
  }
  std::string answers(const std::vector<std::string>& callsigns) const { return run("orbeldx", callsigns).out; }
  void put(const std::string& name, const std::string& bytes) const { qsltest::writeFile(file(name), bytes); }
  std::string read(const std::string& name) const { return qsltest::readFile(file(name)); }
  std::string file(const std::string& name) const { return scratch_.file(name); }
  const std::string& path() const { return scratch_.path(); }

 private:
  qsltest::ScratchDir scratch_;
};

// The lock as a sysop's script holds it: `flock DataDir/qsl.lock sleep ...`.
using SysopLock = qsltest::HeldFlock;

inline std::string waitingLine(const Store& store) {
  return qsltest::words::writerWaiting(store.file("qsl.lock"));
}

}  // namespace writertest
