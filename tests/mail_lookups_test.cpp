// Lookups by mail as FBB hands them to qslrecv: the message file, FBB's
// configuration naming this BBS and its import file, the store; the reply's
// exact bytes in the import file (or kept for qslmerge while FBB's lock
// stands), the limits, and who gets no reply.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

// Runs qslrecv on mail messages in a fresh scratch folder and compares the bytes it leaves behind.
// SetUp writes FBB's configuration and loads two stations with qslload, and options() points each
// program run at that same store. A test builds a message with dxMail, hands it to receive, and
// compares the import file with what reply builds. State in the store outlives a single run, so
// the order of the receive calls within a test matters.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::writeFile;

class MailLookupsTest : public ::testing::Test {
 protected:
  // Must stay the first member: store and importFile are initialised from it, in order of
  // declaration.
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");
  std::string importFile = scratch.file("mail.in");

  void SetUp() override {
    qsltest::makeDir(store);
    writeFile(scratch.file("fbb.conf"), "callsign = QQ2BBS.#QQ.EU\nimport = " + importFile + "\n");
    // The "|" parts a route's lines. The second route starts with "/EX", the very text that ends a
    // message.
    writeFile(store + "/raw.txt", crlf({"QQ1AB,950601,QQ9X,VIA QQ3M|QSL DIRECT", "QQ4AB,950601,QQ9X,/EX TRICK"}));
    // A fatal failure here keeps the test body from running on an empty store. The bare name
    // raw.txt is found because options() makes the store the working directory.
    ASSERT_EQ(qsltest::runProgram("qslload", {"-q", "raw.txt"}, options()).exitCode, 0);
  }
  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = store;
    o.environment["ORBELDX"] = store;
    o.environment["FBBCONF"] = scratch.file("fbb.conf");
    o.environment["LC_ALL"] = "C";
    return o;
  }
  // Writes the message anew each time, since qslrecv removes the file it has read. The exit code
  // is checked with EXPECT because gtest's ASSERT macros need a function returning void.
  RunResult receive(const std::string& message) const {
    writeFile(scratch.file("l_serv01.in"), message);
    RunResult result = qsltest::runProgram("qslrecv", {scratch.file("l_serv01.in")}, options());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result;
  }
  // The header, title and closing lines end in LF but the body lines in CRLF, so both endings are
  // read in each message.
  static std::string dxMail(const std::string& sender, const std::vector<std::string>& body) {
    std::string message = "SP DX < " + sender + "\nlookups\n";
    for (const std::string& line : body) message += line + "\r\n";
    return message + "/EX\n";
  }
  static std::string reply(const std::string& to, const std::vector<std::string>& body) {
    return crlf(std::vector<std::string>{"SP " + to + " @ QQ2BBS < QQ2BBS", "QSL routes you asked for"}) + crlf(body) +
           "/EX\r\n";
  }
};

const std::vector<std::string> kQq1abAnswer = {"", "Info on QQ1AB updated on 950601 by QQ9X", "", "VIA QQ3M", "QSL DIRECT",
                                               ""};

// Three of the eight lines count as lookups: "? qq1ab", "?QQ9ZZ" and "  ?  QQ4AB  ". Case and
// blanks around the call don't matter, while two words, an empty call or "!bad" are passed over.
// The reply goes to K1USR, without the sender's "-3".
TEST_F(MailLookupsTest, EachCallIsAnsweredAsQslgateShowsItInOneReplyToTheSender) {
  RunResult received = receive(dxMail("K1USR-3", {"Hello,", "? qq1ab", "?QQ9ZZ", "  ?  QQ4AB  ", "? two words",
                                                   "? ", "?!bad", "73"}));
  std::vector<std::string> body = kQq1abAnswer;
  body.push_back("QQ9ZZ not found.");
  // A route that begins with "/" goes out with a blank before it: FBB would end the message there.
  for (std::string line : {"", "Info on QQ4AB updated on 950601 by QQ9X", "", " /EX TRICK", ""}) body.push_back(line);
  EXPECT_EQ(readFile(importFile), reply("K1USR", body));
  EXPECT_EQ(received.err,
            "Lookups from K1USR: 3 calls answered, the reply in FBB's import file.\n"
            "Mail from K1USR-3: not a partner in dxserver.lst, nothing taken.\n");
  EXPECT_FALSE(qsltest::fileExists(scratch.file("l_serv01.in")));
  // A message without lookups gets no reply.
  receive(dxMail("K1USR", {"just a note", "QQ1AB?"}));
  // The first reply was not removed, so equal bytes show that nothing was appended.
  EXPECT_EQ(readFile(importFile), reply("K1USR", body));
}

