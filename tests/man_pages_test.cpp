// The man pages in man/, one per program: each one lints clean with mandoc
// and with man's own formatter, has the sections a sysop looks for, and names
// every option its program's --help lists; every program the build declares
// (qsl_add_program) has its page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using qsltest::RunResult;

// Checks the manual pages against the programs they describe, working from two lists. pages()
// takes the files in man/ whose whole extension is a dot and one digit from 1 to 8, and programs()
// splits the names in QSL_PROGRAMS at white space. Tests of a page's form walk the first list;
// tests that something is documented walk the second, so a program without a page is noticed. The
// formatters and the programs themselves are run as child processes and judged by their output and
// exit codes.
std::vector<fs::path> pages() {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(qsltest::sourcePath("man")))
    if (std::regex_match(entry.path().extension().string(), std::regex("\\.[1-8]"))) found.push_back(entry.path());
  // A directory iterator gives no fixed order; sorting makes failures come out in the same order
  // on each run.
  std::sort(found.begin(), found.end());
  return found;
}

std::set<std::string> programs() {
  std::set<std::string> names;
  std::istringstream declared(QSL_PROGRAMS);
  for (std::string name; declared >> name;) names.insert(name);
  return names;
}

// The name goes into the shell's command text unquoted, so pass plain words only.
bool haveTool(const std::string& name) {
  return qsltest::runCommand({"sh", "-c", "command -v " + name}).exitCode == 0;
}

TEST(ManPages, EveryProgramHasItsPage) {
  // With an empty list the loop below would pass without checking a single page.
  ASSERT_FALSE(programs().empty());
  for (const std::string& program : programs())
    EXPECT_TRUE(fs::exists(qsltest::sourcePath("man/" + program + ".1"))) << "man/" << program << ".1 is missing";
}

TEST(ManPages, EveryPageLintsClean) {
  bool mandoc = haveTool("mandoc"), man = haveTool("man");
  // Skips only when both tools are missing; with one of them installed, its half of the checks
  // still runs.
  if (!mandoc && !man) GTEST_SKIP() << "neither mandoc nor man is installed";
  for (const fs::path& page : pages()) {
    SCOPED_TRACE(page.filename().string());
    if (mandoc) {
      RunResult lint = qsltest::runCommand({"mandoc", "-T", "lint", "-W", "warning", page.string()});
      // Both streams are joined so that a message counts wherever the tool prints it.
      EXPECT_EQ(lint.out + lint.err, "");
      EXPECT_EQ(lint.exitCode, 0);
    }
    if (man) {
      // A fixed width and locale keep the result independent of the terminal and user settings the
      // tests run under.
      qsltest::RunOptions plain;
      plain.environment["MANWIDTH"] = "80";
      plain.environment["LC_ALL"] = "C.UTF-8";
      RunResult shown = qsltest::runCommand({"man", "--warnings", "-l", page.string()}, plain);
      EXPECT_EQ(shown.err, "");
      EXPECT_EQ(shown.exitCode, 0);
      EXPECT_NE(shown.out.find("NAME"), std::string::npos);
    }
  }
}

TEST(ManPages, EveryPageHasTheSectionsASysopLooksFor) {
  const std::vector<std::string> sections = {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "ENVIRONMENT",
                                             "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
  ASSERT_FALSE(pages().empty());
  for (const fs::path& page : pages()) {
    SCOPED_TRACE(page.filename().string());
    std::string text = qsltest::readFile(page.string());
    std::string name = page.stem().string();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // man(7) ".TH NAME section" or mdoc(7) ".Dt NAME section".
    std::string section = page.extension().string().substr(1);
    EXPECT_TRUE(text.find(".TH " + upper + " " + section) != std::string::npos ||
                text.find(".Dt " + upper + " " + section) != std::string::npos)
        << "the title names another page";
    std::vector<std::string> headings;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Both macros are four characters long with their blank, so substr(4) leaves the heading for
      // man(7) and mdoc(7) alike.
      if (line.rfind(".SH ", 0) == 0 || line.rfind(".Sh ", 0) == 0) {
        std::string heading = line.substr(4);
        // Headings of two words may be quoted: .SH "EXIT STATUS" must compare equal to EXIT
        // STATUS.
        heading.erase(std::remove(heading.begin(), heading.end(), '"'), heading.end());
        headings.push_back(heading);
      }
    }
    // Position of the last wanted section found. Other headings may stand between: NAME 0,
    // SYNOPSIS 1, DESCRIPTION 2, OPTIONS 3, FILES 4 passes, but ENVIRONMENT ahead of FILES fails.
    std::size_t last = 0;
    for (const std::string& wanted : sections) {
      auto at = std::find(headings.begin(), headings.end(), wanted);
      EXPECT_NE(at, headings.end()) << "no section " << wanted;
      // Without this, a missing section would set last to the number of headings, and each later
      // section would be reported as out of order too.
      if (at == headings.end()) continue;
      std::size_t position = static_cast<std::size_t>(at - headings.begin());
      EXPECT_GE(position, last) << wanted << " stands out of the usual order";
      last = position;
    }
    EXPECT_NE(text.find(name + " \\- "), std::string::npos) << "NAME reads \"" << name << " \\- what it does\"";
  }
}

// The options a program lists in its --help, each written in its page as roff
// writes a hyphen ("\-q", "\-\-quiet").
TEST(ManPages, EveryPageNamesEveryOptionOfItsProgram) {
  for (const std::string& program : programs()) {
    SCOPED_TRACE(program);
    std::string page = qsltest::readFile(qsltest::sourcePath("man/" + program + ".1"));
    if (page.empty()) continue;  // EveryProgramHasItsPage reports it
    RunResult help = qsltest::runProgram(program, {"--help"});
    if (help.out.find("Options:") == std::string::npos)  // a PG program: FBB's four words come first
      help = qsltest::runProgram(program, {"Q1USR", "0", "0", "0", "--help"});
    // Fatal, so one program whose help fails ends the test for the programs after it as well.
    ASSERT_EQ(help.exitCode, 0);
    std::size_t listed = 0;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      // "  -q, --quiet    what it does": the option words stand before two blanks.
      std::size_t start = line.find_first_not_of(' ');
      if (start == std::string::npos || start == 0 || line[start] != '-') continue;
      // For "  -q, --quiet    what it does" start is 2 and the next two blanks are at 13, leaving
      // "-q, --quiet". If no two blanks follow, substr takes the rest of the line.
      std::string left = line.substr(start, line.find("  ", start) - start);
      std::replace(left.begin(), left.end(), ',', ' ');
      std::istringstream words(left);
      for (std::string word; words >> word;) {
        if (word[0] != '-') continue;  // a value's name
        // Each hyphen gets its backslash: "--quiet" is looked for as "\-\-quiet".
        std::string roff = std::regex_replace(word, std::regex("-"), "\\-");
        EXPECT_NE(page.find(roff), std::string::npos) << word << " is not in the page";
        ++listed;
      }
    }
    // Guards against a changed help layout in which no line is recognised and the loop checks
    // nothing.
    EXPECT_GE(listed, 3u) << help.out;
  }
}

}  // namespace
