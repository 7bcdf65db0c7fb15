// qslrecv as FBB runs it: the server folder as current directory, ORBELDX
// naming the store's folder, one argument naming the message file that FBB
// wrote. data.in, the spool, the message file, standard error and the exit
// code are checked byte for byte.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/faults.h"
#include "tests/support/output_to.h"
#include "tests/support/run.h"
#include "tests/support/waits.h"

namespace {

using qsltest::crlf;
using qsltest::HeldFlock;
using qsltest::RunResult;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A message as FBB hands it over: LF lines from FBB (header and title), the
// body with the CR LF lines it came with.
std::string fbbMessage(const std::string& header, const std::vector<std::string>& body) {
  return header + "\nQSLMERGE\n" + crlf(body) + "/EX\n";
}

std::vector<std::string> block(const std::string& callsignLine, const std::vector<std::string>& info) {
  return std::vector<std::string>{"BEGIN DATA", callsignLine} + info + std::vector<std::string>{"END DATA", ""};
}

const std::vector<std::string> kNotice = {"QSLMERGE 1.1  (c) the QSL route suite's authors", ""};

class QslrecvTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;

  void SetUp() override {
    qsltest::makeDir(scratch.file("store"));
    qsltest::makeDir(scratch.file("server"));
    qsltest::makeDir(scratch.file("fbb"));
    put("dxserver.lst", crlf({"QQ5BBS.#QQ.EU", "QQ1BBS.#QQ.EU"}));
  }
  std::string storeFile(const std::string& name) const { return scratch.file("store/" + name); }
  std::string messageFile() const { return scratch.file("fbb/l_serv01.in"); }
  std::string read(const std::string& name) const { return qsltest::readFile(storeFile(name)); }
  void put(const std::string& name, const std::string& bytes) const { qsltest::writeFile(storeFile(name), bytes); }
  bool exists(const std::string& name) const { return qsltest::fileExists(storeFile(name)); }

  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch.file("server");
    o.environment["ORBELDX"] = scratch.file("store");
    return o;
  }
  RunResult runOn(const std::vector<std::string>& args) const { return qsltest::runProgram("qslrecv", args, options()); }
  RunResult receive(const std::string& messageBytes) const {
    qsltest::writeFile(messageFile(), messageBytes);
    return runOn({messageFile()});
  }
  std::string taken(int updates, const std::string& into, int skipped, const std::string& sender = "QQ1BBS",
                    const std::string& trust = "unsigned") const {
    return "Mail from " + sender + " (" + trust + "): " + std::to_string(updates) +
           (updates == 1 ? " update" : " updates") + " taken into " + storeFile(into) + ", " + std::to_string(skipped) +
           (skipped == 1 ? " block" : " blocks") + " skipped.\n";
  }
  // The messages held in the store's held/ folder, by name.
  std::map<std::string, std::string> held() const {
    std::map<std::string, std::string> messages;
    if (!exists("held")) return messages;
    for (const auto& entry : std::filesystem::directory_iterator(storeFile("held")))
      messages[entry.path().filename().string()] = qsltest::readFile(entry.path().string());
    return messages;
  }
  std::vector<std::string> heldBytes() const {
    std::vector<std::string> bytes;
    for (const auto& [name, message] : held()) bytes.push_back(message);
    return bytes;
  }
};

TEST_F(QslrecvTest, EachBlockOfAPartnersMessageBecomesAnEncodedUpdateLine) {
  RunResult run = receive(fbbMessage(
      "SP DX < QQ1BBS",
      std::vector<std::string>{"R:951231/1200Z @:QQ1BBS.#QQ.EU", "", kNotice[0], ""} + block("QQ1AB,950601,QQ9X", {"VIA QQ3M", "QSL DIRECT"}) +
          block("QQ2AB,950602,UNKNOWN", {"BOX QQ2AB 12", "", "MONTREAL, QUEBEC"}) + block("QQ3AB,950603,QQ9X", {}) +
          block("QQ4AB/P,950604,QQ9X-1", {"SILENT KEY", "QSL VIA THE BURO"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, taken(4, "data.in", 0));
  EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,vQQ3M|qd", "QQ2AB,950602,UNKNOWN,ac 12||MONTREAL, QC",
                                   "QQ3AB,950603,QQ9X,", "QQ4AB/P,950604,QQ9X-1,k|qvTHE b"}));
  EXPECT_FALSE(qsltest::fileExists(messageFile()));
  EXPECT_FALSE(exists("qslrecv.in"));
}

