// Faults injected into the real writers with strace: a store file whose open
// fails with anything but "not found", and (the sweep below) a kill or a failed
// call at each of the writers' writes, renames, fsyncs and opens. After every
// fault the store answers each station with its old or its new text, never
// another's, no index file is missing or partial, and a rerun leaves the store
// answering exactly as one clean run does.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/lookup.h"
#include "tests/qslmerge_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::crlf;
using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::slotRecordBytes;

class FailedOpenTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");

  void SetUp() override {
    std::string reason = qsltest::straceUnusableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    qsltest::makeDir(store);
    qsltest::writeFile(store + "/data.K", indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) +
                                              indexRecordBytes("K2B", "950101", "QQ1", 'A', 1));
    qsltest::writeFile(store + "/data10.dat", slotRecordBytes("VIA QQ9M", 11) + slotRecordBytes("b", 11));
    qsltest::writeFile(scratch.file("raw"), crlf({"K3C,950601,QQ2,DIRECT"}));
  }

  RunResult runFailing(const std::string& program, const std::string& file, const std::string& errorName) {
    RunOptions options;
    options.environment["ORBELDX"] = store;
    options.launcher = qsltest::straceInjecting("openat", errorName, 1, store + "/" + file);
    if (program == "qslmerge") {
      qsltest::writeFile(store + "/data.in", crlf({"K3C,950601,QQ2,DIRECT"}));
      return runProgram(program, {}, options);
    }
    return runProgram(program, {scratch.file("raw")}, options);
  }
};

// Only "not found" means a new index: any other failure to open one stops the
// writer before it writes anything of that index, so none of its stations is lost.
TEST_F(FailedOpenTest, AnIndexThatCannotBeOpenedStopsTheWriterAndKeepsItsStations) {
  struct Case {
    std::string errorName;
    int errorNumber;
  };
  const std::vector<Case> cases = {{"EACCES", 5}, {"EMFILE", 5}, {"ENOSPC", 101}, {"EIO", 100}};
  std::string index = readFile(store + "/data.K");
  std::string texts = readFile(store + "/data10.dat");
  for (const std::string program : {"qslload", "qslmerge"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + c.errorName);
      RunResult run = runFailing(program, "data.K", c.errorName);
      EXPECT_EQ(run.exitCode, c.errorNumber);
      EXPECT_EQ(run.err, "Runtime error " + std::to_string(c.errorNumber) + " at opening " + store + "/data.K.\n");
      EXPECT_EQ(readFile(store + "/data.K"), index);
      EXPECT_EQ(readFile(store + "/data10.dat"), texts);
      EXPECT_FALSE(qsltest::fileExists(store + "/temp.out"));
      EXPECT_EQ(readFile(store + "/data.new"), "");
    }
  }
}

// A class file that cannot be opened gives its storage message; the file is
// never created afresh over the texts it holds.
TEST_F(FailedOpenTest, AClassFileThatCannotBeOpenedIsNeverCreatedAfresh) {
  struct Case {
    std::string program, errorName, message;
    int exitCode;
  };
  const std::vector<Case> cases = {{"qslmerge", "EACCES", "Directory full.", 5},
                                   {"qslmerge", "ENOSPC", "Disk full.", 101},
                                   {"qslload", "EMFILE", "Directory full.", 5},
                                   {"qslload", "EIO", "Disk read error.", 100}};
  std::string index = readFile(store + "/data.K");
  std::string texts = readFile(store + "/data10.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.errorName);
    RunResult run = runFailing(c.program, "data10.dat", c.errorName);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.out.ends_with("\n" + c.message + "\n")) << run.out;
    EXPECT_EQ(readFile(store + "/data.K"), index);
    EXPECT_EQ(readFile(store + "/data10.dat"), texts);
    EXPECT_EQ(readFile(store + "/data.new"), "");
  }
  std::map<std::string, std::string> answers = qsltest::answersByCallsign(store, {"K1A", "K2B", "K3C"});
  EXPECT_NE(answers["K1A"].find("Info on K1A updated on 950101 by QQ1\n\nVIA QQ9M\n"), std::string::npos);
  EXPECT_NE(answers["K2B"].find("\nBUREAU\n"), std::string::npos);
  EXPECT_NE(answers["K3C"].find("K3C not found."), std::string::npos);
}

