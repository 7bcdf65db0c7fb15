// qslgate UPDATE as FBB runs it for a user at the prompt: FBB's four arguments,
// then "UPDATE CALL route...". Exact answers (CR LF lines, "%" doubled for
// FBB), exact data.in and updates.log bytes, exit code 0 at every end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/run.h"
#include "tests/support/waits.h"

namespace {

using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::writeFile;

// Joins two word lists; a is taken by value, so the caller's list is left alone. Both operands are
// std types, so argument-dependent lookup would not find this operator: it works only for code
// inside this namespace.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Today as the update line carries it.
std::string today() {
  // The update line carries the local date, while the log stamps are in UTC. Six digits and the
  // closing zero need seven of the eight bytes.
  time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[8];
  strftime(text, sizeof text, "%y%m%d", &local);
  return text;
}

// Every test gets its own empty store. gate() runs one update the way FBB would, and dataIn() and
// log() read back what it left behind.
class QslgateUpdateTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  // Initialised from scratch, so it must stay declared after it.
  std::string store = scratch.file("store");

  void SetUp() override { qsltest::makeDir(store); }
  // The working directory is the folder above the store, so the program reaches the store only
  // through ORBELDX.
  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch.path();  // FBB's PG folder
    o.environment["ORBELDX"] = store;
    return o;
  }
  // The user comes with an SSID, as in "K1USR-7", and flags is a decimal number in text form. The
  // exit code is checked here so that refusals are covered as well as successes.
  RunResult gate(const std::string& user, const std::string& flags, const std::vector<std::string>& words) const {
    RunResult result = qsltest::runProgram("qslgate", std::vector<std::string>{user, "0", flags, "0"} + words, options());
    EXPECT_EQ(result.exitCode, 0) << "FBB reads a PG program's exit code as a command";
    return result;
  }
  std::string dataIn() const { return readFile(store + "/data.in"); }
  // updates.log with its time stamps replaced by "T".
  std::string log() const {
    // Without multiline, "^" would match at the start of the file alone and later lines would keep
    // their stamps.
    return std::regex_replace(readFile(store + "/updates.log"),
                              std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC ", std::regex::multiline), "T ");
  }
};

TEST_F(QslgateUpdateTest, AListedUserUpdatesAndTheLineIsCheckedEncodedAndLogged) {
  // The list is matched without regard to case and its "#" line is passed over: "k1usr" admits
  // K1USR-7.
  writeFile(store + "/qslusers.lst", crlf({"# who may update", "k1usr", "QQ9OP"}));
  // "^" separates route lines like "|", and the blank after it is dropped, so "qq3m^", "or"
  // becomes "QQ3M|OR".
  RunResult taken = gate("K1USR-7", "3616", {"update", "qq1ab", "qsl", "via", "qq3m^", "or", "direct", "100%"});
  EXPECT_EQ(taken.out, crlf({"Update taken for QQ1AB: QSL VIA QQ3M|OR DIRECT 100%%",
                             "It reaches the store with the next merge."}));
  // The stored line is encoded: "QSL VIA " becomes "qv" and "DIRECT" becomes "d". "%" stays single
  // here, since doubling belongs to the answer alone.
  EXPECT_EQ(dataIn(), crlf({"QQ1AB," + today() + ",K1USR,qvQQ3M|OR d 100%"}));
  EXPECT_EQ(log(), crlf({"T K1USR QQ1AB old: - new: QSL VIA QQ3M|OR DIRECT 100%"}));

  // After the merge the next update logs the route it replaces.
  qsltest::RunOptions at = options();
  at.workingDirectory = store;
  ASSERT_EQ(qsltest::runProgram("qslmerge", {"-q"}, at).exitCode, 6);  // no FBB here: merged, nothing forwarded
  RunResult second = gate("QQ9OP-0", "0", {"UPDATE", "QQ1AB", "BUREAU"});
  EXPECT_EQ(second.out, crlf({"Update taken for QQ1AB: BUREAU", "It reaches the store with the next merge."}));
  EXPECT_EQ(log(), crlf({"T K1USR QQ1AB old: - new: QSL VIA QQ3M|OR DIRECT 100%",
                         "T QQ9OP QQ1AB old: QSL VIA QQ3M|OR DIRECT 100% new: BUREAU"}));
  // Just the second line is left: the merge has taken the first one out of data.in.
  EXPECT_EQ(dataIn(), crlf({"QQ1AB," + today() + ",QQ9OP,b"}));
}