TEST_F(QslrecvTest, OnlyPartnersAreHeard) {
  struct Case {
    std::string header;
    std::string err;  // empty: taken from QQ1BBS
  };
  const std::vector<Case> cases = {
      {"SP DX < QQ1BBS", ""},
      {"SP DX @ QQ7BBS < QQ1BBS", ""},
      {"SP DX @ QQ7BBS.#QQ.EU < QQ1BBS", ""},
      {"SP DX < qq1bbs", "qq1bbs"},
      {"SP DX < QQ1BBS-3", "QQ1BBS-3"},
      {"SP DX < K1USR", "Mail from K1USR: not a partner in dxserver.lst, nothing taken.\n"},
      {"SP DX < QQ1BB", "Mail from QQ1BB: not a partner in dxserver.lst, nothing taken.\n"},
      {"SP DX < QQ1BBSX", "Mail from QQ1BBSX: not a partner in dxserver.lst, nothing taken.\n"},
      {"SP DX < QQ1BBS.#QQ.EU", "Mail from QQ1BBS.#QQ.EU: not a partner in dxserver.lst, nothing taken.\n"},
      {"SP DX < #QQ", "Mail from #QQ: not a partner in dxserver.lst, nothing taken.\n"},
      {"SP DX @ QQ1BBS < K1USR", "Mail from K1USR: not a partner in dxserver.lst, nothing taken.\n"},
      {"SP DX", "Mail without a sender: nothing taken.\n"},
      {"SP DX < ", "Mail without a sender: nothing taken.\n"},
      {"", "Mail without a sender: nothing taken.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    std::filesystem::remove(storeFile("data.in"));
    RunResult run = receive(fbbMessage(c.header, kNotice + block("QQ1AB,950601,QQ9X", {"BUREAU"})));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(qsltest::fileExists(messageFile()));
    if (c.err.empty() || !c.err.starts_with("Mail")) {
      EXPECT_EQ(run.err, taken(1, "data.in", 0, c.err.empty() ? "QQ1BBS" : c.err));
      EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,b"}));
    } else {
      EXPECT_EQ(run.err, c.err);
      EXPECT_FALSE(exists("data.in"));
    }
  }
  // A partner list that cannot be read keeps the message for a second look:
  // held, and kept by FBB (10).
  std::filesystem::remove(storeFile("dxserver.lst"));
  qsltest::makeDir(storeFile("dxserver.lst"));
  std::string message = fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"}));
  RunResult unreadable = receive(message);
  EXPECT_EQ(unreadable.exitCode, 10);
  EXPECT_EQ(unreadable.err, "Runtime error 5 at opening " + storeFile("dxserver.lst") + ".\n");
  EXPECT_EQ(qsltest::readFile(messageFile()), message);
  EXPECT_EQ(heldBytes(), std::vector<std::string>{message});
  std::filesystem::remove(storeFile("dxserver.lst"));
  std::filesystem::remove_all(storeFile("held"));
  // Without a partner list nobody is heard.
  std::filesystem::remove(storeFile("dxserver.lst"));
  std::filesystem::remove(storeFile("data.in"));
  RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "Mail from QQ1BBS: not a partner in dxserver.lst, nothing taken.\n");
  EXPECT_FALSE(exists("data.in"));
  EXPECT_FALSE(qsltest::fileExists(messageFile()));
}

