// Routes from the BBS's own traffic, against the real FBB (Debian's xfbbd), each
// test with a private BBS of its own on 127.0.0.1 whose xfbbd has ORBELDX in its
// environment and qslfilter linked as its m_filter, as a sysop installs it:
// route bulletins through qslfilter, and users' updates through qslgate UPDATE.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fbb.h"
#include "tests/support/readme.h"
#include "tests/support/run.h"
#include "tests/support/waits.h"

namespace {

using namespace std::chrono_literals;
using qsltest::crlf;
using qsltest::PrivateFbb;
using qsltest::RunResult;
using qsltest::TelnetUser;

class FbbTrafficTest : public ::testing::Test {
 protected:
  std::unique_ptr<PrivateFbb> fbb;

  void SetUp() override {
    std::string whyNot = PrivateFbb::whyNotAvailable();
    if (!whyNot.empty()) GTEST_SKIP() << "no FBB to test against: " << whyNot;
    fbb = std::make_unique<PrivateFbb>("QQ2BBS");
    fbb->addEnvironment("ORBELDX=" + fbb->storeDir());
    // Where qslrecv finds FBB's callsign and import file for its replies, as
    // qslmerge does (on a stock install: /etc/ax25/fbb/fbb.conf).
    fbb->addEnvironment("FBBCONF=" + fbb->configFile());
    // No rule of FBB's sample holds local bulletins here: what holds or kills
    // a message is the filters' exit code alone.
    fbb->replaceConfigFile("reject.sys", "# no rules\n");
    std::filesystem::create_directories(fbb->path("filter"));
    std::filesystem::create_symlink(qsltest::programPath("qslfilter"), fbb->path("filter/m_filter"));
    std::string failure = fbb->start();
    ASSERT_EQ(failure, "") << "the private FBB did not start";
  }