TEST_F(MailLookupsTest, APartnersUpdatesAndLookupsInOneMessageEachGoTheirOwnWay) {
  writeFile(store + "/dxserver.lst", crlf({"QQ5BBS.#QQ.EU"}));
  RunResult received = receive(dxMail("QQ5BBS", {"QSLMERGE 2.3", "? QQ1AB", "BEGIN DATA", "QQ7AB,950601,QQ9X",
                                                  "? QQ4AB", "END DATA", ""}));
  // Inside BEGIN DATA the line "? QQ4AB" is no lookup: it is joined to the record before it as its
  // route. Only the "? QQ1AB" ahead of the block is answered.
  EXPECT_EQ(readFile(store + "/data.in"), crlf({"QQ7AB,950601,QQ9X,? QQ4AB"}));
  EXPECT_EQ(readFile(importFile), reply("QQ5BBS", kQq1abAnswer));
  EXPECT_NE(received.err.find("Mail from QQ5BBS (unsigned): 1 update taken into "), std::string::npos) << received.err;
}

TEST_F(MailLookupsTest, AtMostSoManyCallsAMessageAndADaySoThatAForgedSenderCannotFloodAnyone) {
  writeFile(store + "/qsl.conf", "lookup_calls_max = 2\nlookup_daily_max = 3\n");
  receive(dxMail("K1USR", {"? QQ1AB", "? QQ8A", "? QQ8B"}));
  // Two calls are answered, and QQ8A counts although it is not found. The refused QQ8B does not
  // count: the day stands at 2 of 3, which leaves room for QQ8C below.
  EXPECT_EQ(readFile(importFile), reply("K1USR", kQq1abAnswer + std::vector<std::string>{
                                                     "QQ8A not found.", "1 more call not answered: at most 2 a message."}));
  // Removed so that the next comparison sees the second reply alone; the day's count is not kept
  // in this file.
  std::filesystem::remove(importFile);
  RunResult second = receive(dxMail("K1USR", {"? QQ8C", "? QQ8D"}));
  EXPECT_EQ(readFile(importFile),
            reply("K1USR", {"QQ8C not found.", "Your lookups for today are used up; send the rest tomorrow."}));
  std::filesystem::remove(importFile);
  RunResult third = receive(dxMail("K1USR", {"? QQ1AB"}));
  EXPECT_FALSE(qsltest::fileExists(importFile));
  // Only the first line is compared, as other reports may follow it.
  EXPECT_EQ(third.err.substr(0, third.err.find('\n')), "Lookups from K1USR: the daily limit is reached, no reply.");
  // Another sender has a day of its own.
  receive(dxMail("K2USR", {"? QQ1AB"}));
  EXPECT_EQ(readFile(importFile), reply("K2USR", kQq1abAnswer));
}

TEST_F(MailLookupsTest, NoReplyToASenderThatIsNoCallsignNorToThisBbsItself) {
  for (std::string sender : {"QQ2BBS", "DX", "../ETC", "K1USR@X", ""}) {
    SCOPED_TRACE(sender);
    RunResult received = receive(dxMail(sender, {"? QQ1AB"}));
    // Holds for each sender without cleaning up between rounds, because no round may create the
    // file.
    EXPECT_FALSE(qsltest::fileExists(importFile));
    EXPECT_NE(received.err.find(": no reply to this sender.\n"), std::string::npos) << received.err;
  }
}

TEST_F(MailLookupsTest, WhileFbbHoldsItsLockTheReplyWaitsForTheNextMerge) {
  // The lock has the import file's name with the ending .lck, and must exist before qslrecv runs.
  std::string lock = scratch.file("mail.lck");
  writeFile(lock, "");
  RunResult received = receive(dxMail("K1USR", {"? QQ1AB"}));
  EXPECT_NE(received.err.find("Lookups from K1USR: 1 call answered, the reply kept for the next qslmerge (FBB's "
                              "lock stood).\n"),
            std::string::npos)
      << received.err;
  EXPECT_FALSE(qsltest::fileExists(importFile));
  EXPECT_EQ(readFile(store + "/qslreply.out"), reply("K1USR", kQq1abAnswer));
  std::filesystem::remove(lock);
  RunResult merged = qsltest::runProgram("qslmerge", {"-q"}, options());
  EXPECT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  EXPECT_EQ(readFile(importFile), reply("K1USR", kQq1abAnswer));
  // Once merged, the kept reply must be gone, or a later merge could send it twice.
  EXPECT_FALSE(qsltest::fileExists(store + "/qslreply.out"));
}

}  // namespace
