// Appends to data.in and to the spool that stop half-way: qslfeed and qslrecv
// killed inside a large append (strace's SIGKILL at a write or an fsync, and the
// file size limit, whose SIGXFSZ ends a process in the middle of its write), and
// qslfeed on a full disk. The next writer cuts an unfinished append back, so
// data.in holds whole lines only (a last line a person wrote without a line end
// among them), and the store after qslmerge equals the store of a run that the
// killed program never touched: no station keeps a cut route.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"
#include "tests/writer_store_fixture.h"

namespace {

using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;

// What a person left at the end of data.in: a last line without its line end.
const std::string kHandWritten = crlf({"QQ7AB,950101,QQ9X,DIRECT"}) + "QQ8AB,950101,QQ9X,BUREAU";

std::vector<std::string> manyCallsigns(const std::string& tag, int count) {
  std::vector<std::string> callsigns;
  for (int i = 0; i < count; ++i) callsigns.push_back("W" + std::to_string(i) + tag);
  return callsigns;
}

// A partner's message as FBB hands it to qslrecv, one block per callsign.
std::string partnerMessage(const std::vector<std::string>& callsigns) {
  std::string body;
  for (const std::string& callsign : callsigns)
    body += crlf({"BEGIN DATA", callsign + ",950601,QQ9X", "QSL VIA QQ3M", "DIRECT AND A LONGER ADDRESS LINE",
                  "END DATA", ""});
  return "SP DX < QQ1BBS\nQSLMERGE\n" + body + "/EX\n";
}

// A store folder with FBB's files beside it, as qslrecv and qslmerge run there;
// the bulletins and messages are written to `inputs` (the root when empty).
class AppendFolder {
 public:
  explicit AppendFolder(const std::string& root, const std::string& inputs = "")
      : root_(root), inputs_(inputs.empty() ? root : inputs), store_(root + "/store") {
    qsltest::makeDir(store_);
    qsltest::makeDir(root_ + "/server");
    qsltest::writeFile(store_ + "/dxserver.lst", crlf({"QQ1BBS"}));
    qsltest::writeFile(root_ + "/server/init.srv", qslmergetest::initSrv("QQ5BBS", root_ + "/server/mail.in"));
    qsltest::writeFile(store_ + "/data.in", kHandWritten);
  }
  RunOptions options(std::vector<std::string> launcher = {}) const {
    RunOptions o;
    o.workingDirectory = root_ + "/server";
    o.environment["ORBELDX"] = store_;
    o.environment["FBBCONF"] = root_ + "/no-such-fbb.conf";
    o.environment["LC_ALL"] = "C";
    o.launcher = std::move(launcher);
    return o;
  }
  RunResult feed(const std::string& bulletin, std::vector<std::string> launcher = {}) const {
    std::string path = inputs_ + "/bulletin-" + std::to_string(++files_);
    qsltest::writeFile(path, bulletin);
    return qsltest::runProgram("qslfeed", {"-q", path}, options(std::move(launcher)));
  }
  RunResult receive(const std::string& message, std::vector<std::string> launcher = {}) const {
    std::string path = inputs_ + "/l_serv" + std::to_string(++files_) + ".in";
    qsltest::writeFile(path, message);
    return qsltest::runProgram("qslrecv", {path}, options(std::move(launcher)));
  }
  RunResult merge() const { return qsltest::runProgram("qslmerge", {"-q"}, options()); }
  std::string read(const std::string& name) const { return readFile(store_ + "/" + name); }
  const std::string& store() const { return store_; }