// A writer stopped by a signal between two commits still marks free the slots
// its last commit freed: they are not lost to the reuse mode.
TEST(SignalStopTest, TheSlotsTheLastCommitFreedAreFreeAfterTheStop) {
  if (std::string reason = qsltest::straceUnusableReason(); !reason.empty()) GTEST_SKIP() << reason;
  for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP"}) {
    SCOPED_TRACE(signal);
    qsltest::ScratchDir scratch;
    qsltest::writeFile(scratch.file("data.K"), indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) +
                                                   indexRecordBytes("K2B", "950101", "QQ1", 'A', 1));
    qsltest::writeFile(scratch.file("data.W"), indexRecordBytes("W1A", "950101", "QQ1", 'A', 2));
    qsltest::writeFile(scratch.file("data10.dat"),
                       slotRecordBytes("vX", 11) + slotRecordBytes("b", 11) + slotRecordBytes("d", 11));
    qsltest::writeFile(scratch.file("data.in"), crlf({"K1A,960101,QQ1,VIA Y", "W1A,960101,QQ1,BUREAU"}));
    qsltest::writeFile(scratch.file("init.srv"), qslmergetest::initSrv("QQ1BBS", "mail.in"));
    RunOptions options;
    options.workingDirectory = scratch.path();
    options.environment["ORBELDX"] = scratch.path();
    options.environment["FBBCONF"] = scratch.file("no-such-fbb.conf");
    options.launcher = qsltest::straceInjecting("renameat", signal, 1);  // as data.K is committed
    RunResult run = runProgram("qslmerge", {"reuse"}, options);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(readFile(scratch.file("data.K")), indexRecordBytes("K1A", "960101", "QQ1", 'A', 3) +
                                                    indexRecordBytes("K2B", "950101", "QQ1", 'A', 1));
    EXPECT_EQ(readFile(scratch.file("data10.dat")), std::string(11, '\0') + slotRecordBytes("b", 11) +
                                                        slotRecordBytes("d", 11) + slotRecordBytes("vY", 11));
  }
}

// ---- the sweep ----

// A store of a few thousand stations under ten PrefixKeys (data.V twice in one
// merge: V5 sorts before VE3, VK after it), with texts of many size classes and
// free slots left by an earlier load; and one day's updates: replacements (some
// ending in "||"), new stations, older lines that must lose, and callsigns
// given twice.
struct SweepData {
  std::string rawStore, rawReplaced, updates;
  std::vector<std::string> callsigns;  // every callsign of the store and of the updates
};

SweepData makeSweepData() {
  std::mt19937 random(2026);
  const std::vector<std::string> words = {"VIA", "BUREAU", "DIRECT", "QSL", "BOX 12", "P.O. BOX 7", "SILENT KEY",
                                          "OR", "ONLY", "CARD", "SASE", "IRC", "PIRATE", "QQ1ABC", "|"};
  auto text = [&] {
    std::string t;
    for (std::size_t n = 1 + random() % 30; n > 0 && t.size() < 200; --n) t += words[random() % words.size()] + " ";
    return t.substr(0, t.size() - 1);
  };
  auto date = [&](const std::string& year) {
    char d[8];
    std::snprintf(d, sizeof d, "%02u%02u", static_cast<unsigned>(1 + random() % 12),
                  static_cast<unsigned>(1 + random() % 28));
    return year + d;
  };
  const std::vector<std::string> prefixes = {"K", "W", "G", "DL", "VE3", "V5", "VK", "9A", "JA", "F"};
  std::set<std::string> stations;
  while (stations.size() < 3000) {
    std::string callsign = prefixes[random() % prefixes.size()] + std::to_string(random() % 10);
    for (std::size_t n = 1 + random() % 3; n > 0; --n) callsign += static_cast<char>('A' + random() % 26);
    stations.insert(callsign);
  }
  SweepData data;
  std::vector<std::string> sorted(stations.begin(), stations.end());
  for (const std::string& callsign : sorted) data.rawStore += callsign + "," + date("95") + ",QQ1X," + text() + "\r\n";
  for (std::size_t i = 0; i < sorted.size(); i += 13)
    data.rawReplaced += sorted[i] + "," + date("96") + ",QQ1Y," + text() + "\r\n";

  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    const std::string& callsign = sorted[random() % sorted.size()];
    std::string info = text();
    if (i % 10 == 0) info += "||";
    // Every line dated: an empty date takes the run's date, and a rerun after
    // midnight would then rightly differ from the clean run.
    lines.push_back(callsign + "," + date("97") + ",QQ2X," + info);
    if (i % 20 == 0) lines.push_back(callsign + "," + date("94") + ",QQ2Z,OLDER " + text());
  }
  for (int i = 0; i < 100; ++i) {
    std::string callsign = prefixes[i % prefixes.size()] + std::to_string(i % 10) + "NEW" + std::string(1, 'A' + i / 10);
    lines.push_back(callsign + "," + date("97") + ",QQ3X," + text());
    stations.insert(callsign);
  }
  std::shuffle(lines.begin(), lines.end(), random);
  for (const std::string& line : lines) data.updates += line + "\r\n";
  data.callsigns.assign(stations.begin(), stations.end());
  return data;
}

struct Kind {
  std::string name, program;
  std::vector<std::string> args;  // qslload's raw file is given by the trial
};
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

const std::vector<Kind> kKinds = {{"qslload", "qslload", {}},
                                  {"qslmerge", "qslmerge", {}},
                                  {"qslmergeReuse", "qslmerge", {"reuse"}}};

// What the sweep compares with: the store before, and after one clean run of each kind.
struct Baseline {
  qsltest::ScratchDir scratch;
  SweepData data = makeSweepData();
  std::string base = scratch.file("base");
  std::map<std::string, std::string> oldAnswers;
  std::map<std::string, std::map<std::string, std::string>> cleanAnswers;  // by kind
  std::map<std::string, std::string> cleanLog;                              // by kind
};

