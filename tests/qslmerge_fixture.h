// The folder of a qslmerge run as a sysop sets it up: the store's folder, which
// is also the current directory, with an init.srv that names QQ1BBS and the
// import file "mail.in" in that folder. The run gets FBBCONF pointing at a file
// that does not exist, so that no fbb.conf of the machine plays a part, and the
// C locale, so that the banner comes in code page 437 bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "store/update_line.h"
#include "tests/support/run.h"

namespace qslmergetest {

using qsltest::RunResult;

using qsltest::crlf;

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The console as it comes out on a pipe: the box, then the given lines.
inline std::string screen(const std::vector<std::string>& lines) {
  return qsltest::writerScreen(qsltest::words::kQslmergeBox, lines);
}

// An INIT.SRV of FBB's shape: comments, the callsign line, twelve more lines
// (with comments and an empty line between them), the import path fourteenth.
inline std::string initSrv(const std::string& callLine, const std::string& importPath) {
  return crlf({"# FBB7.00", "#", "# Callsign and route", callLine, "#", "0", "JN00AA", "Sometown", "",
               "# Folders", "/var/fbb/system/", "/var/fbb/mail/", "/var/fbb/binmail/", "*,*,/var/fbb/users/",
               "/var/fbb/yapp/", "/var/fbb/docs/", "#", "Sysop", "QQ1OP", "*****", "# Import file", importPath,
               "#", "0 5", "OK"});
}

inline std::string today() { return qsl::todayDate().str(); }

// One update block of a forwarded message.
inline std::vector<std::string> block(const std::string& callsignLine, const std::vector<std::string>& infoLines) {
  return std::vector<std::string>{"BEGIN DATA", callsignLine} + infoLines + std::vector<std::string>{"END DATA", ""};
}

// A whole message to one server: the four header lines, the blocks, "/EX".
inline std::vector<std::string> message(const std::string& server, const std::string& bbsCall,
                                        const std::vector<std::vector<std::string>>& blocks) {
  std::vector<std::string> lines = {"SP DX @ " + server + " < " + bbsCall, "QSLMERGE",
                                    qsltest::words::kMailProgramLine, ""};
  for (const std::vector<std::string>& b : blocks) lines = lines + b;
  lines.push_back("/EX");
  return lines;
}

class MergeRunTest : public ::testing::Test {
 protected:
  std::unique_ptr<qsltest::ScratchDir> folder = std::make_unique<qsltest::ScratchDir>();
  const qsltest::ScratchDir& scratch() const { return *folder; }

  void SetUp() override { put("init.srv", initSrv("QQ1BBS.#QQ.EU", "mail.in")); }
  // A new empty folder set up as before, for one case of a table.
  void freshFolder() {
    folder = std::make_unique<qsltest::ScratchDir>();
    SetUp();
  }

  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch().path();
    o.environment["ORBELDX"] = scratch().path();
    o.environment["FBBCONF"] = scratch().file("no-such-fbb.conf");
    o.environment["LC_ALL"] = "C";
    return o;
  }
  RunResult merge(const std::vector<std::string>& args = {}) const {
    return qsltest::runProgram("qslmerge", args, options());
  }
  RunResult query(const std::vector<std::string>& callsigns) const {
    return qsltest::runProgram("orbeldx", callsigns, options());
  }
  // The answer orbeldx gives for a found record; text with its lines separated by LF.
  static std::string answer(const std::string& callsign, const std::string& date, const std::string& by,
                            const std::string& text) {
    return qsltest::lf({"", qsltest::words::kOrbeldxBanner, "", "",
                 "Info on " + callsign + " updated on " + date + " by " + by, "", text, ""});
  }
  std::string read(const std::string& name) const { return qsltest::readFile(scratch().file(name)); }
  void put(const std::string& name, const std::string& bytes) const { qsltest::writeFile(scratch().file(name), bytes); }
  bool exists(const std::string& name) const { return qsltest::fileExists(scratch().file(name)); }
  void remove(const std::string& name) const { std::filesystem::remove(scratch().file(name)); }
};

}  // namespace qslmergetest
