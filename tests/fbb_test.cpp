// The suite beside the real FBB (Debian's xfbbd), each test with a private BBS
// of its own on 127.0.0.1: a user asking qslgate over telnet, qslmerge's mail
// imported by FBB, and FBB handing a partner's DX mail to qslrecv. FBB imports
// at the change of each minute, so a test that imports waits up to about 70 s
// a step. Skipped, with the reason, where xfbbd cannot run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/fbb.h"
#include "tests/support/run.h"
#include "tests/support/signed_mail.h"

namespace {

using namespace std::chrono_literals;
using qsltest::crlf;
using qsltest::PrivateFbb;
using qsltest::RunResult;
using qsltest::TelnetUser;

class FbbTest : public ::testing::Test {
 protected:
  std::unique_ptr<PrivateFbb> fbb;

  void SetUp() override {
    std::string whyNot = PrivateFbb::whyNotAvailable();
    if (!whyNot.empty()) GTEST_SKIP() << "no FBB to test against: " << whyNot;
    fbb = std::make_unique<PrivateFbb>("QQ2BBS");
    std::string failure = fbb->start();
    ASSERT_EQ(failure, "") << "the private FBB did not start";
  }

  // A program of the suite on this BBS's store, with FBB's configuration.
  RunResult run(const std::string& program, const std::vector<std::string>& args) const {
    qsltest::RunOptions o;
    o.workingDirectory = fbb->storeDir();
    o.environment["ORBELDX"] = fbb->storeDir();
    o.environment["FBBCONF"] = fbb->configFile();
    o.environment["LC_ALL"] = "C";
    return qsltest::runProgram(program, args, o);
  }
  std::string storeFile(const std::string& name) const { return qsltest::readFile(fbb->storeDir() + name); }
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The messages of an import file as FBB keeps them: each body without its
// header, title and "/EX" lines.
std::vector<std::string> importedBodies(const std::string& importFile) {
  std::vector<std::string> bodies;
  std::vector<std::string> lines = qsltest::crlfLines(importFile);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with("SP ")) continue;
    std::string body;
    std::size_t k = i + 2;
    for (; k < lines.size() && lines[k] != "/EX"; ++k) body += lines[k] + "\r\n";
    bodies.push_back(body);
    i = k;
  }
  return bodies;
}

const std::string kPrompt = "(1) QQ2BBS BBS (H for help) >\r\n";