class StoreFaultsTest : public ::testing::TestWithParam<std::tuple<Kind, std::string>> {
 protected:
  static std::unique_ptr<Baseline> baseline;

  static qsltest::RunOptions optionsFor(const std::string& store) {
    qsltest::RunOptions options;
    options.workingDirectory = store;  // init.srv there, so FBB's own is never read
    options.environment["ORBELDX"] = store;
    options.environment["FBBCONF"] = store + "/no-such-fbb.conf";
    options.environment["LC_ALL"] = "C";
    return options;
  }
  // A copy of the base store with the day's input, ready for one run of the kind.
  static std::vector<std::string> prepare(const Kind& kind, const std::string& store) {
    qsltest::copyFolder(baseline->base, store);
    qsltest::writeFile(store + "/init.srv", qslmergetest::initSrv("QQ1BBS", "mail.in"));
    if (kind.program == "qslmerge") {
      qsltest::writeFile(store + "/data.in", baseline->data.updates);
      return kind.args;
    }
    qsltest::writeFile(baseline->scratch.file("updates.txt"), baseline->data.updates);
    return {baseline->scratch.file("updates.txt")};
  }

  static void SetUpTestSuite() {
    if (!qsltest::straceUnusableReason().empty()) return;
    baseline = std::make_unique<Baseline>();
    Baseline& b = *baseline;
    qsltest::makeDir(b.base);
    qsltest::writeFile(b.scratch.file("store.txt"), b.data.rawStore);
    qsltest::writeFile(b.scratch.file("replaced.txt"), b.data.rawReplaced);
    for (const char* raw : {"store.txt", "replaced.txt"}) {
      RunResult load = runProgram("qslload", {b.scratch.file(raw)}, optionsFor(b.base));
      ASSERT_EQ(load.exitCode, 0) << load.err;
    }
    b.oldAnswers = qsltest::answersByCallsign(b.base, b.data.callsigns);
    for (const Kind& kind : kKinds) {
      std::string store = b.scratch.file("clean-" + kind.name);
      RunResult run = runProgram(kind.program, prepare(kind, store), optionsFor(store));
      ASSERT_EQ(run.exitCode, 0) << run.err;
      b.cleanAnswers[kind.name] = qsltest::answersByCallsign(store, b.data.callsigns);
      b.cleanLog[kind.name] = readFile(store + "/data.new");
    }
  }
  static void TearDownTestSuite() { baseline.reset(); }

  void SetUp() override {
    std::string reason = qsltest::straceUnusableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }

  // The store after a fault: every station answers with its old or its new
  // text, every index file is there and whole; a run that says it succeeded
  // (exit 0) left nothing undone, unless its input was left for the next run.
  void expectSoundAfterFault(const Kind& kind, const std::string& store, const RunResult& run) {
    for (const auto& [name, bytes] : qsltest::folderFiles(baseline->base))
      if (name.starts_with("data.")) {
        EXPECT_TRUE(qsltest::fileExists(store + "/" + name)) << name << " missing";
      }
    for (const std::string& fault : qsltest::storeFaults(store))
      if (fault != "temp.out left" && fault != "temp2.out left") ADD_FAILURE() << fault;
    for (const std::string& damage : qsltest::checkDamage(store)) ADD_FAILURE() << damage;
    std::map<std::string, std::string> answers = qsltest::answersByCallsign(store, baseline->data.callsigns);
    const std::map<std::string, std::string>& clean = baseline->cleanAnswers[kind.name];
    int wrong = 0;
    for (const std::string& callsign : baseline->data.callsigns) {
      const std::string& answer = answers[callsign];
      if (answer != baseline->oldAnswers[callsign] && answer != clean.at(callsign) && ++wrong <= 3)
        ADD_FAILURE() << callsign << " answers neither its old nor its new text:\n" << answer;
    }
    EXPECT_EQ(wrong, 0);
    bool inputKept = kind.program == "qslmerge" && qsltest::fileExists(store + "/data.in");
    if (run.exitCode == 0 && !inputKept) {
      EXPECT_TRUE(answers == clean) << "exit 0, but the run is not complete";
    }
  }

  // The rerun: the store answers as after one clean run, byte for byte, and
  // data.new holds every applied line exactly once, as the clean run's.
  void expectRerunEqualsCleanRun(const Kind& kind, const std::string& store, const std::vector<std::string>& args) {
    RunResult rerun = runProgram(kind.program, args, optionsFor(store));
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_TRUE(qsltest::storeFaults(store).empty()) << ::testing::PrintToString(qsltest::storeFaults(store));
    EXPECT_EQ(qsltest::checkDamage(store), std::vector<std::string>{});
    EXPECT_TRUE(qsltest::answersByCallsign(store, baseline->data.callsigns) == baseline->cleanAnswers[kind.name])
        << "the rerun's store differs from a clean run's";
    if (kind.program != "qslmerge") return;
    EXPECT_EQ(readFile(store + "/data.new"), baseline->cleanLog[kind.name]) << "data.new differs from a clean run's";
  }
};

