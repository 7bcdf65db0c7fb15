// The hourly script of the README ("qslmerge from cron"), run as cron runs it:
// the script is taken from README.md between its markers and run by /bin/sh as
// it stands, against a small store with an init.srv and two servers, with
// ORBELDX naming the store and the build's programs first on the PATH. Between
// runs updates arrive as they do on a BBS (a bulletin through qslfeed, a
// partner's mail through qslrecv), and FBB takes the import file away; every
// update must reach every server exactly once, and none may be lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/readme.h"
#include "tests/support/run.h"
#include "tests/writer_store_fixture.h"

namespace {

using namespace writertest;

const std::vector<std::string> kServers = {"QQ5BBS.#QQ.EU", "QQ7BBS"};

std::string readmeScript() { return qsltest::readmeCodeBlock("qslhourly"); }

class CronRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qsltest::runCommand({"flock", "--version"}).exitCode != 0) GTEST_SKIP() << "flock(1) is not installed here";
    script = readmeScript();
    ASSERT_TRUE(script.starts_with("#!/bin/sh\n")) << script;
    ASSERT_EQ(script, qsltest::readFile(qsltest::sourcePath("packaging/qslhourly")))
        << "the README shows the script the package installs";
    qsltest::writeFile(scripts.file("qslhourly"), script);
    store.put("dxserver.lst", qsltest::crlf(kServers));
    store.put("stations.raw", qsltest::crlf({"QQ1AA,950101,QQ9X,BUREAU", "QQ1AB,950101,QQ9X,DIRECT",
                                             "QX2AA,950101,QQ9X,VIA QQ3M"}));
    ASSERT_EQ(store.run("qslload", {"-q", "stations.raw"}).exitCode, 0);
  }

  qsltest::RunOptions cronOptions() const {
    qsltest::RunOptions options = store.options();
    options.workingDirectory = scripts.path();  // the script finds the store by ORBELDX alone
    const char* path = std::getenv("PATH");
    options.environment["PATH"] = std::string(QSL_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    return options;
  }

  // One hourly run; then FBB imports the import file and deletes it.
  qsltest::RunResult hourly() {
    qsltest::RunResult run = qsltest::runProgram("/bin/sh", {scripts.file("qslhourly")}, cronOptions());
    importByFbb();
    return run;
  }
  void importByFbb() {
    delivered += store.read("mail.in");
    std::remove(store.file("mail.in").c_str());
  }

  // How often each server got the update of this callsign.
  std::size_t timesForwarded(const std::string& callsign) const {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = delivered.find("BEGIN DATA\r\n" + callsign + ",", at)) != std::string::npos; ++at)
      ++count;
    return count;
  }
  void expectEachForwardedOnce(const std::vector<std::string>& callsigns) const {
    for (const std::string& callsign : callsigns)
      EXPECT_EQ(timesForwarded(callsign), kServers.size()) << callsign << " in:\n" << delivered;
  }

  // The collections put aside in sent/, in the order of their names (by time).
  std::vector<std::string> sentCollections() const {
    std::vector<std::string> collections;
    if (!qsltest::fileExists(store.file("sent"))) return collections;
    std::istringstream listing(qsltest::runCommand({"ls", "-1", store.file("sent")}).out);
    for (std::string name; std::getline(listing, name);) collections.push_back(store.read("sent/" + name));
    return collections;
  }

  std::string partnerMessage(const std::string& sender, const std::vector<std::string>& blocks) const {
    std::string message = "SP DX < " + sender + "\nQSLMERGE\nQSLMERGE 2.3\n\n";
    for (const std::string& block : blocks) message += block;
    return message + "/EX\n";
  }

  Store store;
  qsltest::ScratchDir scripts;
  std::string script;
  std::string delivered;  // every byte FBB imported, in order
};