 private:
  std::string root_;
  std::string inputs_;
  std::string store_;
  mutable int files_ = 0;
};

enum class Victim { qslfeed, qslrecv, qslrecvIntoSpool };

struct KillCase {
  std::string name;
  Victim victim;
  std::string syscall;  // empty: the file size limit ends it inside its write
  int when = 1;
  // Killed once every byte was written (at its sync): the append is whole, and
  // stays (qslrecv knows where its append ends; qslfeed's run does not).
  bool wholeAppendStays = false;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class AppendKillTest : public ::testing::TestWithParam<KillCase> {};

// The victim's large append, then the next writer of the same file (the same
// program with a small input), then qslmerge: as in a folder where the victim
// never ran.
TEST_P(AppendKillTest, TheNextWriterCutsTheUnfinishedAppendBack) {
  const KillCase& c = GetParam();
  if (!c.syscall.empty())
    if (std::string reason = qsltest::straceUnusableReason(); !reason.empty()) GTEST_SKIP() << reason;
  qsltest::ScratchDir scratch;
  AppendFolder hit(scratch.file("hit")), untouched(scratch.file("untouched"));
  std::string target = c.victim == Victim::qslrecvIntoSpool ? "qslrecv.in" : "data.in";
  // While another writer holds the store, qslrecv appends to the spool.
  std::optional<writertest::SysopLock> busy;
  if (c.victim == Victim::qslrecvIntoSpool) busy.emplace(hit.store() + "/qsl.lock");
  std::size_t lengthBefore = hit.read(target).size();

  std::vector<std::string> launcher =
      c.syscall.empty() ? std::vector<std::string>{"prlimit", "--fsize=" + std::to_string(lengthBefore + 1000), "--core=0"}
                        : qsltest::straceInjecting(c.syscall, "SIGKILL", c.when, hit.store() + "/" + target);
  auto victim = [&](const AppendFolder& folder, std::vector<std::string> how) {
    return c.victim == Victim::qslfeed ? folder.feed(writertest::bulletinFor(manyCallsigns("BIG", 6000)), std::move(how))
                                       : folder.receive(partnerMessage(manyCallsigns("BIG", 2000)), std::move(how));
  };
  RunResult killed = victim(hit, launcher);
  if (c.victim != Victim::qslfeed && c.syscall.empty()) {
    // qslrecv holds the message before it appends: the file size limit fails
    // that copy (EFBIG, not a kill), the end is 10 so that FBB keeps the mail,
    // and nothing was appended anywhere.
    EXPECT_EQ(killed.exitCode, 10) << killed.err;
    EXPECT_EQ(hit.read(target).size(), lengthBefore);
    EXPECT_TRUE(qsltest::folderFiles(hit.store() + "/held").empty());
    return;
  }
  ASSERT_GE(killed.exitCode, 128) << killed.err;  // ended by SIGKILL or SIGXFSZ
  ASSERT_GT(hit.read(target).size(), lengthBefore) << "the kill left nothing to cut back";

  auto nextWriter = [&](const AppendFolder& folder) {
    RunResult next = c.victim == Victim::qslfeed ? folder.feed(writertest::bulletinFor({"QQ2AB", "QQ3AB"}))
                                                 : folder.receive(partnerMessage({"QQ2AB", "QQ3AB"}));
    EXPECT_EQ(next.exitCode, 0) << next.err;
  };
  // A killed qslrecv leaves its message held (held/): the next writer that
  // holds the store takes it in whole, as if it had run to its end.
  bool heldLands = c.victim != Victim::qslfeed;
  if (heldLands) {
    EXPECT_EQ(qsltest::folderFiles(hit.store() + "/held").size(), 1u);
  }
  nextWriter(hit);
  {
    std::optional<writertest::SysopLock> alsoBusy;
    if (c.victim == Victim::qslrecvIntoSpool) alsoBusy.emplace(untouched.store() + "/qsl.lock");
    if (c.wholeAppendStays || heldLands) {
      ASSERT_EQ(victim(untouched, {}).exitCode, 0);
    }
    nextWriter(untouched);
  }
  // The held message comes in at the next writer that holds the store (into
  // data.in a second time when the kill came after a whole append, which the
  // merge applies once): only the stores compare.
  if (!heldLands) {
    EXPECT_EQ(writertest::firstDifference(hit.read("data.in"), untouched.read("data.in")), "");
    EXPECT_EQ(writertest::firstDifference(hit.read("qslrecv.in"), untouched.read("qslrecv.in")), "");
  }
  busy.reset();

  for (const AppendFolder* folder : {&hit, &untouched}) {
    RunResult merge = folder->merge();
    EXPECT_EQ(merge.exitCode, 0) << merge.err;
  }
  std::vector<std::string> routes = qsltest::storedRoutes(hit.store());
  EXPECT_TRUE(routes == qsltest::storedRoutes(untouched.store()));
  // The two lines of the person and the next writer's two, with the whole append that stayed.
  EXPECT_EQ(routes.size(), c.wholeAppendStays || heldLands ? 2004u : 4u);
  if (c.victim != Victim::qslrecvIntoSpool) {
    EXPECT_EQ(writertest::firstDifference(hit.read("data.new"), untouched.read("data.new")), "");
  }
  if (heldLands) {
    EXPECT_TRUE(qsltest::folderFiles(hit.store() + "/held").empty());
  }
  EXPECT_EQ(qsltest::checkDamage(hit.store()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Kills, AppendKillTest,
    ::testing::Values(KillCase{"QslfeedAfterItsFirstWrite", Victim::qslfeed, "write", 2},
                      KillCase{"QslfeedAfterTwoWrites", Victim::qslfeed, "write", 3},
                      KillCase{"QslfeedAtItsSync", Victim::qslfeed, "fsync", 1},
                      KillCase{"QslfeedInsideAWrite", Victim::qslfeed, ""},
                      KillCase{"QslrecvAtItsSync", Victim::qslrecv, "fsync", 1, true},
                      KillCase{"QslrecvInsideItsWrite", Victim::qslrecv, ""},
                      KillCase{"QslrecvIntoTheSpoolAtItsSync", Victim::qslrecvIntoSpool, "fsync", 1, true},
                      KillCase{"QslrecvIntoTheSpoolInsideItsWrite", Victim::qslrecvIntoSpool, ""}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// qslfeed on a disk that fills up: the report, and data.in cut back to its
// length before the failed write, so that it ends after a whole line (the
// lines of earlier writes of the run kept); once there is room, qslmerge stores
// no cut route.
TEST(AppendFullDiskTest, QslfeedOnAFullDiskLeavesNoCutLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "a tmpfs of its own needs root; the full disk is not tried";
  qsltest::ScratchDir scratch;
  std::string mount = scratch.file("small-disk");
  qsltest::makeDir(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full disk is not tried";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount};
  std::string bulletin = writertest::bulletinFor(manyCallsigns("FULL", 8000));
  AppendFolder whole(scratch.file("whole"));
  ASSERT_EQ(whole.feed(bulletin).exitCode, 0);
  std::string wholeLines = whole.read("data.in");
  ASSERT_EQ(whole.merge().exitCode, 0);
  std::vector<std::string> wholeRoutes = qsltest::storedRoutes(whole.store());

  for (std::size_t room : {std::size_t{0}, std::size_t{20000}, std::size_t{100000}}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    std::filesystem::remove_all(mount + "/folder");
    qsltest::makeDir(mount + "/folder");
    AppendFolder full(mount + "/folder", scratch.path());
    std::string filler = mount + "/filler";
    struct statvfs disk{};
    ASSERT_EQ(::statvfs(mount.c_str(), &disk), 0);
    std::size_t free = disk.f_bavail * disk.f_frsize;
    ASSERT_GT(free, room);
    qsltest::writeFile(filler, std::string(free - room, 'x'));

    RunResult run = full.feed(bulletin);
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_TRUE(run.err == "Runtime error 101 at writing " + full.store() + "/data.in.\n" ||
                run.err == "Runtime error 101 at writing " + full.store() + "/data.in.append.\n")
        << run.err;
    std::string got = full.read("data.in");
    EXPECT_EQ(wholeLines.compare(0, got.size(), got), 0) << "data.in is no beginning of the whole run's";
    if (got != kHandWritten) {
      EXPECT_TRUE(got.ends_with("\r\n")) << "a cut line at the end of data.in";
    }
    if (room == 100000) {
      EXPECT_GT(got.size(), kHandWritten.size() + 2) << "the lines of the writes before are gone";
    }

    std::filesystem::remove(filler);
    RunResult merge = full.merge();
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    for (const std::string& route : qsltest::storedRoutes(full.store()))
      EXPECT_NE(std::find(wholeRoutes.begin(), wholeRoutes.end(), route), wholeRoutes.end()) << "a cut route: " << route;
  }
}

}  // namespace

namespace {

// An append mark is a store file like any other: a symlink or a FIFO planted
// under its name is never followed or waited on; the writer stops with the
// report naming it, before it appends, and the file outside stays as it was.
TEST(AppendMarkPlantTest, APlantedMarkStopsTheWriterBeforeItAppends) {
  for (const std::string plant : {"symlink", "fifo"}) {
    for (const std::string program : {"qslfeed", "qslrecv"}) {
      SCOPED_TRACE(plant + " under " + program);
      qsltest::ScratchDir scratch;
      AppendFolder folder(scratch.file("folder"));
      std::string outside = scratch.file("outside");
      qsltest::writeFile(outside, "not the store's\n");
      std::string mark = folder.store() + "/data.in.append";
      if (plant == "symlink") std::filesystem::create_symlink(outside, mark);
      else ASSERT_EQ(::mkfifo(mark.c_str(), 0666), 0);
      RunResult run = program == "qslfeed" ? folder.feed(writertest::bulletinFor({"QQ2AB"}))
                                           : folder.receive(partnerMessage({"QQ2AB"}));
      // qslrecv ends with 10 whatever fails, so that FBB keeps the mail.
      EXPECT_EQ(run.exitCode, program == "qslrecv" ? 10 : 5);
      EXPECT_EQ(run.err, "Runtime error 5 at opening " + mark + ".\n");
      EXPECT_EQ(folder.read("data.in"), kHandWritten);
      EXPECT_EQ(readFile(outside), "not the store's\n");
    }
  }
}

}  // namespace