  std::vector<std::string> spooled() const {
    std::vector<std::string> names;
    std::string folder = fbb->storeDir() + "bulletins";
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }
  bool waitForSpooled(std::size_t count, std::chrono::seconds bound) const {
    return qsltest::pollUntil([&] { return spooled().size() >= count; }, bound);
  }
};

// A route bulletin of one station, in the form qslfeed reads.
std::vector<std::string> routeBulletin(const std::string& callsign, const std::string& manager) {
  return {"QSL ROUTES OF THE WEEK", "UPD/QSL", callsign, "UPDATED BY QQ9X: 2-JUN-1995", "QSL VIA " + manager, "**/EXIT"};
}

// A telnet user's message: the command, the title, the lines, "/EX".
void typeMessage(TelnetUser& user, const std::string& command, const std::string& title,
                 const std::vector<std::string>& lines) {
  user.send(command);
  user.readUntil(": ", 10s);  // "Enter the title ... : "
  user.send(title);
  user.readUntil(") : ", 10s);  // "... end with Ctrl-Z or /EX) on a blank line) : "
  for (const std::string& line : lines) user.send(line);
  user.command("/EX");
}

// Three route bulletins to QSL, as they reach a BBS: typed by a user, imported,
// and forwarded in by another BBS; a private message and a bulletin to ALL
// with the same text beside them. One run of the README's cron script later,
// the three routes are in the store and the other two left no trace.
TEST_F(FbbTrafficTest, RouteBulletinsReachTheStoreAfterOneRunOfTheCronScript) {
  TelnetUser user(fbb->telnetPort(), "K1USR");
  ASSERT_TRUE(user.loggedIn());
  typeMessage(user, "SB QSL", "Routes", routeBulletin("QQ1AB", "QQ3M"));
  typeMessage(user, "SP K1ABC", "Routes", routeBulletin("QQ4AB", "QQ4M"));
  typeMessage(user, "SB ALL", "Routes", routeBulletin("QQ5AB", "QQ5M"));
  ASSERT_TRUE(waitForSpooled(1, 20s)) << fbb->log();

  // Another BBS forwards a bulletin in, in the plain MBL form.
  TelnetUser partner(fbb->telnetPort(), "QQ6BBS");
  ASSERT_TRUE(partner.loggedIn());
  partner.send("[FBB-7.0.11-H$]");
  partner.readUntil(">\r\n", 10s);
  partner.send("SB QSL @ WW < QQ6BBS $QSL_QQ6BBS_1");
  partner.readUntil("OK\r\n", 10s);
  partner.send("Routes from the network");
  for (const std::string& line : routeBulletin("QQ2AB", "QQ2M")) partner.send(line);
  partner.send("/EX");
  ASSERT_TRUE(waitForSpooled(2, 20s)) << fbb->log() << partner.readUntil(">\r\n", 2s);

  std::string imported = "SB QSL @ WW < QQ5XY\r\nRoutes imported\r\n" + crlf(routeBulletin("QQ3AB", "QQ3X")) + "/EX\r\n";
  ASSERT_TRUE(fbb->appendToImportFile(imported));
  ASSERT_TRUE(fbb->waitForImport()) << fbb->log();
  ASSERT_TRUE(waitForSpooled(3, 20s)) << fbb->log();
  EXPECT_EQ(spooled().size(), 3u) << fbb->log();

  qsltest::writeFile(fbb->storeDir() + "qslhourly", qsltest::readmeCodeBlock("qslhourly"));
  qsltest::RunOptions cron;
  cron.environment["ORBELDX"] = fbb->storeDir();
  cron.environment["FBBCONF"] = fbb->configFile();
  cron.environment["PATH"] = std::string(QSL_BIN_DIR) + ":/usr/bin:/bin";
  cron.environment["LC_ALL"] = "C";
  RunResult hourly = qsltest::runCommand({"sh", fbb->storeDir() + "qslhourly"}, cron);
  ASSERT_EQ(hourly.exitCode, 0) << hourly.out << hourly.err;
  EXPECT_NE(hourly.out.find("\n3 new or updated records.\n"), std::string::npos) << hourly.out;
  EXPECT_EQ(spooled(), std::vector<std::string>{}) << "every bulletin taken from the spool";

  qsltest::RunOptions atStore;
  atStore.environment["ORBELDX"] = fbb->storeDir();
  RunResult shown = qsltest::runProgram("orbeldx", {"QQ1AB", "QQ2AB", "QQ3AB", "QQ4AB", "QQ5AB"}, atStore);
  for (const char* found : {"Info on QQ1AB updated on 950602 by QQ9X\n\nQSL VIA QQ3M\n",
                            "Info on QQ2AB updated on 950602 by QQ9X\n\nQSL VIA QQ2M\n",
                            "Info on QQ3AB updated on 950602 by QQ9X\n\nQSL VIA QQ3X\n", "QQ4AB not found.\n",
                            "QQ5AB not found.\n"})
    EXPECT_NE(shown.out.find(found), std::string::npos) << found << " in:\n" << shown.out;
}

// The sysop's own filter, named in qslfilter.next, runs behind ours: its exit
// code 1 still kills a message and 3 still holds it, and ours has spooled all
// three route bulletins before it.
TEST_F(FbbTrafficTest, TheSysopsFilterKeepsWorkingBehindOurs) {
  qsltest::writeFile(fbb->path("filter/own_filter"),
                     "#!/bin/sh\ngrep -q KILLME \"$1\" && exit 1\ngrep -q HOLDME \"$1\" && exit 3\nexit 0\n");
  std::filesystem::permissions(fbb->path("filter/own_filter"), std::filesystem::perms::owner_all);
  qsltest::writeFile(fbb->storeDir() + "qslfilter.next", "./own_filter\n");
  TelnetUser user(fbb->telnetPort(), "K1USR");
  ASSERT_TRUE(user.loggedIn());
  for (std::string word : {"PLAIN", "KILLME", "HOLDME"}) {
    std::vector<std::string> body = routeBulletin("QQ1AB", "QQ3M");
    body.push_back(word);
    typeMessage(user, "SB QSL", "Title " + word, body);
  }
  ASSERT_TRUE(waitForSpooled(3, 20s)) << fbb->log();
  std::string listed = user.command("LL 10");
  EXPECT_NE(listed.find("Title PLAIN"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Title KILLME"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Title HOLDME"), std::string::npos) << listed;
  std::string held = user.command("LH");
  EXPECT_NE(held.find("Title HOLDME"), std::string::npos) << held;
  EXPECT_EQ(held.find("Title KILLME"), std::string::npos) << held;
  EXPECT_EQ(held.find("Title PLAIN"), std::string::npos) << held;
}

// A listed user updates a route at the prompt; FBB drops everything from a ";"
// (nothing after it runs), and the update reaches the store with the next merge.
TEST_F(FbbTrafficTest, AUserUpdatesARouteFromThePrompt) {
  qsltest::writeFile(fbb->storeDir() + "qslusers.lst", crlf({"K1USR"}));
  TelnetUser user(fbb->telnetPort(), "K1USR");
  ASSERT_TRUE(user.loggedIn());
  // "^" separates lines unquoted; "|" only inside quotes, since FBB's shell
  // makes an unquoted one a pipe.
  std::string answer = user.command("PG qslgate UPDATE qq1ab qsl via qq3m^or direct; touch qslgate-was-here");
  EXPECT_EQ(answer, "Update taken for QQ1AB: QSL VIA QQ3M|OR DIRECT\r\nIt reaches the store with the next merge.\r\n"
                    "(1) QQ2BBS BBS (H for help) >\r\n");
  EXPECT_FALSE(qsltest::fileExists(fbb->path("pg/qslgate-was-here")));
  EXPECT_EQ(user.command("PG qslgate UPDATE QQ2AB 'VIA QQ8M|$W 100% *'"),
            "Update taken for QQ2AB: VIA QQ8M|$W 100% *\r\nIt reaches the store with the next merge.\r\n"
            "(1) QQ2BBS BBS (H for help) >\r\n");
  TelnetUser stranger(fbb->telnetPort(), "K9BAD");
  ASSERT_TRUE(stranger.loggedIn());
  EXPECT_EQ(stranger.command("PG qslgate UPDATE QQ1AB VIA K9BAD"),
            "Updates are not open to K9BAD on this BBS.\r\n(2) QQ2BBS BBS (H for help) >\r\n");

  qsltest::RunOptions atStore;
  atStore.workingDirectory = fbb->storeDir();
  atStore.environment["ORBELDX"] = fbb->storeDir();
  atStore.environment["FBBCONF"] = fbb->configFile();
  ASSERT_EQ(qsltest::runProgram("qslmerge", {"-q"}, atStore).exitCode, 0);
  std::string shown = user.command("PG qslgate QQ1AB");
  EXPECT_NE(shown.find(" by K1USR\r\n\r\nQSL VIA QQ3M\r\nOR DIRECT\r\n"), std::string::npos) << shown;
}

// A user asks for routes by mail: FBB hands the message to qslrecv, whose reply
// comes back into the user's mailbox within seconds; a partner's update block
// in the same kind of mail still goes its own way.
TEST_F(FbbTrafficTest, ALookupByMailIsAnsweredInTheUsersMailbox) {
  qsltest::writeFile(fbb->storeDir() + "raw.txt", crlf({"QQ1AB,950601,QQ9X,VIA QQ3M|QSL DIRECT"}));
  qsltest::RunOptions atStore;
  atStore.workingDirectory = fbb->storeDir();
  atStore.environment["ORBELDX"] = fbb->storeDir();
  ASSERT_EQ(qsltest::runProgram("qslload", {"-q", "raw.txt"}, atStore).exitCode, 0);

  TelnetUser user(fbb->telnetPort(), "K1USR");
  ASSERT_TRUE(user.loggedIn());
  typeMessage(user, "SP DX", "lookups", {"? QQ1AB", "? qq9zz"});
  ASSERT_TRUE(fbb->waitForLog("Lookups from K1USR: 2 calls answered, the reply in FBB's import file.\n", 20s))
      << fbb->log();
  std::string listed;
  qsltest::pollUntil([&] { return (listed = user.command("L")).find("QSL routes you asked for") != std::string::npos; });
  ASSERT_NE(listed.find("QSL routes you asked for"), std::string::npos) << listed << fbb->log();
  std::string number = listed.substr(listed.find("\r\n", listed.find("Msg#")) + 2);
  number = number.substr(0, number.find(' '));
  std::string read = user.command("R " + number);
  EXPECT_NE(read.find("\r\nInfo on QQ1AB updated on 950601 by QQ9X\r\n\r\nVIA QQ3M\r\nQSL DIRECT\r\n\r\nQQ9ZZ not found.\r\n"),
            std::string::npos)
      << read;
}

}  // namespace