TEST_F(QslgateUpdateTest, ARouteThatCouldDoHarmIsRefusedWithItsReason) {
  writeFile(store + "/qslusers.lst", crlf({"K1USR"}));
  struct Case {
    std::vector<std::string> words;
    std::string answer;
  };
  // The length limit covers the whole update line. "QQ1AB,", six date digits with a comma and
  // "K1USR," take 19 characters, so 240 give 259, and 200 + 1 + 60 give 280. Markers are
  // recognised in either case and after words are joined, as in "VIA^end", "data". A callsign of
  // eleven characters is refused here, where a lookup would cut it. One with commas would bring
  // its own date and sender into the line.
  const std::vector<Case> cases = {
      {{"QQ1AB"}, "Update refused: the route is empty."},
      {{"QQ1AB", "|", "^"}, "Update refused: the route is empty."},
      {{"QQ1AB", "/EX"}, "Update refused: route line 1 begins with \"/\" or \"#\", which FBB reads as a command."},
      {{"QQ1AB", "VIA", "QQ3M|#BIN#"},
       "Update refused: route line 2 begins with \"/\" or \"#\", which FBB reads as a command."},
      {{"QQ1AB", "VIA^end", "data"},
       "Update refused: route line 2 could be taken for a block marker (BEGIN DATA, END DATA, UPD/, **/E)."},
      {{"QQ1AB", "BEGIN", "DATA"},
       "Update refused: route line 1 could be taken for a block marker (BEGIN DATA, END DATA, UPD/, **/E)."},
      {{"QQ1AB", "upd/qsl"},
       "Update refused: route line 1 could be taken for a block marker (BEGIN DATA, END DATA, UPD/, **/E)."},
      {{"QQ1AB", "**/exit"},
       "Update refused: route line 1 could be taken for a block marker (BEGIN DATA, END DATA, UPD/, **/E)."},
      // Bytes up to 32 split words (the command line's rule) and never reach a route.
      {{"QQ1AB", "VIA\x7fQQ3M"}, "Update refused: route line 1 holds a control byte."},
      {{"QQ1AB", std::string(240, 'X')},
       "Update refused: the route is too long: its update line would have 259 characters, at most 255."},
      {{"QQ1AB", std::string(200, 'X') + "|" + std::string(60, 'Y')},
       "Update refused: the route is too long: its update line would have 280 characters, at most 255."},
      {{"QQ1AB,991231,K9BAD,VIA", "K9BAD"}, "Update refused: QQ1AB,991231,K9BAD,VIA is no callsign."},
      {{"../DATA", "X"}, "Update refused: ../DATA is no callsign."},
      {{"QQ1ABCDEFGH", "X"}, "Update refused: QQ1ABCDEFGH is no callsign."},
      {{"BUREAU", "X"}, "Update refused: BUREAU is no callsign."},
  };
  for (const Case& c : cases) {
    // The first case has no second word, hence the test on the size.
    SCOPED_TRACE(c.words[0] + " " + (c.words.size() > 1 ? c.words[1] : ""));
    RunResult refused = gate("K1USR-0", "3616", std::vector<std::string>{"UPDATE"} + c.words);
    EXPECT_EQ(refused.out, crlf({c.answer}));
  }
  // Checked after the loop, so one refused case that wrote anything is enough to fail.
  EXPECT_FALSE(qsltest::fileExists(store + "/data.in"));
  EXPECT_FALSE(qsltest::fileExists(store + "/updates.log"));

  // The longest route that fits is taken: 5 + 6 + 5 + 3 commas + 236.
  RunResult longest = gate("K1USR-0", "3616", {"UPDATE", "QQ1AB", std::string(236, 'X')});
  // The 255 characters do not include CR LF. at(0) throws if nothing was written, so the test
  // fails cleanly.
  EXPECT_EQ(qsltest::crlfLines(dataIn()).at(0).size(), 255u) << longest.out;
}

