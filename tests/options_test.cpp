// The options every program takes, run as a user runs them: -h/--help and
// --version answer on standard output with exit code 0; any other leading word
// beginning with "-" is a usage error (a line naming it and the help on
// standard error, exit code 2) before anything is read or written; words after
// the first operand are never options; a lone "-" is standard input where a file
// is expected. qslgate answers for FBB: CR LF lines, standard output, exit 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"
#include "platform/folder.h"

namespace {

using qsltest::crlf;
using qsltest::lf;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runProgram;
using qsltest::ScratchDir;

// Four programs (qslvia, qslload, qslfeed, qslmerge) print these three lines before their own
// options. The tests compare the help as exact text, so the column spacing here must match the
// programs' output to the blank.
const std::vector<std::string> kCommonOptionLines = {
    "Options:",
    "  -h, --help     show this help and exit",
    "      --version  show the version and exit",
};
// Shared by the three writers that take -q: qslload, qslfeed and qslmerge.
const std::string kQuietLine = "  -q, --quiet    no line per record, only the messages and the summary";
// orbeldx and qslgate have options with values: the columns are wider.
const std::vector<std::string> kQueryOptionLines = {
    "Options:",
    "  -h, --help          show this help and exit",
    "      --version       show the version and exit",
};
const std::string kListLine =
    "  -f, --file FILE     the callsigns in FILE, one a line (# begins a comment; - is standard input)";
// orbeldx and qslgate both offer this one, while the list and brief lines around it are in
// orbeldx's help alone.
const std::string kManagerLine = "      --manager CALL  the stations whose route names CALL as their manager";
const std::string kBriefLine =
    "  -b, --brief         one tab-separated line per callsign, no banner; exit 1 if one is not found";

// Joins two lists of words or lines, the left one taken by value so that the caller's stays
// unchanged. A bare braced list cannot be an operand of +, which is why the callers spell out
// std::vector<std::string>{...} on at least the side that needs it.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One program under test. The helpLines are the whole help text without line ends, because lines()
// adds the ends that suit the program.
struct Program {
  std::string name;
  // Being non-empty is also what marks a program as answering for FBB, see forFbb(); a second FBB
  // program would need its words here to be tested with CR LF and exit code 0.
  std::vector<std::string> fbbWords;  // qslgate: FBB's four arguments come first
  std::vector<std::string> helpLines;
};

// The conversion from string_view to std::string is explicit, so the banner constants cannot stand
// directly in a braced list of strings.
std::string s(std::string_view v) { return std::string(v); }

// The table is built at the first call and handed out by reference. Both ends of a search over it
// therefore belong to the same vector, and a reference to an entry stays valid for the rest of the
// run.
const std::vector<Program>& programs() {
  using namespace qsltest::words;
  static const std::vector<Program> all = {
      {"orbeldx", {}, std::vector<std::string>{s(kOrbeldxUsageBanner), "", "Usage:  orbeldx callsign callsign callsign callsign", ""} +
           kQueryOptionLines + std::vector<std::string>{kListLine, kManagerLine, kBriefLine}},
      {"qslgate", {"Q1USR", "0", "3616", "0"},
       std::vector<std::string>{s(kQslgateProgramBanner), "", "Usage:  qslgate call call call call call call call ...", ""} +
           kQueryOptionLines + std::vector<std::string>{kManagerLine}},
      {"qslvia", {},
       std::vector<std::string>{"Usage:  qslvia [--replace] [--report] LOG.adi", s(kQslviaUsageWhere), ""} +
           kCommonOptionLines +
           std::vector<std::string>{"      --replace  fill QSL_VIA also where the log holds one",
                                    "      --report   instead of the log, a line per QSO and the count"}},
      {"qslload", {},
       std::vector<std::string>{s(kQslloadBox), "", "Usage:  qslload file", "", s(kQslloadUsageWhere), ""} +
           kCommonOptionLines + std::vector<std::string>{kQuietLine}},
      {"qslfeed", {},
       std::vector<std::string>{s(kQslfeedUsageBanner), "", "Usage:  qslfeed file", ""} + kCommonOptionLines +
           std::vector<std::string>{kQuietLine,
                                    "      --spool    feed the bulletins qslfilter spooled, then file if one is named"}},
      {"qslmerge", {},
       std::vector<std::string>{s(kQslmergeBox), "", "Usage:  qslmerge [reuse]", "", s(kQslmergeUsageWhere), ""} +
           kCommonOptionLines + std::vector<std::string>{kQuietLine}},
  };
  return all;
}

bool forFbb(const Program& p) { return !p.fbbWords.empty(); }
// The expected text with the line ends the program uses: CR LF for FBB, LF for the others.
std::string lines(const Program& p, const std::vector<std::string>& text) { return forFbb(p) ? crlf(text) : lf(text); }

// A data folder with a store, a data.in and files to read, so that a run that
// read or wrote anything would show in it.
struct Folder {
  ScratchDir root;
  // The store knows K1ABC with the date 940101 and the text DIRECT in slot 0 of data10.dat. The
  // waiting data.in has a later date for the same callsign and route, so a merge that ran by
  // mistake would change the store. The fourteenth line of init.srv is the path of the mail file,
  // kept inside the folder as well.
  Folder() {
    qsltest::writeFile(root.file("data.in"), crlf({"K1ABC,950101,QQ1,BUREAU"}));
    qsltest::writeFile(root.file("raw.txt"), crlf({"K2ABC,950101,QQ1,DIRECT"}));
    qsltest::writeFile(root.file("data.K"), qsltest::indexRecordBytes("K1ABC", "940101", "QQ1", 'A', 0));
    qsltest::writeFile(root.file("data10.dat"), qsltest::slotRecordBytes("DIRECT", 11));
    qsltest::writeFile(root.file("init.srv"), crlf({"Q1BBS", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                                     "11", "12", root.file("mail.in")}));
  }
  // Ties a run to this folder: it is the working directory, so that bare names such as raw.txt
  // resolve, and the data folder through ORBELDX. FBBCONF names a file the folder does not make,
  // which keeps a configuration on the host out of the result, and LC_ALL fixes the locale.
  RunOptions at() const {
    RunOptions o;
    o.workingDirectory = root.path();
    o.environment["ORBELDX"] = root.path();
    o.environment["FBBCONF"] = root.file("no-such-fbb.conf");
    o.environment["LC_ALL"] = "C";
    return o;
  }
  // File names with their bytes, from the top level only. Comparing two of these maps shows a file
  // that was added, removed or changed.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
      files[entry.path().filename().string()] = qsltest::readFile(entry.path().string());
    return files;
  }
};