std::unique_ptr<Baseline> StoreFaultsTest::baseline;

// The calls to sweep: every one up to `most`, else that many spread evenly from
// the first to the last (always the same ones).
std::vector<int> callsToHit(int calls, int most) {
  std::vector<int> hits;
  if (calls <= most) {
    for (int n = 1; n <= calls; ++n) hits.push_back(n);
    return hits;
  }
  for (int i = 0; i < most; ++i)
    hits.push_back(1 + static_cast<int>(static_cast<long long>(i) * (calls - 1) / (most - 1)));
  return hits;
}
// Opens are few and each one matters; of the many record writes, a sample.
int mostTrialsFor(const std::string& syscall) { return syscall == "pwrite64" ? 32 : 64; }

// The error each call is made to fail with, beside the kill.
std::string errorFor(const std::string& syscall) {
  if (syscall == "write" || syscall == "pwrite64") return "ENOSPC";
  if (syscall == "fsync") return "EIO";
  return "EACCES";
}

// Where one trial injects its fault: the when-th call, counted over the run, or
// the first call on one file (fsyncs run in helper threads, and strace counts
// each thread's calls on its own: only "the first on this file" is certain).
struct Target {
  int when;
  std::string onlyPath;
};

TEST_P(StoreFaultsTest, AFaultAtAnyCallLosesAndMixesNothingAndARerunFinishesTheJob) {
  const auto& [kind, syscall] = GetParam();
  std::string counting = baseline->scratch.file("count-" + kind.name + "-" + syscall);
  std::vector<std::string> calls = qsltest::traceSystemCalls(kind.program, prepare(kind, counting),
                                                             optionsFor(counting), syscall);
  if (calls.empty()) GTEST_SKIP() << kind.name << " makes no " << syscall << " call";
  std::vector<Target> targets;
  if (syscall == "fsync") {
    std::set<std::string> files;
    for (const std::string& call : calls) files.insert(qsltest::pathOfTracedCall(call));
    for (const std::string& file : files) targets.push_back({1, file});
  } else {
    for (int when : callsToHit(static_cast<int>(calls.size()), mostTrialsFor(syscall))) targets.push_back({when, ""});
  }
  int trials = 0;
  for (const Target& target : targets) {
    for (const std::string& fault : {std::string("SIGKILL"), errorFor(syscall)}) {
      SCOPED_TRACE(kind.name + ": " + fault + " at " + syscall + " " + std::to_string(target.when) + " of " +
                   std::to_string(calls.size()) + " " + target.onlyPath);
      std::string store = baseline->scratch.file("trial-" + kind.name + "-" + syscall);
      std::vector<std::string> args = prepare(kind, store);
      qsltest::RunOptions options = optionsFor(store);
      // The trial's copy has the counted run's file names in its own folder.
      std::string onlyPath = target.onlyPath;
      if (onlyPath.starts_with(counting)) onlyPath = store + onlyPath.substr(counting.size());
      options.launcher = qsltest::straceInjecting(syscall, fault, target.when, onlyPath);
      RunResult run = runProgram(kind.program, args, options);
      if (fault == "SIGKILL") { EXPECT_EQ(run.exitCode, 128 + SIGKILL); }
      expectSoundAfterFault(kind, store, run);
      expectRerunEqualsCleanRun(kind, store, args);
      ++trials;
      if (HasFailure()) return;
    }
  }
  RecordProperty("trials", trials);
  std::printf("%s, %s: %zu calls, %d trials\n", kind.name.c_str(), syscall.c_str(), calls.size(), trials);
}

INSTANTIATE_TEST_SUITE_P(Sweep, StoreFaultsTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values("write", "pwrite64", "renameat", "unlinkat", "fsync",
                                                              "openat")),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param);
                         });

// ---- every system call ----
//
// The calls each writer makes on a normal run (strace -c), each made to fail
// with the error that fits it, and the process killed at it, at several counts
// of each. The sampled sweep (label "faults") hits three counts of each call;
// the full one (label "fullsweep", by hand) up to 24. Left out:
// - the calls that start and end the process and the thread library's own
//   (execve, exit, rt_sigreturn, arch_prctl, set_tid_address, rseq, futex,
//   set_robust_list): a failed futex or rseq is no failure the kernel gives;
// - brk: Linux's brk never fails with an error, it returns the break unchanged,
//   and the C library takes strace's "-1 ENOMEM" for a new break (its heap is
//   then corrupt). Memory running out is tried through mmap's ENOMEM;
// - munmap: the C library ends the process itself when freeing a thread's
//   stack fails (a whole mapping's munmap does not fail on Linux);
// - the first mprotect, made by the static start-up before main.
const std::set<std::string> kCallsNotSwept = {"execve",          "exit",  "exit_group", "rt_sigreturn",
                                              "arch_prctl",      "rseq",  "futex",      "set_robust_list",
                                              "set_tid_address", "brk",   "munmap"};
int firstCountSwept(const std::string& syscall) { return syscall == "mprotect" ? 2 : 1; }

