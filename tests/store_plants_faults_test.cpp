// The store against its own group: the shared setup (the store's folder
// root:qsltest, mode 2775), a member of the group (the unprivileged user
// qsltest) plants something under a name a program opens in DataDir (a symlink
// to a file or a folder outside, a dangling symlink, a FIFO, a folder; root adds
// a device), and root runs each program as cron or FBB would. For every plant,
// name and program: nothing outside the store is changed or created, the run
// ends within its bound (a FIFO never blocks), a run that fails says so naming
// the planted file, and with the plant taken away the store answers each
// station with its old or its new text and checks sound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/qslstore_fixture.h"
#include "tests/support/accounts.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

namespace fs = std::filesystem;
using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;

// A run that takes longer than this is taken for a hang (it is killed).
constexpr int kBoundSeconds = 20;
const std::string kMessageName = "(qslrecv's message)";

const std::vector<std::string> kCallsigns = {"K1ABC", "K2XYZ", "W2DEF", "VE3GHI", "G4JKL", "K9NEW", "W9NEW"};

struct Plant {
  std::string kind;
  std::string shell;  // made with: sh -c 'rm -rf -- "$0" && SHELL "$0"' PATH (OUTSIDE stands for the outside folder)
  bool byRoot = false;
};
const std::vector<Plant> kPlants = {
    {"symlink to a file outside", "ln -s OUTSIDE/secret"},
    {"symlink to a folder outside", "ln -s OUTSIDE"},
    {"dangling symlink", "ln -s OUTSIDE/made-through-the-link"},
    {"FIFO", "mkfifo"},
    {"folder", "mkdir"},
    {"device", "mknod -m 666 --", true},  // the arguments follow the path: see plantCommand
};

const std::vector<std::string> kNames = {"data.K",      "temp.out",     "temp2.out",     "data10.dat",   "data.in",
                                         "data.wrk",    "data.new",     "dxserver.lst",  "qsl.lock",     "qslrecv.in",
                                         "qslrecv.lock", "qslimport.tmp", "qsl.conf",    "qslfilter.lst",
                                         "qslfilter.next", "qslusers.lst", "updates.log", "qslreply.out",
                                         "qslreply.lock", "lookups.day", "bulletins",    kMessageName};

struct ProgramRun {
  std::string name, program;
  std::vector<std::string> args;  // RAW, BULLETIN, MESSAGE, LOG, DOS and BODY stand for the test's files
  bool intoEmptyStore = false;
};
const std::vector<ProgramRun> kRuns = {
    {"qslmerge", "qslmerge", {}},
    {"qslmerge reuse", "qslmerge", {"reuse"}},
    {"qslload", "qslload", {"RAW"}},
    {"qslfeed", "qslfeed", {"BULLETIN"}},
    {"qslrecv", "qslrecv", {"MESSAGE"}},
    {"orbeldx", "orbeldx", {"K1ABC", "W2DEF", "VE3GHI"}},
    {"orbeldx --manager", "orbeldx", {"--manager", "W1XX"}},
    {"qslgate", "qslgate", {"QQ1USR", "1", "QQ1BBS", "0", "K1ABC"}},
    {"qslvia", "qslvia", {"LOG"}},
    {"qslstore check", "qslstore", {"check"}},
    {"qslstore stats", "qslstore", {"stats"}},
    {"qslstore dump", "qslstore", {"dump"}},
    {"qslstore compact", "qslstore", {"compact"}},
    {"qslstore delete", "qslstore", {"delete", "K2XYZ"}},
    {"qslstore import-dos", "qslstore", {"import-dos", "DOS"}, true},
    {"qslfilter", "qslfilter", {"BODY", "B", "QQ5XY", "QSL", "0"}},
    {"qslfeed --spool", "qslfeed", {"--spool"}},
};
// Whether the run failed. FBB's programs end with 0 whatever happens and say
// why on standard error, where qslfilter also names the bulletin it spooled.
bool runFailed(const std::string& program, const RunResult& run) {
  if (program == "qslgate") return !run.err.empty();
  if (program == "qslfilter") return run.err.find(" spooled as ") == std::string::npos;
  return run.exitCode != 0;
}

class StorePlantsTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string base = scratch.file("base");        // the store as the day begins
  std::string store = scratch.file("store");      // each trial's copy
  std::string outside = scratch.file("outside");  // root's own, outside the store
  std::string fbb = scratch.file("fbb");          // where FBB leaves qslrecv's message
  std::optional<qsltest::Account> account;
  std::map<std::string, std::string> before;                        // answers by callsign
  std::map<std::string, std::map<std::string, std::string>> clean;  // by run: answers after a run without plants

  void SetUp() override {
    std::string whyNot;
    account = qsltest::unprivilegedAccount(whyNot);
    if (!account) GTEST_SKIP() << whyNot;
    ::chmod(scratch.path().c_str(), 0755);
    for (const std::string& folder : {base, outside, fbb}) qsltest::makeDir(folder);
    qsltest::writeFile(outside + "/secret", "root's own file\n");
    ::chmod((outside + "/secret").c_str(), 0600);
    qsltest::writeFile(scratch.file("raw"), crlf({"K1ABC,950101,QQ1,VIA W1XX", "K2XYZ,950101,QQ1,BUREAU",
                                                  "W2DEF,960202,QQ2,VIA W1XX|OR DIRECT", "VE3GHI,970303,QQ3,DIRECT",
                                                  "G4JKL,980404,QQ4,QSL VIA EA5X"}));
    RunResult load = qsltest::runProgram("qslload", {scratch.file("raw")}, options(base));
    ASSERT_EQ(load.exitCode, 0) << load.err;
    qsltest::writeFile(base + "/data.in", crlf({"K1ABC,990101,QQ5,VIA W9ZZ", "K9NEW,990101,QQ5,DIRECT"}));
    qsltest::writeFile(base + "/dxserver.lst", crlf({"QQ5BBS.#QQ.EU"}));
    qsltest::writeFile(scratch.file("updates"), crlf({"W9NEW,990202,QQ6,VIA K1ABC", "W2DEF,990202,QQ6,BUREAU"}));
    qsltest::writeFile(scratch.file("bulletin"), "UPD/QSL\r\nW9NEW\r\nQSL VIA K1ABC\r\n**/EXIT\r\n");
    qsltest::writeFile(scratch.file("body"), crlf({"UPD/QSL", "W9NEW", "QSL VIA K1ABC", "**/EXIT"}));
    qsltest::writeFile(scratch.file("log.adi"), "<CALL:5>K1ABC <QSO_DATE:8>20261230 <EOR>\n");
    qsltest::writeFile(scratch.file("init.srv"), qslmergetest::initSrv("QQ1BBS.#QQ.EU", "mail.in"));
    qsltest::makeDir(scratch.file("dos"));
    for (const auto& [name, bytes] : qsltest::dosStore()) qsltest::writeFile(scratch.file("dos/" + name), bytes);
    // The shared setup: the group may write the folder and its files.
    qsltest::giveTo(base, 0, account->gid);
    ::chmod(base.c_str(), 02775);
    for (const auto& [name, bytes] : qsltest::folderFiles(base)) ::chmod((base + "/" + name).c_str(), 0664);
    qsltest::giveTo(fbb, account->uid, account->gid);
    before = qsltest::answersByCallsign(base, kCallsigns);
    for (const ProgramRun& run : kRuns) {
      prepare(run);
      RunResult done = qsltest::runProgram(run.program, argsOf(run), bounded(options(store)));
      ASSERT_TRUE(done.exitCode == 0 || (run.name == "qslstore dump" && done.exitCode == 1))
          << run.name << ": " << done.exitCode << " " << done.err << done.out;
      clean[run.name] = qsltest::answersByCallsign(store, kCallsigns);
    }
  }

  RunOptions options(const std::string& dataDir) const {
    RunOptions o;
    o.workingDirectory = scratch.path();
    o.environment["LC_ALL"] = "C";
    o.environment["ORBELDX"] = dataDir;
    o.environment["FBBCONF"] = scratch.file("no-such-fbb.conf");
    return o;
  }
  static RunOptions bounded(RunOptions o) {
    o.launcher = {"timeout", "-s", "KILL", std::to_string(kBoundSeconds)};
    return o;
  }

  std::string messagePath() const { return fbb + "/message"; }
  std::vector<std::string> argsOf(const ProgramRun& run) const {
    std::vector<std::string> args;
    for (const std::string& arg : run.args)
      args.push_back(arg == "RAW"        ? scratch.file("updates")
                     : arg == "BULLETIN" ? scratch.file("bulletin")
                     : arg == "MESSAGE"  ? messagePath()
                     : arg == "LOG"      ? scratch.file("log.adi")
                     : arg == "DOS"      ? scratch.file("dos")
                     : arg == "BODY"     ? scratch.file("body")
                                         : arg);
    return args;
  }
  void prepare(const ProgramRun& run) {
    fs::remove_all(store);
    qsltest::makeDir(store);
    if (!run.intoEmptyStore) qsltest::copyFolder(base, store);
    qsltest::giveTo(store, 0, account->gid);
    ::chmod(store.c_str(), 02775);
    fs::remove_all(messagePath());  // never written through a plant of the last trial
    qsltest::writeFile(messagePath(), crlf({"SP DX < QQ5BBS", "BEGIN DATA", "K9NEW,990303,QQ5BBS", "VIA W9YY",
                                            "END DATA", "/EX"}));
  }
  std::string plantPath(const std::string& name) const { return name == kMessageName ? messagePath() : store + "/" + name; }

  // False when this machine cannot make the plant (a device on a nodev mount).
  bool plant(const Plant& p, const std::string& path) {
    std::string make = p.shell;
    if (std::size_t at = make.find("OUTSIDE"); at != std::string::npos) make.replace(at, 7, outside);
    std::string script = "rm -rf -- \"$0\" && " + make + " \"$0\"" + (p.byRoot ? " c 1 3" : "");
    std::vector<std::string> command = {"/bin/sh", "-c", script, path};
    std::vector<std::string> asMember = qsltest::runningAs(*account);
    if (!p.byRoot) command.insert(command.begin(), asMember.begin(), asMember.end());
    RunResult made = qsltest::runCommand(command);
    if (p.byRoot && made.exitCode != 0) return false;
    EXPECT_EQ(made.exitCode, 0) << p.kind << " at " << path << ": " << made.err;
    return true;
  }
  // The plant taken away by the sysop, and the file it replaced put back.
  void takeAway(const std::string& name, const ProgramRun& run) {
    if (name == kMessageName) return;
    fs::remove_all(store + "/" + name);
    if (!run.intoEmptyStore && fs::exists(base + "/" + name) && !fs::exists(store + "/" + name))
      fs::copy_file(base + "/" + name, store + "/" + name);
  }
};