// For qslgate the words {"-h"} become Q1USR 0 3616 0 -h; for the others fbbWords is empty and the
// words go through as they are.
RunResult run(const Program& p, const std::vector<std::string>& words, const RunOptions& options) {
  return runProgram(p.name, p.fbbWords + words, options);
}

TEST(Options, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
  for (const Program& p : programs()) {
    // The last two cases fix the precedence: an operand after --help does not stop the help, and
    // -h wins over a --version that stands before it.
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"--help", "raw.txt"}, {"--version", "-h"}}) {
      SCOPED_TRACE(p.name + " " + words[0]);
      // A new folder for each case, so that a file left by one run cannot hide in the "before" of
      // the next.
      Folder folder;
      auto before = folder.contents();
      RunResult r = run(p, words, folder.at());
      EXPECT_EQ(r.out, lines(p, p.helpLines));
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(folder.contents(), before);
    }
    SCOPED_TRACE(p.name + " --version");
    Folder folder;
    RunResult r = run(p, {"--version"}, folder.at());
    EXPECT_EQ(r.out, lines(p, {p.name + " " + QSL_VERSION}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST(Options, AnyOtherOptionIsAUsageErrorBeforeAnythingIsReadOrWritten) {
  struct Case {
    std::string program;
    std::vector<std::string> words;
    std::string offending;
  };
  // The offending word is not always the first word as typed. In a cluster of short options it is
  // the unknown letter alone: -qx gives -x, and -hq gives -q, without the help that -h would have
  // asked for. A long option is named whole, letters count by case (-Q is not -q), and a valid
  // option in front does not end the check, as in -q -r.
  const std::vector<Case> cases = {
      {"orbeldx", {"-x", "K1ABC"}, "-x"},     {"orbeldx", {"--quiet", "K1ABC"}, "--quiet"},
      {"orbeldx", {"-hq"}, "-q"},             {"qslload", {"-qx", "raw.txt"}, "-x"},
      {"qslload", {"--quiet-x", "x"}, "--quiet-x"}, {"qslfeed", {"-Q", "raw.txt"}, "-Q"},
      {"qslmerge", {"-q", "-r"}, "-r"},       {"qslmerge", {"--reuse"}, "--reuse"},
      {"qslgate", {"-x", "K1ABC"}, "-x"},     {"qslvia", {"--replace", "-r", "raw.txt"}, "-r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.offending);
    // The result is dereferenced without a test for the end, so each program named in the cases
    // must have an entry in programs().
    const Program& p = *std::find_if(programs().begin(), programs().end(),
                                     [&](const Program& q) { return q.name == c.program; });
    Folder folder;
    auto before = folder.contents();
    RunResult r = run(p, c.words, folder.at());
    // The line naming the option comes first, then the same help that -h prints.
    std::string answer = lines(p, std::vector<std::string>{"Unknown option " + c.offending + "."} + p.helpLines);
    if (forFbb(p)) {
      EXPECT_EQ(r.out, answer) << "FBB shows the user standard output only";
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exitCode, 0) << "FBB reads other exit codes as commands";
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, answer);
      EXPECT_EQ(r.exitCode, 2);
    }
    EXPECT_EQ(folder.contents(), before);
  }
}

// Beyond the folder staying as it was: the program opens no file at all.
TEST(Options, AUsageErrorOpensNoFile) {
  std::string unusable = qsltest::straceUnusableReason();
  if (!unusable.empty()) GTEST_SKIP() << unusable;
  // qslgate is not in this list because it ends with exit code 0 on a usage error, and the check
  // below expects 2.
  for (const char* program : {"qslmerge", "qslload", "qslfeed", "orbeldx", "qslvia"}) {
    SCOPED_TRACE(program);
    Folder folder;
    std::string trace = folder.root.file("trace");
    RunOptions traced = folder.at();
    // The launcher goes in front of the program. strace follows child processes (-f), records the
    // calls that take a file name or a descriptor, and writes them to a file of its own, apart
    // from the program's output.
    traced.launcher = {"strace", "-f", "-qq", "-e", "trace=%file,%desc", "-o", trace};
    RunResult r = runProgram(program, {"-x", "raw.txt"}, traced);
    EXPECT_EQ(r.exitCode, 2);
    std::string calls = qsltest::readFile(trace);
    // A plain text search over the whole trace, so openat counts too, even one made by the dynamic
    // loader for a shared library.
    EXPECT_EQ(calls.find("open"), std::string::npos) << calls;
    // The parenthesis keeps calls such as readlink from matching.
    EXPECT_EQ(calls.find("read("), std::string::npos) << calls;
  }
}

// qslgate looks for options in the user's first word only: FBB's own four
// arguments are never options, and a later word is a callsign.
TEST(Options, QslgateTakesOptionsFromTheUsersFirstWordOnly) {
  Folder folder;
  std::string banner(qsltest::words::kQslgateBanner);
  // The first four words stand in FBB's places and are passed over, although they look like
  // options. k1abc is then the user's first word, which makes the -q after it a callsign, answered
  // in capitals as -Q.
  RunResult r = runProgram("qslgate", {"--help", "-1", "-x", "--version", "k1abc", "-q"}, folder.at());
  EXPECT_EQ(r.out, qsltest::foundAnswer(banner, "K1ABC", "940101", "QQ1", "DIRECT") +
                       qsltest::notFoundAnswer(banner, "-Q"));
  EXPECT_EQ(r.exitCode, 0);
  r = runProgram("qslgate", {"Q1USR", "0", "3616", "0", "-"}, folder.at());
  EXPECT_EQ(r.out, qsltest::notFoundAnswer(banner, "-"));
}

TEST(Options, WordsAfterTheFirstOperandAndALoneDashAreNotOptions) {
  Folder folder;
  std::string banner(qsltest::words::kOrbeldxBanner);
  // orbeldx ends its lines with LF where qslgate uses CR LF, hence the explicit argument.
  auto notFound = [&](const std::string& q) { return qsltest::notFoundAnswer(banner, q, qsltest::AnswerEnds::lf); };
  RunResult r = runProgram("orbeldx", {"k1abc", "-x", "--help"}, folder.at());
  EXPECT_EQ(r.out, qsltest::foundAnswer(banner, "K1ABC", "940101", "QQ1", "DIRECT", qsltest::AnswerEnds::lf) +
                       notFound("-X") + notFound("--HELP"));
  EXPECT_EQ(r.exitCode, 0);
  // Without -f a lone "-" is an operand like a callsign, so it also ends the options and -q is
  // looked up.
  r = runProgram("orbeldx", {"-", "-q"}, folder.at());
  EXPECT_EQ(r.out, notFound("-") + notFound("-Q"));
  EXPECT_EQ(r.exitCode, 0);
}

// A lone "-" reads the file from standard input: a pipe, and a file given with "<".
TEST(Options, ALoneDashReadsStandardInput) {
  // K2ABC comes first on purpose: the index expected below is in callsign order, not input order.
  std::string raw = crlf({"K2ABC,950101,QQ1,DIRECT", "K1ABC,950101,QQ1,BUREAU"});
  std::string bulletin = crlf({"UPD/QSL", "Q1AB", "UPDATED BY Q2XY-1: 12-JAN-1995", "qsl via q3zz", "**/EXIT"});
  for (bool throughAFile : {false, true}) {
    SCOPED_TRACE(throughAFile ? "a file on standard input" : "a pipe");
    // The folder lives only as long as this call, so its files are read into the returned pair
    // before it goes.
    auto feed = [&](const std::string& program, const std::string& input) {
      Folder folder;
      RunOptions o = folder.at();
      if (throughAFile) {
        qsltest::writeFile(folder.root.file("input"), input);
        // sh receives the program as $0 and its arguments as $@. The redirection resolves "input"
        // in the working directory, and exec puts the program in the shell's place, so the exit
        // code is the program's own.
        o.launcher = {"sh", "-c", "exec \"$0\" \"$@\" < input"};
      } else {
        o.standardInput = input;
      }
      RunResult r = runProgram(program, {"-q", "-"}, o);
      return std::make_pair(r, folder.contents());
    };
    auto [load, loaded] = feed("qslload", raw);
    EXPECT_EQ(load.exitCode, 0) << load.err;
    EXPECT_EQ(load.out, qsltest::writerScreen(qsltest::words::kQslloadBox,
                                               {"", "2 new or updated records."}));
    // K1ABC's old entry is replaced, not doubled, and now points to slot 1; K2ABC gets slot 2.
    // Slot 0 was taken by the folder's DIRECT.
    EXPECT_EQ(loaded["data.K"], qsltest::indexRecordBytes("K1ABC", "950101", "QQ1", 'A', 1) +
                                    qsltest::indexRecordBytes("K2ABC", "950101", "QQ1", 'A', 2));
    auto [convert, converted] = feed("qslfeed", bulletin);
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    EXPECT_EQ(convert.out, qsltest::writerScreen(qsltest::words::kQslfeedBox, {}));
    // The line already in data.in stays and the converted one follows it: 12-JAN-1995 becomes
    // 950112, Q2XY-1 loses its -1, and "qsl via q3zz" becomes qvQ3ZZ|.
    EXPECT_EQ(converted["data.in"], crlf({"K1ABC,950101,QQ1,BUREAU", "Q1AB,950112,Q2XY,qvQ3ZZ|"}));
  }
}

// -q leaves out the line per record and keeps the messages and the summary.
TEST(Options, QuietWritersShowOnlyTheMessagesAndTheSummary) {
  for (const char* quiet : {"-q", "--quiet"}) {
    SCOPED_TRACE(quiet);
    Folder folder;
    // One good record and one that is refused: the refusal is a message, so -q still shows it, and
    // the count is 1 for two lines read.
    qsltest::writeFile(folder.root.file("raw.txt"), crlf({"K2ABC,950101,QQ1,DIRECT", "VE/3,950101,QQ1,BAD"}));
    RunResult load = runProgram("qslload", {quiet, "raw.txt"}, folder.at());
    EXPECT_EQ(load.out, qsltest::writerScreen(qsltest::words::kQslloadBox,
                                               {"Skipped VE/3: its callsign cannot name an index file.", "",
                                                "1 new or updated record."}));
    // Runs in the folder the load has just changed. The load touched K2ABC only, so data.in's
    // later entry for K1ABC is still the one record to count.
    RunResult merge = runProgram("qslmerge", {quiet}, folder.at());
    EXPECT_EQ(merge.exitCode, 0) << merge.err;
    EXPECT_EQ(merge.out, qsltest::writerScreen(qsltest::words::kQslmergeBox,
                                                {"", "1 new or updated record."}));
  }
}

}  // namespace