std::string errorFittingCall(const std::string& syscall) {
  static const std::map<std::string, std::string> errors = {
      {"write", "ENOSPC"},     {"pwrite64", "ENOSPC"},  {"writev", "ENOSPC"},   {"fallocate", "ENOSPC"},
      {"ftruncate", "ENOSPC"}, {"read", "EIO"},         {"pread64", "EIO"},     {"fsync", "EIO"},
      {"fdatasync", "EIO"},    {"close", "EIO"},        {"getdents64", "EIO"},  {"newfstatat", "EIO"},
      {"fstat", "EIO"},        {"statx", "EIO"},        {"lseek", "EIO"},       {"openat", "EMFILE"},
      {"mmap", "ENOMEM"},      {"mremap", "ENOMEM"},    {"brk", "ENOMEM"},      {"mprotect", "ENOMEM"},
      {"munmap", "ENOMEM"},    {"madvise", "ENOMEM"},   {"clone3", "ENOMEM"},   {"clone", "ENOMEM"},
      {"renameat", "EACCES"},  {"unlinkat", "EACCES"},  {"mkdirat", "EACCES"},  {"flock", "ENOMEM"}};
  auto found = errors.find(syscall);
  return found == errors.end() ? "EACCES" : found->second;
}

// The run-time error report's numbers, the usage error and the lock's timeout.
bool isDocumentedExit(int exitCode) {
  static const std::set<int> documented = {0, 2, 3, 5, 8, 10, 100, 101, 102, 103, 105, 201};
  return documented.count(exitCode) > 0;
}

struct CallSweepFigures {
  int calls = 0, trials = 0, failedRuns = 0;
};

class EveryCallTest : public StoreFaultsTest {
 protected:
  void sweepEveryCall(int countsPerCall) {
    const Kind& kind = std::get<0>(GetParam());
    CallSweepFigures figures;
    std::string counting = baseline->scratch.file("count-all-" + kind.name);
    std::map<std::string, int> counts = qsltest::systemCallCounts(kind.program, prepare(kind, counting), optionsFor(counting));
    ASSERT_FALSE(counts.empty()) << "strace -c counted nothing";
    for (const auto& [syscall, calls] : counts) {
      if (kCallsNotSwept.count(syscall)) continue;
      ++figures.calls;
      for (int when : callsToHit(calls, countsPerCall)) {
        if (when < firstCountSwept(syscall)) continue;
        for (const std::string& fault : {std::string("SIGKILL"), errorFittingCall(syscall)}) {
          SCOPED_TRACE(kind.name + ": " + fault + " at " + syscall + " " + std::to_string(when) + " of " +
                       std::to_string(calls));
          std::string store = baseline->scratch.file("trial-all-" + kind.name);
          std::vector<std::string> args = prepare(kind, store);
          qsltest::RunOptions options = optionsFor(store);
          options.launcher = qsltest::straceInjecting(syscall, fault, when);
          RunResult run = runProgram(kind.program, args, options);
          ++figures.trials;
          if (run.exitCode != 0) ++figures.failedRuns;
          if (fault == "SIGKILL")
            EXPECT_TRUE(run.exitCode == 128 + SIGKILL || isDocumentedExit(run.exitCode)) << run.exitCode;
          else
            EXPECT_TRUE(isDocumentedExit(run.exitCode)) << "exit " << run.exitCode << ": " << run.err << run.out;
          expectSoundAfterFault(kind, store, run);
          expectRerunEqualsCleanRun(kind, store, args);
          if (HasFailure()) return;
        }
      }
    }
    RecordProperty("trials", figures.trials);
    std::printf("%s: %d calls swept, %d trials, %d runs ended by the fault\n", kind.name.c_str(), figures.calls,
                figures.trials, figures.failedRuns);
  }
};

TEST_P(EveryCallTest, AnErrorOrAKillAtSomeCountsOfEveryCallLosesNothingAndARerunFinishes) { sweepEveryCall(3); }

// The full sweep, labelled "fullsweep": `ctest -L fullsweep` (tests/run leaves it out).
TEST_P(EveryCallTest, FullSweepAnErrorOrAKillAtManyCountsOfEveryCall) { sweepEveryCall(24); }

INSTANTIATE_TEST_SUITE_P(Sweep, EveryCallTest, ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Values("all")),
                         [](const auto& info) { return std::get<0>(info.param).name; });

// The readers under the same sweep: each run ends with its answer exactly as
// a clean run gives it, or with a documented exit and the report on standard
// error; never the clean run's exit code with another answer. The store stays
// as it was.
const std::vector<Kind> kReaders = {{"orbeldx", "orbeldx", {"-f", "CALLSIGNS"}},
                                    {"orbeldxManager", "orbeldx", {"--manager", "QQ1ABC"}},
                                    {"qslstoreCheck", "qslstore", {"check"}},
                                    {"qslstoreDump", "qslstore", {"dump"}},
                                    {"qslgate", "qslgate", {"QQ1USR", "1", "QQ1BBS", "0", "CALLSIGN"}},
                                    {"qslvia", "qslvia", {"LOG"}}};

