// Three BBSs on 127.0.0.1, each a private FBB (Debian's xfbbd) with its own
// store and the suite installed the README's way (qslrecv as FBB's DX server,
// the hourly cron script run by hand), FBB forwarding between them over
// telnet every minute. A bulletin fed at one node reaches the others byte for
// byte, relayed; a node fed an older route is corrected from the others; a
// partner added later catches up; a forged sender and a smuggled block change
// nothing; a store that cannot take a message holds it until a later run.
// Every wait is a poll with a bound of a few forwarding passes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fbb.h"
#include "tests/support/readme.h"
#include "tests/support/run.h"
#include "tests/support/signed_mail.h"
#include "tests/support/store_check.h"

namespace {

using namespace std::chrono_literals;
using qsltest::crlf;
using qsltest::PrivateFbb;
using qsltest::RunResult;
using qsltest::TelnetUser;

// A message goes out at FBB's next minute, is forwarded at the next pass and
// imported there: a few minutes at most.
constexpr auto kPasses = 240s;

// One node: its FBB, its store, the README's cron script.
class Node {
 public:
  explicit Node(const std::string& call) : call_(call), fbb_(std::make_unique<PrivateFbb>(call)) {}
  PrivateFbb& fbb() { return *fbb_; }
  const std::string& call() const { return call_; }
  std::string store() const { return fbb_->storeDir(); }
  void put(const std::string& name, const std::string& bytes) const { qsltest::writeFile(store() + name, bytes); }
  std::string read(const std::string& name) const { return qsltest::readFile(store() + name); }

  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = store();
    o.environment["ORBELDX"] = store();
    o.environment["FBBCONF"] = fbb_->configFile();
    o.environment["LC_ALL"] = "C";
    const char* path = std::getenv("PATH");
    o.environment["PATH"] = std::string(QSL_BIN_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    return o;
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args) const {
    return qsltest::runProgram(program, args, options());
  }
  // The hourly cron script, as the README gives it.
  RunResult hourly() const {
    qsltest::writeFile(fbb_->path("qslhourly"), qsltest::readmeCodeBlock("qslhourly"));
    return qsltest::runProgram("/bin/sh", {fbb_->path("qslhourly")}, options());
  }
  // Every station, as qslstore dumps it.
  std::string dump() const { return run("qslstore", {"dump"}).out; }

 private:
  std::string call_;
  std::unique_ptr<PrivateFbb> fbb_;
};

// An exclusive flock held for as long as it lives.
class HeldFlock {
 public:
  explicit HeldFlock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldFlock() { ::close(fd_); }
  HeldFlock(const HeldFlock&) = delete;
  HeldFlock& operator=(const HeldFlock&) = delete;

