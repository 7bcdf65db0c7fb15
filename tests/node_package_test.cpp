// The Debian package as a node: installed with dpkg into a throw-away root (a
// folder; the maintainer scripts run with DPKG_ROOT pointing there), the
// user, folders and conffiles it makes, the hourly script run once there as
// the package's user on the example data, then removal and purge, and what
// stays. Label "package".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using qsltest::readFile;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runCommand;
using qsltest::ScratchDir;

// Where FBB looks for PG programs and servers: Debian's multiarch folder.
std::string fbbFolder() {
  std::string multiarch = QSL_MULTIARCH;
  return multiarch.empty() ? "/usr/lib/fbb" : "/usr/lib/" + multiarch + "/fbb";
}

bool haveTool(const std::string& name) { return runCommand({"sh", "-c", "command -v " + name}).exitCode == 0; }

// Everything below root but dpkg's own database, as "/path" lines.
std::set<std::string> whatIsThere(const std::string& root) {
  std::set<std::string> paths;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string path = "/" + fs::relative(it->path(), root).string();
    if (path == "/var/lib/dpkg") {
      it.disable_recursion_pending();
      continue;
    }
    paths.insert(path);
  }
  return paths;
}

// The number of a user in the root's passwd file; -1 when it is not there.
long userNumber(const std::string& root, const std::string& user) {
  std::istringstream passwd(readFile(root + "/etc/passwd"));
  for (std::string line; std::getline(passwd, line);)
    if (line.rfind(user + ":x:", 0) == 0) return std::stol(line.substr(user.size() + 3));
  return -1;
}

struct ThrowAwayRoot {
  ScratchDir dir;
  std::string root = dir.file("root");
  std::string deb;
  ThrowAwayRoot() {
    // The package's user must reach the store inside it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(root + "/var/lib/dpkg/info");
    fs::create_directories(root + "/var/lib/dpkg/updates");
    qsltest::writeFile(root + "/var/lib/dpkg/status", "");
    // The accounts of a fresh system, for useradd where no systemd-sysusers is found.
    fs::create_directories(root + "/etc");
    qsltest::writeFile(root + "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
    qsltest::writeFile(root + "/etc/group", "root:x:0:\n");
    qsltest::writeFile(root + "/etc/shadow", "root:*:20000:0:99999:7:::\n");
    qsltest::writeFile(root + "/etc/gshadow", "root:*::\n");
  }
  // dpkg on the root; its own tools (sysusers, setpriv) are the host's.
  RunResult dpkg(const std::vector<std::string>& words, const RunOptions& options = {}) {
    std::vector<std::string> command = {"dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
                                        "--log=/dev/null"};
    command.insert(command.end(), words.begin(), words.end());
    return runCommand(command, options);
  }
};

class NodePackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveTool("dpkg") || ::geteuid() != 0) return;
    out = new ScratchDir;
    RunOptions inBuild;
    inBuild.workingDirectory = QSL_BUILD_DIR;
    RunResult pack = runCommand({QSL_CPACK_COMMAND, "-G", "DEB", "-B", out->path()}, inBuild);
    std::string architecture = runCommand({"dpkg", "--print-architecture"}).out;
    architecture.resize(architecture.find_last_not_of("\n") + 1);
    deb = out->file("qslroute_" + std::string(QSL_VERSION) + "_" + architecture + ".deb");
    if (pack.exitCode != 0 || !fs::exists(deb)) packFailure = pack.out + pack.err;
  }
  static void TearDownTestSuite() { delete out; }
  void SetUp() override {
    if (!haveTool("dpkg")) GTEST_SKIP() << "dpkg is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "installing into a root with its owners takes root";
    ASSERT_EQ(packFailure, "");
  }
  static ScratchDir* out;
  static std::string deb;
  static std::string packFailure;
};
ScratchDir* NodePackage::out = nullptr;
std::string NodePackage::deb;
std::string NodePackage::packFailure;