class ReaderCallsTest : public StoreFaultsTest {
 protected:
  void sweepEveryCall(int countsPerCall) {
    const Kind& kind = std::get<0>(GetParam());
    std::string list = baseline->scratch.file("callsigns.txt");
    std::string listed;
    for (const std::string& callsign : baseline->data.callsigns) listed += callsign + "\n";
    qsltest::writeFile(list, listed);
    std::vector<std::string> args;
    std::string log = baseline->scratch.file("log.adi");
    qsltest::writeFile(log, "<CALL:" + std::to_string(baseline->data.callsigns[0].size()) + ">" +
                                baseline->data.callsigns[0] + " <QSO_DATE:8>20261230 <EOR>\n<CALL:5>K0NOT <EOR>\n");
    for (const std::string& arg : kind.args)
      args.push_back(arg == "CALLSIGNS" ? list : arg == "LOG" ? log : arg == "CALLSIGN" ? baseline->data.callsigns[0] : arg);
    std::string store = baseline->scratch.file("reader-" + kind.name);
    qsltest::copyFolder(baseline->base, store);
    auto files = qsltest::folderFiles(store);
    RunResult clean = runProgram(kind.program, args, optionsFor(store));
    ASSERT_TRUE(clean.exitCode == 0 || clean.exitCode == 1) << clean.err;
    CallSweepFigures figures;
    std::map<std::string, int> counts = qsltest::systemCallCounts(kind.program, args, optionsFor(store));
    ASSERT_FALSE(counts.empty()) << "strace -c counted nothing";
    for (const auto& [syscall, calls] : counts) {
      if (kCallsNotSwept.count(syscall)) continue;
      ++figures.calls;
      for (int when : callsToHit(calls, countsPerCall)) {
        if (when < firstCountSwept(syscall)) continue;
        for (const std::string& fault : {std::string("SIGKILL"), errorFittingCall(syscall)}) {
          SCOPED_TRACE(kind.name + ": " + fault + " at " + syscall + " " + std::to_string(when) + " of " +
                       std::to_string(calls));
          qsltest::RunOptions options = optionsFor(store);
          options.launcher = qsltest::straceInjecting(syscall, fault, when);
          RunResult run = runProgram(kind.program, args, options);
          ++figures.trials;
          if (kind.program == "qslgate") {
            // FBB's PG program ends with 0 whatever happens; another answer
            // comes with the report on standard error.
            if (run.out != clean.out && fault != "SIGKILL") {
              ++figures.failedRuns;
              EXPECT_NE(run.err.find("Runtime error "), std::string::npos) << "another answer, and: " << run.err;
            }
          } else if (run.exitCode == clean.exitCode) {
            EXPECT_TRUE(run.out == clean.out) << "exit " << run.exitCode << " with another answer; " << run.err;
          } else {
            ++figures.failedRuns;
            if (fault != "SIGKILL") {
              EXPECT_TRUE(isDocumentedExit(run.exitCode)) << "exit " << run.exitCode << ": " << run.err;
              EXPECT_NE(run.err.find("Runtime error "), std::string::npos) << "exit " << run.exitCode << ": " << run.err;
            }
          }
          if (HasFailure()) return;
        }
      }
    }
    EXPECT_EQ(qsltest::folderFiles(store), files) << "a reader changed the store";
    RecordProperty("trials", figures.trials);
    std::printf("%s: %d calls swept, %d trials, %d runs ended by the fault\n", kind.name.c_str(), figures.calls,
                figures.trials, figures.failedRuns);
  }
};

TEST_P(ReaderCallsTest, AnErrorOrAKillAtSomeCountsOfEveryCallNeverGivesAnotherAnswer) { sweepEveryCall(3); }
TEST_P(ReaderCallsTest, FullSweepAnErrorOrAKillAtManyCountsOfEveryCall) { sweepEveryCall(24); }

INSTANTIATE_TEST_SUITE_P(Sweep, ReaderCallsTest, ::testing::Combine(::testing::ValuesIn(kReaders), ::testing::Values("all")),
                         [](const auto& info) { return std::get<0>(info.param).name; });

// The appenders of data.in under the same sweep: qslfeed with a bulletin,
// qslrecv with a partner's message. The lines data.in held are never lost nor
// changed; a run that ends with 0 appended all of its lines once; every other
// end is a documented exit (qslrecv then keeps its message for FBB's next try).
const std::vector<Kind> kAppenders = {{"qslfeed", "qslfeed", {"BULLETIN"}}, {"qslrecv", "qslrecv", {"MESSAGE"}}};