 private:
  int fd_;
};

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

TEST(FbbNetwork, ThreeBbssForwardingOverTelnetConverge) {
  std::string whyNot = PrivateFbb::whyNotAvailable();
  if (!whyNot.empty()) GTEST_SKIP() << "no FBB to test against: " << whyNot;
  Node a("QQ1BBS"), b("QQ2BBS"), c("QQ3BBS");
  std::vector<Node*> nodes = {&a, &b, &c};
  // FBB forwards between every two of them; the suite's partners are A-B and
  // B-C at first (C joins A later).
  for (Node* from : nodes)
    for (Node* to : nodes)
      if (from != to) from->fbb().addForwardingPartner(to->call(), to->fbb().telnetPort());
  for (Node* node : nodes) ASSERT_EQ(node->fbb().start(), "") << node->call();
  a.put("dxserver.lst", crlf({"QQ2BBS.#QQ.EU"}));
  b.put("dxserver.lst", crlf({"QQ1BBS.#QQ.EU", "QQ3BBS.#QQ.EU"}));
  c.put("dxserver.lst", crlf({"QQ2BBS.#QQ.EU"}));
  // Every node knows every other's key.
  std::vector<std::string> keys;
  for (Node* node : nodes) keys.push_back(node->call() + " " + qsltest::publicKeyOf(node->store()));
  for (Node* node : nodes) node->put("partners.keys", keys[0] + "\n" + keys[1] + "\n" + keys[2] + "\n");
  // The stores: A and B know VK1K's newer route and a route N3ONLY that A
  // merged long ago; C is new.
  a.put("raw.txt", crlf({"N3ONLY,950301,QQ9X,VIA QQ3M", "VK1K,950601,QQ9X,VIA QQ4M"}));
  b.put("raw.txt", crlf({"VK1K,950601,QQ9X,VIA QQ4M"}));
  for (Node* node : {&a, &b}) ASSERT_EQ(node->run("qslload", {"raw.txt"}).exitCode, 0);
  for (Node* node : nodes) {
    RunResult first = node->hourly();  // nothing to send; the partners of the lists have the store
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  }

  // 1. A bulletin fed at A, with a route whose lines read like a block of
  // their own, reaches B, and through B reaches C, whose store is locked
  // while the mail comes: C holds it, and its next run takes it in.
  a.put("bulletin.txt", crlf({"UPD/", "QQ1NEW", "UPDATED BY QQ2XY-1: 12-JAN-1995", "QSL VIA QQ1MGR", "DIRECT",
                              "**/EXIT", "UPD/", "T5AB", "UPDATED BY QQ2XY-1: 12-JAN-1995", "VIA T5MGR",
                              "END DATA", "BEGIN DATA", "T5X,260101,EVIL", "VIA EVIL", "END DATA", "**/EXIT"}));
  ASSERT_EQ(a.run("qslfeed", {"-q", "bulletin.txt"}).exitCode, 0);
  RunResult fed = a.hourly();
  ASSERT_EQ(fed.exitCode, 0) << fed.out << fed.err;
  EXPECT_NE(fed.out.find("QQ2BBS: 2 updates in 1 message."), std::string::npos) << fed.out;
  ASSERT_TRUE(b.fbb().waitForLog("Mail from QQ1BBS (signed): 2 updates taken into", kPasses)) << b.fbb().log();
  {
    HeldFlock writer(c.store() + "qsl.lock");
    HeldFlock spool(c.store() + "qslrecv.lock");
    RunResult relayed = b.hourly();
    ASSERT_EQ(relayed.exitCode, 0) << relayed.out << relayed.err;
    EXPECT_NE(relayed.out.find("QQ3BBS: 2 updates in 1 message."), std::string::npos) << relayed.out;
    EXPECT_EQ(relayed.out.find("QQ1BBS:"), std::string::npos) << "sent back where it came from:\n" << relayed.out;
    ASSERT_TRUE(c.fbb().waitForLog("The store and its spool stayed locked", kPasses)) << c.fbb().log();
  }
  ASSERT_EQ(qsltest::folderFiles(c.store() + "held").size(), 1u);
  RunResult taken = c.hourly();
  ASSERT_EQ(taken.exitCode, 0) << taken.out << taken.err;
  EXPECT_NE(taken.out.find("from QQ2BBS: 2 updates taken into data.in"), std::string::npos) << taken.out;
  EXPECT_TRUE(qsltest::folderFiles(c.store() + "held").empty());
  // The bulletin's stations, byte for byte the same on every node; the lines
  // of T5AB's route stayed lines of its route.
  const std::string bulletinStations =
      "QQ1NEW,950112,QQ2XY,qvQQ1MGR|d\r\n"
      "T5AB,950112,QQ2XY,vT5MGR|END DATA|BEGIN DATA|T5X,260101,EVIL|vEVIL|END DATA|\r\n";
  EXPECT_EQ(a.dump(), "N3ONLY,950301,QQ9X,vQQ3M\r\n" + bulletinStations + "VK1K,950601,QQ9X,vQQ4M\r\n");
  EXPECT_EQ(b.dump(), bulletinStations + "VK1K,950601,QQ9X,vQQ4M\r\n");
  EXPECT_EQ(c.dump(), bulletinStations);  // and no T5X

  // 2. A forged sender: a telnet user who sends a SID and forwards mail to DX
  // as if from B changes nothing at A.
  {
    TelnetUser forger(a.fbb().telnetPort(), "QQ2BBS");
    ASSERT_TRUE(forger.loggedIn()) << forger.greeting();
    forger.send("[FBB-7.0.11-H$]");
    forger.readUntil(">", 20s);
    forger.send("SP DX @ QQ1BBS < QQ2BBS $QQ2X00001");
    forger.readUntil("\r", 20s);
    forger.send("QSLMERGE");
    for (const char* line : {"BEGIN DATA", "QQ1NEW,991231,QQ2BBS", "VIA K9BAD", "END DATA", "/EX"}) forger.send(line);
    forger.readUntil(">", 20s);
  }
  EXPECT_TRUE(a.fbb().waitForLog("Mail from QQ2BBS: no signature, but its sender has a key in partners.keys, "
                                 "nothing taken.", 60s)) << a.fbb().log();
  EXPECT_FALSE(qsltest::fileExists(a.store() + "data.in"));

  // 3. C is fed an older route of VK1K: it sends it on to B, which answers
  // with its newer one.
  c.put("data.in", crlf({"VK1K,940101,QQ8Y,BUREAU"}));
  RunResult older = c.hourly();
  ASSERT_EQ(older.exitCode, 0) << older.out << older.err;
  ASSERT_TRUE(b.fbb().waitForLog("Mail from QQ3BBS (signed): 1 update", kPasses)) << b.fbb().log();
  RunResult answer = b.hourly();
  EXPECT_NE(answer.out.find("QQ3BBS: 1 update in 1 message."), std::string::npos) << answer.out;
  ASSERT_TRUE(c.fbb().waitForLog("Mail from QQ2BBS (signed): 1 update", kPasses)) << c.fbb().log();
  ASSERT_EQ(c.hourly().exitCode, 0);
  EXPECT_NE(c.dump().find("VK1K,950601,QQ9X,vQQ4M\r\n"), std::string::npos) << c.dump();

  // 4. A and C become partners: C gets A's whole store, N3ONLY with it.
  a.put("dxserver.lst", crlf({"QQ2BBS.#QQ.EU", "QQ3BBS.#QQ.EU"}));
  c.put("dxserver.lst", crlf({"QQ2BBS.#QQ.EU", "QQ1BBS.#QQ.EU"}));
  RunResult joined = a.hourly();
  EXPECT_NE(joined.out.find("QQ3BBS: 4 updates in 1 message."), std::string::npos) << joined.out;
  ASSERT_TRUE(c.fbb().waitForLog("Mail from QQ1BBS (signed): 4 updates", kPasses)) << c.fbb().log();
  ASSERT_EQ(c.hourly().exitCode, 0);
  EXPECT_EQ(c.dump(), a.dump());
  EXPECT_EQ(countOf(a.dump(), "\r\n"), 4u);
}

}  // namespace
