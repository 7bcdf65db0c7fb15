// The suite as a sysop installs it: `cmake --install` into a prefix, the Debian
// package that CPack builds, and a build on a machine without GoogleTest, where
// the programs and examples/run still work. Each case runs the real tools on
// the real build; they carry the label "package".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runCommand;
using qsltest::ScratchDir;

// QSL_PROGRAMS is one string of names separated by blanks, defined by the build. Returned as a
// set, it compares equal to a folder listing whatever the order of either.
std::set<std::string> programs() {
  std::set<std::string> names;
  std::istringstream declared(QSL_PROGRAMS);
  for (std::string name; declared >> name;) names.insert(name);
  return names;
}

// The pages of man/ as installed: compressed, as Debian installs them.
std::set<std::string> manPages() {
  std::set<std::string> names;
  // Each entry of man/ counts as a page, so a stray file there becomes a page that both the
  // install test and the package test expect.
  for (const auto& entry : fs::directory_iterator(qsltest::sourcePath("man")))
    names.insert(entry.path().filename().string() + ".gz");
  return names;
}

// Every file below `root`, as a path relative to it.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  // Folders are dropped, so an empty one that was installed by accident goes unnoticed. Only what
  // lies in the folders is compared.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  return files;
}

// The prefix is put in front as it stands, so a folder must bring its own closing slash:
// "./usr/bin/" and "orbeldx" give "./usr/bin/orbeldx".
std::set<std::string> withPrefix(const std::string& prefix, const std::set<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& name : names) out.insert(prefix + name);
  return out;
}