class AppenderCallsTest : public StoreFaultsTest {
 protected:
  void sweepEveryCall(int countsPerCall) {
    const Kind& kind = std::get<0>(GetParam());
    const std::string held = crlf({"K1OLD,950101,QQ1,VIA W1OLD", "W2OLD,950101,QQ1,BUREAU"});
    std::string store = baseline->scratch.file("appender-" + kind.name);
    std::string message = baseline->scratch.file("message-" + kind.name);
    std::string bulletin = baseline->scratch.file("bulletin.txt");
    std::string blocks, bulletinText;
    for (int i = 0; i < 60; ++i) {
      std::string callsign = "K" + std::to_string(i % 10) + "AP" + std::string(1, static_cast<char>('A' + i % 26));
      blocks += "BEGIN DATA\r\n" + callsign + ",990101,QQ5BBS\r\nVIA W" + std::to_string(i) + "XX\r\nEND DATA\r\n\r\n";
      bulletinText += "UPD/QSL\r\n" + callsign + "\r\nQSL VIA W" + std::to_string(i) + "XX\r\n**/EXIT\r\n";
    }
    qsltest::writeFile(bulletin, bulletinText);
    auto prepareAppend = [&] {
      qsltest::copyFolder(baseline->base, store);
      qsltest::writeFile(store + "/data.in", held);
      qsltest::writeFile(store + "/dxserver.lst", crlf({"QQ5BBS.#QQ.EU"}));
      qsltest::writeFile(message, "SP DX < QQ5BBS\r\n" + blocks + "/EX\r\n");
      return std::vector<std::string>{kind.program == "qslfeed" ? bulletin : message};
    };
    std::vector<std::string> args = prepareAppend();
    RunResult clean = runProgram(kind.program, args, optionsFor(store));
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::string whole = readFile(store + "/data.in");
    ASSERT_GT(whole.size(), held.size());
    CallSweepFigures figures;
    args = prepareAppend();
    std::map<std::string, int> counts = qsltest::systemCallCounts(kind.program, args, optionsFor(store));
    ASSERT_FALSE(counts.empty()) << "strace -c counted nothing";
    for (const auto& [syscall, calls] : counts) {
      if (kCallsNotSwept.count(syscall)) continue;
      ++figures.calls;
      for (int when : callsToHit(calls, countsPerCall)) {
        if (when < firstCountSwept(syscall)) continue;
        for (const std::string& fault : {std::string("SIGKILL"), errorFittingCall(syscall)}) {
          SCOPED_TRACE(kind.name + ": " + fault + " at " + syscall + " " + std::to_string(when) + " of " +
                       std::to_string(calls));
          args = prepareAppend();
          qsltest::RunOptions options = optionsFor(store);
          options.launcher = qsltest::straceInjecting(syscall, fault, when);
          RunResult run = runProgram(kind.program, args, options);
          ++figures.trials;
          // What qslrecv spools (the store busy) the next writer takes in first.
          std::string after = readFile(store + "/data.in") + readFile(store + "/qslrecv.in");
          EXPECT_TRUE(after.starts_with(held)) << "the lines data.in held changed";
          if (run.exitCode == 0) {
            EXPECT_EQ(after, whole) << "exit 0, but not every line appended once";
          }
          if (kind.program == "qslrecv" && !qsltest::fileExists(message)) {
            EXPECT_EQ(after, whole) << "the message is gone, but not every line of it was taken";
          }
          if (run.exitCode != 0) {
            ++figures.failedRuns;
            if (fault != "SIGKILL") {
              EXPECT_TRUE(isDocumentedExit(run.exitCode)) << "exit " << run.exitCode << ": " << run.err;
            }
            // FBB keeps a message only when its server ends with 10.
            if (fault != "SIGKILL" && kind.program == "qslrecv") {
              EXPECT_EQ(run.exitCode, 10) << run.err;
            }
          }
          if (HasFailure()) return;
        }
      }
    }
    RecordProperty("trials", figures.trials);
    std::printf("%s: %d calls swept, %d trials, %d runs ended by the fault\n", kind.name.c_str(), figures.calls,
                figures.trials, figures.failedRuns);
  }
};

TEST_P(AppenderCallsTest, AnErrorOrAKillAtSomeCountsOfEveryCallLosesNoLine) { sweepEveryCall(3); }
TEST_P(AppenderCallsTest, FullSweepAnErrorOrAKillAtManyCountsOfEveryCall) { sweepEveryCall(24); }

INSTANTIATE_TEST_SUITE_P(Sweep, AppenderCallsTest,
                         ::testing::Combine(::testing::ValuesIn(kAppenders), ::testing::Values("all")),
                         [](const auto& info) { return std::get<0>(info.param).name; });