TEST_F(NodePackage, InstallsANodeRunsItsHourlyMergeAsItsUserAndPurgesWhatItMade) {
  ThrowAwayRoot target;
  const std::string& root = target.root;
  RunResult install = target.dpkg({"-i", deb});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  // The user and group, the folders with their modes, the conffiles.
  long qsl = userNumber(root, "qsl");
  ASSERT_GT(qsl, 0) << readFile(root + "/etc/passwd");
  EXPECT_NE(readFile(root + "/etc/passwd").find(":/var/lib/qsl:/usr/sbin/nologin\n"), std::string::npos);
  EXPECT_NE(readFile(root + "/etc/group").find("qsl:x:"), std::string::npos);
  for (const auto& [folder, mode] : {std::pair{"/var/lib/qsl", 02775}, std::pair{"/var/log/qsl", 0775}}) {
    struct stat info {};
    ASSERT_EQ(::stat((root + folder).c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 07777, static_cast<unsigned>(mode)) << folder;
    EXPECT_EQ(static_cast<long>(info.st_uid), qsl) << folder;
  }
  EXPECT_EQ(readFile(root + "/var/lib/dpkg/info/qslroute.conffiles"), "/etc/default/qslroute\n/etc/cron.d/qslroute\n");
  EXPECT_NE(readFile(root + "/etc/default/qslroute").find("\nORBELDX=/var/lib/qsl\n"), std::string::npos);
  std::string timer = readFile(root + "/lib/systemd/system/qslroute-hourly.service");
  EXPECT_NE(timer.find("\nUser=qsl\n"), std::string::npos) << "the timer's writers never run as root";
  EXPECT_NE(timer.find("\nExecStart=/usr/libexec/qslroute/qslhourly\n"), std::string::npos);
  EXPECT_NE(readFile(root + "/etc/cron.d/qslroute").find(" qsl [ -d /run/systemd/system ] || "), std::string::npos);
  std::string pg = readFile(root + fbbFolder() + "/pg/qslgate");
  EXPECT_NE(pg.find("setpriv --reuid=qsl --regid=qsl --init-groups -- /usr/bin/qslgate"), std::string::npos) << pg;
  for (const char* wrapper : {"pg/qslgate", "server/qslrecv"}) {
    std::string path = root + fbbFolder() + "/" + wrapper;
    EXPECT_EQ(runCommand({"sh", "-n", path}).exitCode, 0) << wrapper;
    EXPECT_EQ(::access(path.c_str(), X_OK), 0) << wrapper;
  }

  // The hourly script, once, as the package's user, on the example data.
  std::string store = root + "/var/lib/qsl";
  for (const char* example : {"data.in", "dxserver.lst", "init.srv"})
    fs::copy_file(qsltest::sourcePath(std::string("examples/") + example), store + "/" + example);
  for (const char* example : {"data.in", "dxserver.lst", "init.srv"})
    ASSERT_EQ(::chown((store + "/" + example).c_str(), static_cast<uid_t>(qsl), static_cast<gid_t>(qsl)), 0);
  std::string id = std::to_string(qsl);
  RunResult hourly = runCommand({"env", "-i", "PATH=" + root + "/usr/bin:/usr/bin:/bin", "ORBELDX=" + store,
                                 "setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "sh",
                                 root + "/usr/libexec/qslroute/qslhourly"});
  EXPECT_EQ(hourly.exitCode, 0) << hourly.out << hourly.err;
  EXPECT_NE(hourly.out.find("\n8 new or updated records.\n"), std::string::npos) << hourly.out;
  EXPECT_FALSE(fs::exists(store + "/data.new")) << "put aside in sent/";
  ASSERT_TRUE(fs::is_directory(store + "/sent"));
  EXPECT_EQ(std::distance(fs::directory_iterator(store + "/sent"), fs::directory_iterator()), 1);
  EXPECT_NE(readFile(store + "/mail.in").find("SP DX @ "), std::string::npos);
  for (const auto& entry : fs::directory_iterator(store)) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(static_cast<long>(info.st_uid), qsl) << entry.path() << ": made by the package's user";
  }

  // Removal keeps the conffiles; purge takes them, the log folder, and keeps the store.
  RunResult remove = target.dpkg({"-r", "qslroute"});
  ASSERT_EQ(remove.exitCode, 0) << remove.out << remove.err;
  EXPECT_TRUE(fs::exists(root + "/etc/default/qslroute"));
  EXPECT_FALSE(fs::exists(root + "/usr/bin/qslmerge"));
  RunResult purge = target.dpkg({"-P", "qslroute"});
  ASSERT_EQ(purge.exitCode, 0) << purge.out << purge.err;
  // What stays after the purge: the user (the account files), the store, and
  // the folders that hold them.
  const std::set<std::string> holders = {"/etc", "/var", "/var/lib", "/var/log"};
  const std::set<std::string> accounts = {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow",
                                          "/etc/.pwd.lock", "/etc/passwd-", "/etc/group-", "/etc/shadow-",
                                          "/etc/gshadow-", "/etc/subuid", "/etc/subgid"};
  for (const std::string& path : whatIsThere(root)) {
    bool expected = holders.count(path) || accounts.count(path) || path.rfind("/var/lib/qsl", 0) == 0;
    EXPECT_TRUE(expected) << path << " stays after the purge";
  }
  EXPECT_TRUE(fs::exists(store + "/data.Q")) << "the store is the sysop's data";
  EXPECT_TRUE(fs::exists(store + "/dxserver.lst"));
}

TEST_F(NodePackage, APurgeAskedToTakesTheStoreToo) {
  ThrowAwayRoot target;
  ASSERT_EQ(target.dpkg({"-i", deb}).exitCode, 0);
  qsltest::writeFile(target.root + "/var/lib/qsl/dxserver.lst", "QQ1BBS\r\n");
  RunOptions asked;
  asked.environment["QSLROUTE_PURGE_STORE"] = "yes";
  RunResult purge = target.dpkg({"-P", "qslroute"}, asked);
  ASSERT_EQ(purge.exitCode, 0) << purge.out << purge.err;
  EXPECT_FALSE(fs::exists(target.root + "/var/lib/qsl"));
  EXPECT_FALSE(fs::exists(target.root + "/var/log/qsl"));
}

}  // namespace