TEST_F(QslgateUpdateTest, OnlyListedUsersAndWhereTheSysopAllowsItTheSysopFlagMayUpdate) {
  struct Case {
    std::string users;  // qslusers.lst; "-": none
    std::string conf;   // qsl.conf; "-": none
    std::string user, flags;
    bool taken;
  };
  // The flag is tested as a bit: 3616 is 2048 + 1024 + 512 + 32, without the 8, and 3624 is 3616 +
  // 8. "8x" is not a number and grants nothing, and neither does a setting other than yes, such as
  // "maybe". A listed user needs no flag: K1USR-15 passes with "0".
  const std::vector<Case> cases = {
      {"-", "-", "K1USR-0", "3616", false},
      {"-", "-", "QQ9OP-0", "3624", false},  // the sysop flag (8), not allowed by qsl.conf
      {"-", "update_sysop_flag = yes\n", "QQ9OP-0", "3624", true},
      {"-", "update_sysop_flag = yes\n", "K1USR-0", "3616", false},
      {"-", "update_sysop_flag = yes\n", "K1USR-0", "8x", false},
      {"-", "update_sysop_flag = maybe\n", "QQ9OP-0", "8", false},
      {crlf({"K2OTHER"}), "-", "K1USR-0", "3616", false},
      {crlf({"K1USR"}), "-", "K1USR-15", "0", true},
      {crlf({"K1USR-0"}), "-", "K1USR-0", "0", false},  // the list names callsigns without SSID
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.users + "/" + c.conf + "/" + c.user + "/" + c.flags);
    // The cases share one store, so the files of the case before must go first. remove() does not
    // throw when the file does not exist.
    std::filesystem::remove(store + "/qslusers.lst");
    std::filesystem::remove(store + "/qsl.conf");
    std::filesystem::remove(store + "/data.in");
    if (c.users != "-") writeFile(store + "/qslusers.lst", c.users);
    if (c.conf != "-") writeFile(store + "/qsl.conf", c.conf);
    RunResult result = gate(c.user, c.flags, {"UPDATE", "QQ1AB", "DIRECT"});
    // Cuts the SSID, "K1USR-15" to "K1USR", because both the update line and the refusal name the
    // bare callsign.
    std::string call = c.user.substr(0, c.user.find('-'));
    if (c.taken) {
      EXPECT_EQ(result.out, crlf({"Update taken for QQ1AB: DIRECT", "It reaches the store with the next merge."}));
      EXPECT_EQ(dataIn(), crlf({"QQ1AB," + today() + "," + call + ",d"}));
    } else {
      EXPECT_EQ(result.out, crlf({"Updates are not open to " + call + " on this BBS."}));
      EXPECT_FALSE(qsltest::fileExists(store + "/data.in"));
    }
  }
}

TEST_F(QslgateUpdateTest, WhileAWriterHoldsTheStoreTheUpdateWaitsInTheSpoolWithoutWaitingItself) {
  writeFile(store + "/qslusers.lst", crlf({"K1USR"}));
  // Held through a pointer so that the lock can be released in the middle of the test, before the
  // merge needs it.
  auto holder = std::make_unique<qsltest::HeldFlock>(store + "/qsl.lock");
  RunResult taken = gate("K1USR-0", "0", {"UPDATE", "QQ1AB", "VIA", "QQ3M"});
  // The user gets the same answer as with a free store; only the file the line lands in differs.
  EXPECT_EQ(taken.out, crlf({"Update taken for QQ1AB: VIA QQ3M", "It reaches the store with the next merge."}));
  EXPECT_EQ(readFile(store + "/qslrecv.in"), crlf({"QQ1AB," + today() + ",K1USR,vQQ3M"}));
  EXPECT_FALSE(qsltest::fileExists(store + "/data.in"));
  holder.reset();
  // The next writer takes the spool in first.
  qsltest::RunOptions at = options();
  at.workingDirectory = store;
  ASSERT_EQ(qsltest::runProgram("qslmerge", {"-q"}, at).exitCode, 6);  // no FBB here: merged, nothing forwarded
  // Asking orbeldx shows that the spooled line got through the merge into the store, and that
  // "vQQ3M" is decoded again.
  RunResult shown = qsltest::runProgram("orbeldx", {"QQ1AB"}, at);
  EXPECT_NE(shown.out.find("Info on QQ1AB updated on " + today() + " by K1USR\n\nVIA QQ3M\n"), std::string::npos)
      << shown.out;
}

}  // namespace