// Readers beside reuse merges: six merges in a row, each replacing texts and
// reusing the slots the one before freed, while two readers ask for every
// station again and again. Each answer must be one the station has in one of
// the seven states (before, after each merge), never another station's text.
TEST_F(StoreFaultsTest, ReadersBesideReuseMergesNeverSeeAnotherStationsText) {
  const Kind& kind = kKinds[2];
  std::mt19937 random(9);
  std::vector<std::string> updateSets = {baseline->data.updates};
  for (const char* year : {"98", "99", "00", "01", "02"}) {
    std::string lines;
    for (int i = 0; i < 400; ++i) {
      const std::string& callsign = baseline->data.callsigns[random() % baseline->data.callsigns.size()];
      lines += callsign + "," + year + "0" + std::to_string(1 + random() % 9) + "1" + std::to_string(random() % 9) +
               ",QQ4X,ROUND " + year + " " + std::string(1 + random() % 120, 'A' + random() % 26) + "\r\n";
    }
    updateSets.push_back(lines);
  }
  // The states, from runs without readers.
  std::string store = baseline->scratch.file("readers");
  prepare(kind, store);
  std::vector<std::map<std::string, std::string>> states = {baseline->oldAnswers};
  for (const std::string& updates : updateSets) {
    qsltest::writeFile(store + "/data.in", updates);
    ASSERT_EQ(runProgram(kind.program, kind.args, optionsFor(store)).exitCode, 0);
    states.push_back(qsltest::answersByCallsign(store, baseline->data.callsigns));
  }

  prepare(kind, store);
  std::atomic<bool> merging{true};
  std::atomic<int> answers{0}, wrong{0};
  std::mutex firstWrongLock;
  std::string firstWrong;
  auto read = [&] {
    while (merging) {
      qsltest::RunOptions options;
      options.environment["ORBELDX"] = store;
      RunResult run = runProgram("orbeldx", baseline->data.callsigns, options);
      std::map<std::string, std::string> seen;
      const std::string head = "\n" + qsltest::words::kOrbeldxBanner + "\n";
      std::size_t at = run.out.find(head);
      for (const std::string& callsign : baseline->data.callsigns) {
        std::size_t next = at == std::string::npos ? at : run.out.find(head, at + head.size());
        std::string answer = at == std::string::npos ? "" : run.out.substr(at, next == std::string::npos ? next : next - at);
        at = next;
        ++answers;
        bool known = std::any_of(states.begin(), states.end(),
                                 [&](const auto& state) { return state.at(callsign) == answer; });
        if (!known && wrong++ == 0) {
          std::lock_guard<std::mutex> hold(firstWrongLock);
          firstWrong = callsign + ":\n" + answer;
        }
      }
    }
  };
  std::thread reader1(read), reader2(read);
  for (const std::string& updates : updateSets) {
    qsltest::writeFile(store + "/data.in", updates);
    RunResult run = runProgram(kind.program, kind.args, optionsFor(store));
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  merging = false;
  reader1.join();
  reader2.join();
  EXPECT_EQ(wrong, 0) << "of " << answers << " answers; the first: " << firstWrong;
  EXPECT_TRUE(qsltest::answersByCallsign(store, baseline->data.callsigns) == states.back());
  std::printf("%d answers during the merges, %d wrong\n", answers.load(), wrong.load());
}

// A disk that fills up during a merge, on a small tmpfs of its own: the report,
// a non-zero exit, every station old or new; once there is room, the rerun
// finishes the job as one clean run.
TEST_F(StoreFaultsTest, AFullDiskStopsTheMergeWithTheReportAndARerunFinishesTheJob) {
  if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs of its own needs root; the full disk is not tried";
  std::string mount = baseline->scratch.file("small-disk");
  qsltest::makeDir(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full disk is not tried";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount};
  std::string store = mount + "/store";
  std::string filler = mount + "/filler";
  // Room for nothing more, then (for qslmerge) for the cleaned copy and a first
  // index, for a few index files and texts, and for most of the merge.
  const std::vector<std::size_t> loadRooms = {0, 8192, 16384, 24576}, mergeRooms = {0, 45056, 61440, 90000};
  std::map<std::string, int> stopped;  // runs that met the full disk, by kind
  for (const Kind& kind : kKinds) for (std::size_t room : kind.program == "qslload" ? loadRooms : mergeRooms) {
    SCOPED_TRACE(kind.name + ", room for " + std::to_string(room) + " bytes");
    std::filesystem::remove(filler);
    std::vector<std::string> args = prepare(kind, store);
    std::string before = readFile(store + "/data.K");
    struct statvfs disk{};
    ASSERT_EQ(::statvfs(mount.c_str(), &disk), 0);
    std::size_t free = disk.f_bavail * disk.f_frsize;
    ASSERT_GT(free, room);
    qsltest::writeFile(filler, std::string(free - room, 'x'));
    RunResult run = runProgram(kind.program, args, optionsFor(store));
    // With no room at all the run must stop. With some room it may also end
    // well: the pages of each index file a commit replaces are given back as
    // soon as its old file is closed, and whether the next write finds them
    // depends on timing. Then the run must be complete (expectSoundAfterFault).
    if (room == 0 || run.exitCode != 0) {
      EXPECT_EQ(run.exitCode, 101) << run.out;
      EXPECT_TRUE(run.err.starts_with("Runtime error 101 at ") || run.out.ends_with("\nDisk full.\n")) << run.err;
    }
    if (run.exitCode == 101) ++stopped[kind.name];
    expectSoundAfterFault(kind, store, run);
    if (room == 0) { EXPECT_EQ(readFile(store + "/data.K"), before); }
    std::filesystem::remove(filler);
    expectRerunEqualsCleanRun(kind, store, args);
  }
  for (const auto& [name, count] : stopped) std::printf("%s: %d of 4 runs stopped by the full disk\n", name.c_str(), count);
}

}  // namespace