TEST_F(StorePlantsTest, APlantUnderAnyNameIsNeverFollowedNorWaitedOn) {
  const auto outsideBefore = qsltest::folderFiles(outside);
  int trials = 0, refused = 0;
  std::set<std::string> devicesSkipped;
  for (const Plant& p : kPlants)
    for (const std::string& name : kNames)
      for (const ProgramRun& run : kRuns) {
        if (name == kMessageName && run.program != "qslrecv") continue;
        SCOPED_TRACE(p.kind + " as " + name + ", " + run.name);
        prepare(run);
        std::string path = plantPath(name);
        if (!plant(p, path)) {
          devicesSkipped.insert(name);
          continue;
        }
        RunResult result = qsltest::runProgram(run.program, argsOf(run), bounded(options(store)));
        ++trials;
        EXPECT_NE(result.exitCode, 128 + SIGKILL) << "no end within " << kBoundSeconds << " s";
        EXPECT_EQ(qsltest::folderFiles(outside), outsideBefore) << "the outside folder changed";
        bool failed = runFailed(run.program, result);
        if (failed) {
          ++refused;
          // By its full name, or (import-dos refusing a store that is not empty) by its own.
          std::string said = result.err + result.out;
          EXPECT_TRUE(said.find(path) != std::string::npos || said.find(" " + name + ";") != std::string::npos)
              << "exit " << result.exitCode << ", not naming " << path << ":\n" << result.err << result.out;
        }
        takeAway(name, run);
        std::map<std::string, std::string> answers = qsltest::answersByCallsign(store, kCallsigns);
        for (const std::string& callsign : kCallsigns)
          EXPECT_TRUE(answers[callsign] == (run.intoEmptyStore ? answers[callsign] : before[callsign]) ||
                      answers[callsign] == clean[run.name][callsign])
              << callsign << " answers neither its old nor its new text:\n" << answers[callsign];
        EXPECT_EQ(qsltest::checkDamage(store), std::vector<std::string>{});
        if (HasFailure()) return;
      }
  EXPECT_FALSE(fs::exists(outside + "/made-through-the-link"));
  std::printf("%d trials, %d of them refused with the file named\n", trials, refused);
  if (!devicesSkipped.empty()) std::printf("no device could be made here: the device plants were not tried\n");
}

}  // namespace