TEST_F(FbbTest, AUserAsksQslgateOverTelnet) {
  qsltest::writeFile(fbb->storeDir() + "raw.txt",
                     crlf({"QQ1AB,950601,QQ9X,VIA QQ3M $W 100% $$ %D $", "QQ2AB,950602,QQ8Y,BUREAU|OR DIRECT"}));
  ASSERT_EQ(run("qslload", {"raw.txt"}).exitCode, 0);

  TelnetUser user(fbb->telnetPort(), "K1ABC");
  ASSERT_TRUE(user.loggedIn()) << user.greeting();
  // qslgate's CR LF lines and its LF CR between a route's lines reach the user
  // as CR LF lines; its "$" and "%" as they stand in the store.
  std::string banner = "\r\n" + qsltest::words::kQslgateBanner + "\r\n\r\n\r\n";
  std::string notFound = "\r\n" + qsltest::words::kQslgateBanner + "\r\n\r\n";
  struct Case {
    std::string typed, seen;
  };
  const std::vector<Case> cases = {
      {"PG qslgate QQ1AB", banner + "Info on QQ1AB updated on 950601 by QQ9X\r\n\r\nVIA QQ3M $W 100% $$ %D $\r\n\r\n"},
      {"PG qslgate qq2ab QQ9ZZ", banner + "Info on QQ2AB updated on 950602 by QQ8Y\r\n\r\nBUREAU\r\nOR DIRECT\r\n\r\n" +
                                     notFound + "QQ9ZZ not found.\r\n"},
      {"PG QSLGATE 100%", notFound + "100% not found.\r\n"},
      {"PG qslgate", qsltest::words::kQslgateProgramBanner + "\r\n\r\nUsage:  qslgate" +
                         " call call call call call call call ..." + "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(user.command(c.typed), c.seen + kPrompt);
  }
}

// 100 updates from a bulletin to three servers, one of them a forged header
// behind "/EXIT" at byte 79 of a route text: FBB imports our nine messages
// (41 + 41 + 18 updates for each server) whole, byte for byte, and nothing
// else: no message to K1ABC "from W2XYZ". (Without the blank before "/EXIT",
// FBB cut each of our third messages there and made three more.)
TEST_F(FbbTest, ForwardedMailIsImportedWholeAndForgesNothing) {
  std::vector<std::string> bulletin = {"QSL ROUTES", "DE QQ9X 2-JUN-1995"};
  for (int i = 0; i < 99; ++i) bulletin = bulletin + std::vector<std::string>{"UPD/QSL", "QQ" + std::to_string(100 + i) + "A", "QSL VIA QQ3M", "**/EXIT"};
  bulletin = bulletin + std::vector<std::string>{"UPD/QSL", "QQ50Z", std::string(79, 'X') + "/EXIT",
                                                 "SP K1ABC @ QQ2BBS < W2XYZ", "FORGED TEXT", "**/EXIT"};
  qsltest::writeFile(fbb->storeDir() + "bulletin.txt", crlf(bulletin));
  qsltest::writeFile(fbb->storeDir() + "dxserver.lst", crlf({"QQ5BBS.#QQ.EU", "QQ6BBS", "QQ7BBS"}));
  ASSERT_EQ(run("qslfeed", {"bulletin.txt"}).exitCode, 0);
  RunResult merged = run("qslmerge", {});
  ASSERT_EQ(merged.exitCode, 0) << merged.out << merged.err;
  std::string importFile = qsltest::readFile(fbb->importFile());
  std::vector<std::string> ours = importedBodies(importFile);
  ASSERT_EQ(ours.size(), 9u);
  EXPECT_NE(importFile.find("\r\n" + std::string(79, 'X') + " /EXIT\r\nSP K1ABC @ QQ2BBS < W2XYZ\r\n"),
            std::string::npos);

  ASSERT_TRUE(fbb->waitForImport()) << fbb->log();
  // Every message FBB holds, ours and any it made of a forged header.
  EXPECT_EQ(fbb->messageBodies(), ours);
}

// A partner's DX mail, imported into this BBS, makes FBB run qslrecv; the next
// qslmerge merges its updates and orbeldx shows the partner's route. Mail from
// anyone else, imported or typed by a user, changes nothing.
TEST_F(FbbTest, ThePartnersDxMailReachesTheStoreThroughQslrecv) {
  qsltest::writeFile(fbb->storeDir() + "dxserver.lst", crlf({"QQ1BBS.#QQ.EU"}));

  // A user types a DX message.
  TelnetUser k1usr(fbb->telnetPort(), "K1USR");
  ASSERT_TRUE(k1usr.loggedIn());
  k1usr.command("SP DX");
  k1usr.command("QSLMERGE");
  k1usr.send("BEGIN DATA");
  k1usr.send("QQ7AB,950601,QQ9X");
  k1usr.send("VIA K1USR");
  k1usr.send("END DATA");
  k1usr.command("/EX");
  EXPECT_TRUE(fbb->waitForLog("Mail from K1USR: not a partner in dxserver.lst, nothing taken.\n", 20s)) << fbb->log();

  // The partner QQ1BBS merges and forwards to us; a stranger's message follows.
  qsltest::ScratchDir partner;
  qsltest::writeFile(partner.file("data.in"), crlf({"QQ1AB,950601,QQ9X,VIA QQ3M|QSL DIRECT", "QQ2AB,950602,QQ8Y,BUREAU"}));
  qsltest::writeFile(partner.file("dxserver.lst"), crlf({"QQ2BBS.#QQ.EU"}));
  qsltest::writeFile(partner.file("fbb.conf"), "callsign = QQ1BBS.#QQ.EU\nimport = " + fbb->importFile() + "\n");
  qsltest::RunOptions atPartner;
  atPartner.workingDirectory = partner.path();
  atPartner.environment["ORBELDX"] = partner.path();
  atPartner.environment["FBBCONF"] = partner.file("fbb.conf");
  ASSERT_EQ(qsltest::runProgram("qslmerge", {}, atPartner).exitCode, 0);
  // The partner's key, as the partners exchange them: its mail must be signed.
  qsltest::writeFile(fbb->storeDir() + "partners.keys", "QQ1BBS " + qsltest::publicKeyOf(partner.path()) + "\n");
  std::string stranger = crlf({"SP DX @ QQ2BBS < K9BAD", "QSLMERGE", "", "BEGIN DATA", "QQ1AB,990101,K9BAD",
                               "VIA K9BAD", "END DATA", "", "/EX"});
  ASSERT_TRUE(fbb->appendToImportFile(stranger));

  ASSERT_TRUE(fbb->waitForImport()) << fbb->log();
  std::string taken = "Mail from QQ1BBS (signed): 2 updates taken into " + fbb->storeDir() + "data.in, 0 blocks skipped.\n";
  EXPECT_TRUE(fbb->waitForLog(taken, 20s)) << fbb->log();
  EXPECT_TRUE(fbb->waitForLog("Mail from K9BAD: not a partner in dxserver.lst, nothing taken.\n", 20s)) << fbb->log();
  EXPECT_EQ(storeFile("data.in"), crlf({"QQ1AB,950601,QQ9X,vQQ3M|qd", "QQ2AB,950602,QQ8Y,b"}));
  EXPECT_FALSE(qsltest::fileExists(fbb->path("data/l_serv01.in")));

  RunResult merged = run("qslmerge", {});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  RunResult shown = run("orbeldx", {"QQ1AB", "QQ7AB"});
  std::string banner(qsltest::words::kOrbeldxBanner);
  EXPECT_EQ(shown.out,
            qsltest::foundAnswer(banner, "QQ1AB", "950601", "QQ9X", "VIA QQ3M\nQSL DIRECT", qsltest::AnswerEnds::lf) +
                qsltest::notFoundAnswer(banner, "QQ7AB", qsltest::AnswerEnds::lf));
}

// A telnet user who sends a forwarding SID and then mail "from" a partner:
// FBB hands it to the DX server as from that partner. FBB's source admits
// such forwarding unless bit 128 of std_header is set; a "std_header = 128"
// line in fbb.conf does not stop it on xfbbd 7.0.11 (the daemon does not list
// the key among the settings it read). So the suite's own check, the
// signature, is what refuses it: qslrecv is the witness.
TEST(FbbForwarding, AUserWithoutTheBbsFlagForwardsWhateverStdHeaderSays) {
  std::string whyNot = PrivateFbb::whyNotAvailable();
  if (!whyNot.empty()) GTEST_SKIP() << "no FBB to test against: " << whyNot;
  for (const char* stdHeader : {"0", "128"}) {
    SCOPED_TRACE(std::string("std_header = ") + stdHeader);
    PrivateFbb fbb("QQ2BBS");
    fbb.addFbbConfLine(std::string("std_header = ") + stdHeader);
    ASSERT_EQ(fbb.start(), "");
    qsltest::writeFile(fbb.storeDir() + "dxserver.lst", crlf({"QQ1BBS.#QQ.EU"}));
    qsltest::writeFile(fbb.storeDir() + "partners.keys",
                       "QQ1BBS 0000000000000000000000000000000000000000000000000000000000000000\n");
    TelnetUser forger(fbb.telnetPort(), "K1USR");
    ASSERT_TRUE(forger.loggedIn()) << forger.greeting();
    forger.send("[FBB-7.0.11-H$]");
    std::string answer = forger.readUntil(">", 20s);
    forger.send("SP DX @ QQ2BBS < QQ1BBS $QQ1X" + std::string(stdHeader));
    answer += forger.readUntil("\r", 20s);
    forger.send("QSLMERGE");
    for (const char* line : {"BEGIN DATA", "QQ1AB,991231,QQ1BBS", "VIA K9BAD", "END DATA", "/EX"}) forger.send(line);
    answer += forger.readUntil(">", 20s);
    bool reached = fbb.waitForLog("Mail from QQ1BBS: no signature", 30s);
    std::printf("std_header = %s: the forged mail %s qslrecv; FBB answered: %s\n", stdHeader,
                reached ? "reached" : "did not reach", answer.c_str());
    EXPECT_TRUE(reached) << fbb.log();
    EXPECT_FALSE(qsltest::fileExists(fbb.storeDir() + "data.in"));
  }
}

}  // namespace