// A malformed block is skipped and counted; the whole blocks around it are kept.
TEST_F(QslrecvTest, AMalformedBlockIsSkippedAndTheOthersKept) {
  const std::vector<std::string> good = block("QQ1AB,950601,QQ9X", {"BUREAU"});
  const std::string goodLine = "QQ1AB,950601,QQ9X,b";
  struct Case {
    const char* what;
    std::vector<std::string> body;
    int skipped;
    bool last = false;  // the body ends the message
  };
  const std::vector<Case> cases = {
      {"no END DATA before the next block", {"BEGIN DATA", "QQ2AB,950601,QQ9X", "DIRECT"}, 1},
      {"no END DATA before the message ends", {"BEGIN DATA", "QQ2AB,950601,QQ9X", "DIRECT"}, 1, true},
      {"END DATA where the callsign line should be", {"BEGIN DATA", "END DATA"}, 1},
      {"an empty line there", {"BEGIN DATA", "", "QQ2AB,950601,QQ9X", "DIRECT", "END DATA"}, 1},
      {"an info line there", block("VIA QQ3M", {"DIRECT"}), 1},
      {"a callsign of 11", block("QQ2ABCDEFGH,950601,QQ9X", {"DIRECT"}), 1},
      {"an empty callsign", block(",950601,QQ9X", {"DIRECT"}), 1},
      {"a date of five digits", block("QQ2AB,95061,QQ9X", {"DIRECT"}), 1},
      {"a date of seven", block("QQ2AB,9506011,QQ9X", {"DIRECT"}), 1},
      {"a date with a slash", block("QQ2AB,06/01/95,QQ9X", {"DIRECT"}), 1},
      {"a by of 8", block("QQ2AB,950601,QQ9XYZAB", {"DIRECT"}), 1},
      {"an empty by", block("QQ2AB,950601,", {"DIRECT"}), 1},
      {"a fourth field", block("QQ2AB,950601,QQ9X,DIRECT", {}), 1},
      {"two fields", block("QQ2AB,950601", {"DIRECT"}), 1},
      // A line that a reader could take for a marker is never written so by a
      // sender: here it is a block someone made up.
      {"a marker in another case inside", block("QQ2AB,950601,QQ9X", {"end data", "QQ5X,950601,EVIL", "DIRECT"}), 1},
      {"a marker with blanks inside", block("QQ2AB,950601,QQ9X", {" BEGIN  DATA"}), 1},
      {"a marker with a tab as callsign line", block("END\tDATA", {}), 1},
      {"three bad ones", block("QQ2AB,9506011,QQ9X", {}) + block("QQ3AB,,QQ9X", {}) + block("QQ4AB,950601,,", {}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(storeFile("data.in"));
    RunResult run = receive(fbbMessage("SP DX < QQ1BBS", c.last ? kNotice + good + good + c.body : kNotice + good + c.body + good));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, taken(2, "data.in", c.skipped));
    EXPECT_EQ(read("data.in"), crlf({goodLine, goodLine}));
  }
}

TEST_F(QslrecvTest, LinesOutsideBlocksAndAfterTheEndAreIgnored) {
  RunResult run = receive(fbbMessage(
      "SP DX < QQ1BBS", std::vector<std::string>{"BEGIN DATA!", "QQ9AB,950601,QQ9X", "END DATA", "begin data", "QQ8AB,950601,QQ9X", "END DATA",
                         "END DATA"} +
                            block("QQ1AB,950601,QQ9X", {"BUREAU"}) + std::vector<std::string>{"/ex"} +
                            block("QQ2AB,950601,QQ9X", {"BUREAU"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, taken(1, "data.in", 0));
  EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,b"}));
  // A partner's message without any block adds nothing and still goes.
  run = receive(fbbMessage("SP DX < QQ1BBS", {"Hello"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "Mail from QQ1BBS (unsigned): 0 updates taken, 0 blocks skipped.\n");
  EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,b"}));
  EXPECT_FALSE(qsltest::fileExists(messageFile()));
}

TEST_F(QslrecvTest, AnUpdateLineIsCutTo255) {
  std::string text(100, 'X');
  RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {text, text, text})));
  EXPECT_EQ(run.exitCode, 0);
  std::string line = "QQ1AB,950601,QQ9X," + text + "|" + text + "|" + text;
  EXPECT_EQ(read("data.in"), crlf({line.substr(0, 255)}));
}

TEST_F(QslrecvTest, TheLinesFollowWhatDataInHolds) {
  for (const std::string& before : {std::string("QQ7AB,950101,QQ9X,d\r\n"), std::string("QQ7AB,950101,QQ9X,d")}) {
    put("data.in", before);
    RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"})));
    EXPECT_EQ(run.exitCode, 0);
    // A torn last line is ended first, so the new line stands on its own.
    EXPECT_EQ(read("data.in"), crlf({"QQ7AB,950101,QQ9X,d", "QQ1AB,950601,QQ9X,b"}));
  }
}

// While another writer holds the store, the lines wait in the spool; the next
// writer takes them in before its own.
TEST_F(QslrecvTest, WhileTheStoreIsBusyTheLinesWaitInTheSpool) {
  put("data.in", crlf({"QQ7AB,950101,QQ9X,d"}));
  {
    HeldFlock writer(storeFile("qsl.lock"));
    RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"})));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, taken(1, "qslrecv.in", 0));
    run = receive(fbbMessage("SP DX < QQ5BBS", block("QQ2AB,950601,QQ9X", {"DIRECT"})));
    EXPECT_EQ(run.err, taken(1, "qslrecv.in", 0, "QQ5BBS"));
    EXPECT_FALSE(qsltest::fileExists(messageFile()));
    EXPECT_EQ(read("data.in"), crlf({"QQ7AB,950101,QQ9X,d"}));
    EXPECT_EQ(read("qslrecv.in"), crlf({"QQ1AB,950601,QQ9X,b", "QQ2AB,950601,QQ9X,d"}));
  }
  RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ3AB,950601,QQ9X", {"PIRATE"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, taken(1, "data.in", 0));
  EXPECT_EQ(read("data.in"),
            crlf({"QQ7AB,950101,QQ9X,d", "QQ1AB,950601,QQ9X,b", "QQ2AB,950601,QQ9X,d", "QQ3AB,950601,QQ9X,p"}));
  EXPECT_FALSE(exists("qslrecv.in"));
}

// The next writer of data.in, qslfeed or qslmerge, takes the spool in first,
// right after it takes the writer lock.
TEST_F(QslrecvTest, TheNextWriterTakesTheSpoolInFirst) {
  for (const std::string writer : {"qslfeed", "qslmerge"}) {
    SCOPED_TRACE(writer);
    put("data.in", crlf({"QQ7AB,950101,QQ9X,d"}));
    {
      HeldFlock held(storeFile("qsl.lock"));
      RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"}) +
                                                               block("QQ2AB,950601,QQ9X", {"VIA QQ3M"})));
      ASSERT_EQ(run.err, taken(2, "qslrecv.in", 0));
    }
    qsltest::RunOptions o;
    o.workingDirectory = scratch.file("store");
    o.environment["ORBELDX"] = scratch.file("store");
    o.environment["FBBCONF"] = scratch.file("none.conf");
    o.environment["LC_ALL"] = "C";
    if (writer == "qslfeed") {
      qsltest::writeFile(scratch.file("store/bulletin.txt"),
                         crlf({"UPD/QSL", "QQ4AB", "DIRECT", "**/EXIT"}));
      RunResult run = qsltest::runProgram("qslfeed", {"-q", "bulletin.txt"}, o);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(read("data.in"),
                crlf({"QQ7AB,950101,QQ9X,d", "QQ1AB,950601,QQ9X,b", "QQ2AB,950601,QQ9X,vQQ3M", "QQ4AB,,,d|"}));
    } else {
      RunResult run = qsltest::runProgram("qslmerge", {"-q"}, o);
      EXPECT_EQ(run.exitCode, 6) << run.err;  // merged; no FBB configuration to forward with
      EXPECT_NE(run.out.find("\n3 new or updated records.\n"), std::string::npos) << run.out;
      EXPECT_FALSE(exists("data.in"));
    }
    EXPECT_FALSE(exists("qslrecv.in"));
  }
}

// The wait that could close a circle: FBB holds its import lock and runs
// qslrecv, while a qslmerge holds the writer lock and waits for FBB's lock.
// qslrecv does not wait for either: its lines go to the spool at once, and
// the next qslmerge takes them in.
TEST_F(QslrecvTest, WhileQslmergeWaitsForFbbsLockTheLinesGoToTheSpool) {
  std::string store = scratch.file("store");
  qsltest::writeFile(scratch.file("store/init.srv"),
                     crlf({"QQ2BBS.#QQ.EU", "0", "JN00AA", "Sometown", "/f/system/", "/f/mail/", "/f/binmail/",
                           "*,*,/f/users/", "/f/yapp/", "/f/docs/", "Sysop", "QQ9OP", "*****", "mail.in"}));
  put("data.new", crlf({"QQ7AB,950101,QQ9X,d"}));
  put("mail.lck", "");  // FBB's lock, as FBB holds it while it imports
  qsltest::RunOptions o;
  o.workingDirectory = store;
  o.environment["ORBELDX"] = store;
  o.environment["FBBCONF"] = scratch.file("none.conf");
  auto waitingMerge = std::async(std::launch::async, [o] { return qsltest::runProgram("qslmerge", {"-q"}, o); });
  // qslmerge holds the writer lock from its start; see it held.
  ASSERT_TRUE(qsltest::pollUntil([&] { return qsltest::flockIsHeld(storeFile("qsl.lock")); }))
      << "qslmerge never took the writer lock";

  RunResult run = receive(fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, taken(1, "qslrecv.in", 0));
  EXPECT_EQ(waitingMerge.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "qslmerge did not wait";

  std::filesystem::remove(storeFile("mail.lck"));  // FBB is done
  EXPECT_EQ(waitingMerge.get().exitCode, 0);
  EXPECT_EQ(read("qslrecv.in"), crlf({"QQ1AB,950601,QQ9X,b"}));
  RunResult next = qsltest::runProgram("qslmerge", {"-q"}, o);
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_FALSE(exists("qslrecv.in"));
  EXPECT_EQ(read("data.new"), crlf({"QQ7AB,950101,QQ9X,d", "QQ1AB,950601,QQ9X,b"}));
}

// When the spool stays locked too (a writer stopped in its intake), nothing is
// taken: the message is held, FBB keeps it too (10), and the next writer
// takes it in, once. Waits out both locks' ten seconds.
using QslrecvSlow = QslrecvTest;
TEST_F(QslrecvSlow, WhenBothLocksStayHeldTheMessageIsHeldAndTheNextWriterTakesIt) {
  std::string message = fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"}));
  {
    HeldFlock writer(storeFile("qsl.lock"));
    HeldFlock spool(storeFile("qslrecv.lock"));
    RunResult run = receive(message);
    EXPECT_EQ(run.exitCode, 10);
    ASSERT_EQ(held().size(), 1u);
    std::string name = held().begin()->first;
    EXPECT_EQ(run.err, "The store and its spool stayed locked (" + storeFile("qslrecv.lock") +
                           "): nothing taken yet, the message is held in " + storeFile("held/" + name) + ".\n");
    EXPECT_EQ(qsltest::readFile(messageFile()), message);
    EXPECT_EQ(heldBytes(), std::vector<std::string>{message});
    EXPECT_FALSE(exists("data.in"));
    EXPECT_FALSE(exists("qslrecv.in"));
  }
  // The next message goes in as usual, and takes the held one in before it.
  RunResult next = receive(fbbMessage("SP DX < QQ1BBS", block("QQ2AB,950601,QQ9X", {"DIRECT"})));
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_NE(next.err.find(" from QQ1BBS: 1 update taken into data.in, 0 blocks skipped.\n"), std::string::npos)
      << next.err;
  EXPECT_TRUE(next.err.ends_with(taken(1, "data.in", 0))) << next.err;
  EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,b", "QQ2AB,950601,QQ9X,d"}));
  EXPECT_TRUE(held().empty());
  EXPECT_EQ(receive(fbbMessage("SP DX < QQ1BBS", {})).exitCode, 0);
  EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,b", "QQ2AB,950601,QQ9X,d"}));
}

// A write that fails (a full disk) leaves data.in or the spool as it was; the
// message is held, FBB keeps it too (10), and the first writer after the disk
// has room again takes it in, once.
TEST_F(QslrecvTest, AFailedWriteHoldsTheMessageUntilALaterRunTakesIt) {
  std::string why = qsltest::straceUnusableReason();
  if (!why.empty()) GTEST_SKIP() << why;
  std::string waiting = crlf({"QQ7AB,950101,QQ9X,d"});
  std::string message = fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"}) +
                                                          block("QQ2AB,950601,QQ9X", {"DIRECT"}));
  for (const char* target : {"data.in", "qslrecv.in", "a new data.in"}) {
    SCOPED_TRACE(target);
    std::filesystem::remove(storeFile("data.in"));
    std::filesystem::remove(storeFile("qslrecv.in"));
    bool spooled = std::string(target) == "qslrecv.in";
    bool existed = std::string(target) != "a new data.in";
    std::string file = spooled ? "qslrecv.in" : "data.in";
    if (existed) put(file, waiting);
    {
      std::unique_ptr<HeldFlock> writer;
      if (spooled) writer = std::make_unique<HeldFlock>(storeFile("qsl.lock"));
      qsltest::writeFile(messageFile(), message);
      qsltest::RunOptions traced = options();
      traced.launcher = qsltest::straceInjecting("pwrite64", "ENOSPC", 1, storeFile(file));
      RunResult run = qsltest::runProgram("qslrecv", {messageFile()}, traced);
      EXPECT_EQ(run.exitCode, 10);
      EXPECT_EQ(run.err, "Runtime error 101 at writing " + storeFile(file) + ".\n");
      EXPECT_EQ(exists(file), existed);
      if (existed) {
        EXPECT_EQ(read(file), waiting);
      }
      EXPECT_EQ(qsltest::readFile(messageFile()), message);
      EXPECT_EQ(heldBytes(), std::vector<std::string>{message});
    }
    // Room again: the next writer takes the held message in, once.
    qsltest::RunOptions o = options();
    o.workingDirectory = scratch.file("store");
    qsltest::writeFile(scratch.file("store/bulletin.txt"), crlf({"UPD/QSL", "QQ4AB", "DIRECT", "**/EXIT"}));
    RunResult feed = qsltest::runProgram("qslfeed", {"-q", "bulletin.txt"}, o);
    EXPECT_EQ(feed.exitCode, 0) << feed.err;
    std::string before = existed ? std::string("QQ7AB,950101,QQ9X,d\r\n") : std::string();
    EXPECT_EQ(read("data.in"), before + crlf({"QQ1AB,950601,QQ9X,b", "QQ2AB,950601,QQ9X,d", "QQ4AB,,,d|"}));
    EXPECT_TRUE(held().empty());
    EXPECT_FALSE(exists("qslrecv.in"));
  }
}

// A stop signal (FBB's own SIGTERM, a sysop's HUP or INT) ends the run with 10,
// the message held: FBB keeps it too.
TEST_F(QslrecvTest, AStopSignalHoldsTheMessage) {
  std::string why = qsltest::straceUnusableReason();
  if (!why.empty()) GTEST_SKIP() << why;
  for (const char* signal : {"SIGTERM", "SIGHUP", "SIGINT"}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(storeFile("held"));
    std::string message = fbbMessage("SP DX < QQ1BBS", block("QQ1AB,950601,QQ9X", {"BUREAU"}));
    qsltest::writeFile(messageFile(), message);
    qsltest::RunOptions traced = options();
    traced.launcher = qsltest::straceInjecting("fsync", signal, 1);  // the held copy's
    RunResult run = qsltest::runProgram("qslrecv", {messageFile()}, traced);
    EXPECT_EQ(run.exitCode, 10);
    ASSERT_EQ(held().size(), 1u);
    EXPECT_EQ(run.err, "Stopped by a signal: the message is held in " + storeFile("held/" + held().begin()->first) +
                           ".\n");
    EXPECT_EQ(heldBytes(), std::vector<std::string>{message});
    EXPECT_EQ(qsltest::readFile(messageFile()), message);
    EXPECT_FALSE(exists("data.in"));
  }
}

// No input names a file: whatever the message holds, only data.in and the
// locks appear in the store's folder, nothing in the server folder, and the
// message file is gone.
TEST_F(QslrecvTest, ItWritesOnlyInTheStoresFolder) {
  RunResult run = receive(fbbMessage("SP DX < QQ1BBS",
                                     block("../x,950601,QQ9X", {"/etc/passwd"}) +
                                         block("QQ1AB,950601,../../y", {"$(touch z)", "%s%s%n"}) +
                                         block("data.in,950601,QQ9X", {"qslrecv.in"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, taken(3, "data.in", 0));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
    names.insert(std::filesystem::relative(entry.path(), scratch.path()).string());
  EXPECT_EQ(names, (std::set<std::string>{"fbb", "server", "store", "store/data.in", "store/data.in.append",
                                          "store/dxserver.lst", "store/held", "store/qsl.lock",
                                          "store/qslrecv.lock", "store/received.from"}));
}

TEST_F(QslrecvTest, TheCommandLine) {
  std::string usage =
      "Usage:  qslrecv file\n\n"
      "Takes the QSL route updates of a partner's DX mail, which FBB hands over in file, into the store's "
      "data.in.\n";
  std::string help = usage + "\nOptions:\n"
                             "  -h, --help     show this help and exit\n"
                             "      --version  show the version and exit\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, usage},
      {{""}, usage},
      {{"a", "b"}, usage},
      {{"-x"}, "Unknown option -x.\n" + help},
      {{"--quiet", "f"}, "Unknown option --quiet.\n" + help},
  };
  for (const Case& c : cases) {
    RunResult run = runOn(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  RunResult asked = runOn({"--help"});
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_EQ(asked.out, help);
  RunResult version = runOn({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("qslrecv ")) << version.out;
  RunResult missing = runOn({scratch.file("fbb/none")});
  EXPECT_EQ(missing.exitCode, 10);
  EXPECT_EQ(missing.err, "Runtime error 2 at opening " + scratch.file("fbb/none") + ".\n");
  EXPECT_FALSE(exists("data.in"));
}

}  // namespace