// `command -v` is built into the shell, hence the sh. The name is pasted into the shell text, so
// pass plain tool names only.
bool haveTool(const std::string& name) { return runCommand({"sh", "-c", "command -v " + name}).exitCode == 0; }

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(Install, PutsTheProgramsTheirPagesAndTheDocsUnderThePrefixAndNothingOfTheTests) {
  ScratchDir prefix;
  // --prefix replaces the prefix chosen when the build was configured, so the existing build
  // directory is used as it is and nothing is written to the system's own folders.
  RunResult install = runCommand({QSL_CMAKE_COMMAND, "--install", QSL_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

  std::set<std::string> files = filesBelow(prefix.path());
  std::set<std::string> bin, man, doc, other;
  for (const std::string& file : files) {
    // rfind with position 0 asks whether the path starts with that text. Each substr count is the
    // length of its prefix (4, 15 and 19), so the two must change together.
    if (file.rfind("bin/", 0) == 0) bin.insert(file.substr(4));
    else if (file.rfind("share/man/man1/", 0) == 0) man.insert(file.substr(15));
    else if (file.rfind("share/doc/qslroute/", 0) == 0) doc.insert(file.substr(19));
    else other.insert(file);
  }
  // Equal sets fail both ways: on a program that was not installed, and on an extra file in bin/
  // such as a test driver.
  EXPECT_EQ(bin, programs());
  EXPECT_EQ(man, manPages());
  // lintian's override for the static programs goes along (it explains them).
  EXPECT_EQ(other, std::set<std::string>{"share/lintian/overrides/qslroute"});
  EXPECT_TRUE(doc.count("README.md"));
  EXPECT_EQ(qsltest::readFile(prefix.file("share/doc/qslroute/README.md")), qsltest::readFile(qsltest::sourcePath("README.md")));
  for (const std::string& page : man) {
    RunResult unpacked = runCommand({"gzip", "-dc", prefix.file("share/man/man1/" + page)});
    // Cutting three characters takes ".gz" off the name. The unpacked text is compared, since the
    // compressed bytes also depend on the compression level and the gzip header.
    EXPECT_EQ(unpacked.out, qsltest::readFile(qsltest::sourcePath("man/" + page.substr(0, page.size() - 3)))) << page;
  }
  for (const char* example : {"examples/stations.raw", "examples/bulletin.txt", "examples/init.srv",
                              "examples/dxserver.lst", "examples/store/data.K"})
    EXPECT_TRUE(doc.count(example)) << example;
  EXPECT_FALSE(doc.count("examples/run")) << "it drives a build in the source tree";

  // The installed programs run from there, on the installed example store.
  for (const std::string& program : programs()) {
    struct stat info {};
    ASSERT_EQ(::stat(prefix.file("bin/" + program).c_str(), &info), 0);
    // The bit for others is checked, since a program that only its owner could run would still
    // pass when the test's own user starts it.
    EXPECT_TRUE(info.st_mode & S_IXOTH) << program;
  }
  RunOptions options;
  options.environment["ORBELDX"] = prefix.file("share/doc/qslroute/examples/store");
  RunResult version = runCommand({prefix.file("bin/orbeldx"), "--version"}, options);
  EXPECT_EQ(version.out, std::string("orbeldx ") + QSL_VERSION + "\n");
  RunResult answer = runCommand({prefix.file("bin/orbeldx"), "VE7QQ"}, options);
  EXPECT_NE(answer.out.find("Info on VE7QQ updated on 951231 by UNKNOWN\n\nBUREAU\n"), std::string::npos) << answer.out;
}

TEST(Install, TheDebianPackageHoldsTheSameAndSuggestsFbb) {
  if (!haveTool("dpkg-deb") || !haveTool("dpkg")) GTEST_SKIP() << "dpkg-deb is not installed";
  ScratchDir out;
  RunOptions inBuild;
  // cpack reads CPackConfig.cmake from the folder it is started in, so it must run in the build
  // directory. -B sends the package to the scratch folder instead.
  inBuild.workingDirectory = QSL_BUILD_DIR;
  RunResult pack = runCommand({QSL_CPACK_COMMAND, "-G", "DEB", "-B", out.path()}, inBuild);
  ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;

  std::string architecture = trimmed(runCommand({"dpkg", "--print-architecture"}).out);
  // The name follows Debian's pattern of package, version and architecture joined by underscores,
  // so on amd64 it ends in "_amd64.deb". A package made under another name stops the test at the
  // next check.
  std::string deb = out.file("qslroute_" + std::string(QSL_VERSION) + "_" + architecture + ".deb");
  ASSERT_TRUE(fs::exists(deb)) << pack.out;

  // Asked for several fields, dpkg-deb puts each name before its value. Asked for one, it prints
  // the bare value, as the checks of Depends, Description and Maintainer expect.
  RunResult fields = runCommand({"dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Section", "Suggests"});
  EXPECT_NE(runCommand({"dpkg-deb", "-f", deb, "Depends"}).out.find("passwd"), std::string::npos)
      << "useradd, where no systemd-sysusers is found";
  EXPECT_EQ(fields.out, "Package: qslroute\nVersion: " + std::string(QSL_VERSION) + "\nArchitecture: " + architecture +
                            "\nSection: hamradio\nSuggests: fbb\n");
  RunResult depends = runCommand({"dpkg-deb", "-f", deb, "Depends"});
  EXPECT_EQ(depends.out.find("fbb"), std::string::npos) << "FBB is a suggestion, not a dependency";
  RunResult description = runCommand({"dpkg-deb", "-f", deb, "Description"});
  // The second line starts with a blank because that is how a control file marks a continued
  // field. The match is tied to the start, so the short description must come first and be exact.
  EXPECT_EQ(description.out.rfind("database of QSL routes beside the FBB packet-radio BBS\n Console programs ", 0), 0u)
      << description.out;

  RunResult listing = runCommand({"dpkg-deb", "-c", deb});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    // The path is what follows the last blank. This holds while no packaged name contains a blank
    // and no entry is a link, which would be listed with its target at the end.
    std::string path = line.substr(line.rfind(' ') + 1);
    if (path.back() != '/') files.insert(path);
    // The owner and group stand right after the mode, the first word of the line. Files owned by
    // the building user would be installed under whatever account has that number.
    EXPECT_EQ(line.find("root/root"), line.find(' ') + 1) << line;
  }
  std::set<std::string> expected = withPrefix("./usr/bin/", programs());
  std::set<std::string> pages = withPrefix("./usr/share/man/man1/", manPages());
  expected.insert(pages.begin(), pages.end());
  for (const char* file : {"./usr/share/doc/qslroute/README.md", "./usr/share/doc/qslroute/copyright",
                           "./usr/share/doc/qslroute/changelog.gz", "./usr/share/lintian/overrides/qslroute",
                           // What makes it a node (tests/node_package_test.cpp installs it):
                           "./usr/share/doc/qslroute/README.Debian", "./etc/default/qslroute", "./etc/cron.d/qslroute",
                           "./usr/libexec/qslroute/qslhourly", "./usr/lib/sysusers.d/qslroute.conf",
                           "./usr/lib/tmpfiles.d/qslroute.conf", "./lib/systemd/system/qslroute-hourly.service",
                           "./lib/systemd/system/qslroute-hourly.timer"})
    expected.insert(file);
  // With a multiarch name such as x86_64-linux-gnu the folder is ./usr/lib/x86_64-linux-gnu/fbb/;
  // without one that level is left out, with no double slash.
  std::string fbb = std::string(QSL_MULTIARCH).empty() ? "./usr/lib/fbb/" : "./usr/lib/" + std::string(QSL_MULTIARCH) + "/fbb/";
  expected.insert(fbb + "pg/qslgate");
  expected.insert(fbb + "server/qslrecv");
  if (programs().count("qslfilter")) expected.insert("./usr/lib/qslroute/fbb/m_filter");
  // This loop finds what the package lacks, the next one what it has too much of. Examples are
  // accepted by their folder alone, so adding one needs no change here.
  for (const std::string& file : expected) EXPECT_TRUE(files.count(file)) << file;
  for (const std::string& file : files) {
    bool known = expected.count(file) || file.rfind("./usr/share/doc/qslroute/examples/", 0) == 0;
    EXPECT_TRUE(known) << file << " should not be in the package";
  }

  // What a Debian maintainer runs before an upload: lintian, with the pedantic
  // and informational tags too. Only the explained override may show.
  if (!haveTool("lintian")) GTEST_SKIP() << "lintian is not installed";
  RunResult lint = runCommand({"lintian", "--info", "--pedantic", "--display-info", deb});
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
  // The first run hides overridden tags, so this one asks for them. A line "O: qslroute:
  // statically-linked-binary [usr/bin/orbeldx" passes, while a line starting with W: or E: fails,
  // and so does an override for another tag.
  RunResult overridden = runCommand({"lintian", "--info", "--pedantic", "--display-info", "--show-overrides", deb});
  for (const RunResult* run : {&lint, &overridden}) {
    std::istringstream said(run->out);
    for (std::string line; std::getline(said, line);) {
      bool harmless = line.rfind("N:", 0) == 0 || line.rfind("O: qslroute: statically-linked-binary [usr/bin/", 0) == 0;
      EXPECT_TRUE(harmless) << line;
    }
  }
  std::string maintainer = trimmed(runCommand({"dpkg-deb", "-f", deb, "Maintainer"}).out);
  EXPECT_EQ(maintainer.find("localhost"), std::string::npos) << maintainer;
}

// A fresh copy of the source tree, built where find_package cannot find
// GoogleTest: the build says once that the tests are skipped, builds every
// program, and examples/run goes its whole road.
TEST(Install, WithoutGoogleTestTheProgramsBuildAndTheExampleRoadRuns) {
  ScratchDir copy;
  fs::path source = qsltest::sourcePath("");
  fs::path tree = fs::path(copy.path()) / "src";
  fs::create_directories(tree);
  for (const auto& entry : fs::directory_iterator(source)) {
    std::string name = entry.path().filename().string();
    // A copied build folder would bring a CMakeCache.txt that names the old path, which CMake
    // refuses in a new place. The test goes by the start of the name, so a top-level file called
    // build-something stays behind too.
    if (name.rfind("build", 0) == 0 || name == ".git" || name == "bench") continue;
    fs::copy(entry.path(), tree / name, fs::copy_options::recursive);
  }
  std::string build = (tree / "build").string();
  // CMAKE_DISABLE_FIND_PACKAGE_GTest makes an optional find_package(GTest) report not found even
  // where GoogleTest is installed, so the case also works on a developer's machine. With REQUIRED
  // it would be an error instead.
  RunResult configure = runCommand({QSL_CMAKE_COMMAND, "-S", tree.string(), "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                                    "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"});
  ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;
  const std::string notice = "GoogleTest not found: the programs are built, the tests are skipped";
  std::string said = configure.out + configure.err;
  EXPECT_NE(said.find(notice), std::string::npos) << said;
  // The first and the last place are the same only when the notice stands once. They are also
  // equal when it is absent, which the check above rules out.
  EXPECT_EQ(said.find(notice), said.rfind(notice)) << "said once";

  RunResult road = runCommand({(tree / "examples/run").string()});
  ASSERT_EQ(road.exitCode, 0) << road.out << road.err;
  EXPECT_NE(road.out.find("=== orbeldx K1ABC"), std::string::npos) << road.out;
  EXPECT_NE(road.out.find("Info on K1ABC updated on"), std::string::npos) << road.out;
  EXPECT_EQ(road.out.find("\r"), std::string::npos) << "orbeldx writes LF lines";

  // examples/run builds the road's four programs only; the build builds all.
  std::set<std::string> built;
  // This listing must come before the full build, which puts the other programs into the same
  // folder.
  for (const auto& entry : fs::directory_iterator(tree / "build/bin")) built.insert(entry.path().filename().string());
  EXPECT_EQ(built, (std::set<std::string>{"orbeldx", "qslfeed", "qslload", "qslmerge"}));
  RunResult all = runCommand({QSL_CMAKE_COMMAND, "--build", build, "-j4"});
  ASSERT_EQ(all.exitCode, 0) << all.out << all.err;
  EXPECT_EQ((all.out + all.err).find("warning"), std::string::npos) << all.out << all.err;
  built.clear();
  for (const auto& entry : fs::directory_iterator(tree / "build/bin")) built.insert(entry.path().filename().string());
  EXPECT_EQ(built, programs());
  EXPECT_FALSE(fs::exists(tree / "build/tests")) << "no test driver is built";
}

}  // namespace