TEST_F(CronRecipeTest, EachCollectionOfUpdatesIsForwardedOnceAndNothingIsLost) {
  store.put("data.in", qsltest::crlf({"QQ1AA,960101,QQ9X,QSL VIA QQ4M", "QX2AA,960101,QQ9X,DIRECT"}));
  qsltest::RunResult first = hourly();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_TRUE(first.out.starts_with("=== ")) << first.out;
  EXPECT_NE(first.out.find("\n2 new or updated records.\n"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("QQ1AA\n"), std::string::npos) << "-q: no line per record\n" << first.out;
  expectEachForwardedOnce({"QQ1AA", "QX2AA"});
  EXPECT_FALSE(qsltest::fileExists(store.file("data.new")));
  EXPECT_EQ(sentCollections(),
            std::vector<std::string>{qsltest::crlf({"QQ1AA,960101,QQ9X,QSL VIA QQ4M", "QX2AA,960101,QQ9X,DIRECT"})});

  // Between the runs: a bulletin fed at the shell, and a partner's mail.
  store.put("bulletin.txt", bulletinFor({"QQ3NEW"}));
  ASSERT_EQ(store.run("qslfeed", {"-q", "bulletin.txt"}).exitCode, 0);
  store.put("message", partnerMessage("QQ7BBS", {"BEGIN DATA\nQQ1AB,970101,QQ7BBS\nVIA QQ8M\nEND DATA\n\n"}));
  qsltest::RunResult received = store.run("qslrecv", {store.file("message")});
  ASSERT_EQ(received.exitCode, 0) << received.err;

  qsltest::RunResult second = hourly();
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_NE(second.out.find("\n2 new or updated records.\n"), std::string::npos) << second.out;
  expectEachForwardedOnce({"QQ1AA", "QX2AA", "QQ3NEW"});
  // The partner's update goes to the other server, not back to the partner.
  EXPECT_EQ(timesForwarded("QQ1AB"), 1u) << delivered;
  ASSERT_EQ(sentCollections().size(), 2u);

  // A run with nothing new sends nothing and puts nothing aside.
  qsltest::RunResult third = hourly();
  EXPECT_EQ(third.exitCode, 0) << third.out << third.err;
  expectEachForwardedOnce({"QQ1AA", "QX2AA", "QQ3NEW"});
  EXPECT_EQ(timesForwarded("QQ1AB"), 1u) << delivered;
  EXPECT_EQ(sentCollections().size(), 2u);

  EXPECT_NE(store.answers({"QQ1AB"}).find("Info on QQ1AB updated on 970101 by QQ7BBS\n\nVIA QQ8M\n"),
            std::string::npos);
  EXPECT_NE(store.answers({"QQ3NEW"}).find("Info on QQ3NEW"), std::string::npos);
}

TEST_F(CronRecipeTest, ARunThatCouldNotForwardLeavesItsUpdatesToTheNextRun) {
  std::string initSrv = store.read("init.srv");
  store.put("init.srv", qsltest::crlf({"QQ1BBS", "0", "JN00AA"}));  // ends before its import file
  store.put("data.in", qsltest::crlf({"QQ1AA,960101,QQ9X,QSL VIA QQ4M"}));
  qsltest::RunResult failed = hourly();
  EXPECT_EQ(failed.exitCode, 6) << failed.out << failed.err;
  EXPECT_EQ(delivered, "");
  EXPECT_EQ(store.read("data.new"), qsltest::crlf({"QQ1AA,960101,QQ9X,QSL VIA QQ4M"}));
  EXPECT_TRUE(sentCollections().empty());

  store.put("init.srv", initSrv);
  store.put("data.in", qsltest::crlf({"QX2AA,960101,QQ9X,DIRECT"}));
  qsltest::RunResult next = hourly();
  ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
  expectEachForwardedOnce({"QQ1AA", "QX2AA"});
  EXPECT_EQ(sentCollections(),
            std::vector<std::string>{qsltest::crlf({"QQ1AA,960101,QQ9X,QSL VIA QQ4M", "QX2AA,960101,QQ9X,DIRECT"})});
}

TEST_F(CronRecipeTest, ASecondRunWaitsForTheFirstToPutItsCollectionAside) {
  store.put("data.in", qsltest::crlf({"QQ1AA,960101,QQ9X,QSL VIA QQ4M", "QX2AA,960101,QQ9X,DIRECT"}));
  // The first run's merge waits while a sysop's backup holds the writers' lock.
  auto backup = std::make_unique<SysopLock>(store.file("qsl.lock"));
  StartedProgram first("/bin/sh", {scripts.file("qslhourly")}, cronOptions());
  ASSERT_TRUE(first.waitForOutput(waitingLine(store), std::chrono::seconds(10))) << first.outputSoFar();
  // The second waits at the script's own lock, before its merge: a merge of its
  // own could come between the first run's forwarding and its putting aside.
  StartedProgram second("/bin/sh", {scripts.file("qslhourly")}, cronOptions());
  EXPECT_FALSE(second.waitForOutput(waitingLine(store), std::chrono::seconds(1))) << second.outputSoFar();
  backup->release();
  qsltest::RunResult firstEnd = first.finish();
  qsltest::RunResult secondEnd = second.finish();
  EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.out << firstEnd.err;
  EXPECT_EQ(secondEnd.exitCode, 0) << secondEnd.out << secondEnd.err;
  importByFbb();
  expectEachForwardedOnce({"QQ1AA", "QX2AA"});
  EXPECT_EQ(sentCollections().size(), 1u);
}

}  // namespace
