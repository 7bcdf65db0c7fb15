// qslfeed as its users run it: a bulletin file in a fresh folder, the program
// started on it, and data.in, the console and the exit code checked byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "store/codec.h"
#include "tests/support/run.h"

namespace {

using qsltest::readFile;
using qsltest::RunResult;

using qsltest::crlf;

// The console as it comes out on a pipe: the box, then the given lines.
std::string screen(const std::vector<std::string>& lines) {
  // With an empty list the result is the box alone, the console of a run that wrote no update
  // line.
  return qsltest::writerScreen(qsltest::words::kQslfeedBox, lines);
}

// A block with the given callsign line and body lines, closed by "**/EXIT".
std::vector<std::string> block(const std::string& callsign, const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"UPD/", callsign};
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("**/EXIT");
  return lines;
}

// The left operand is taken by value and extended, so a chain of + on temporaries needs no named
// variable. Both operands stay unchanged for the caller.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder. Within one
// test data.in stays and grows from run to run, which is why the table tests empty it before each
// case.
class QslfeedTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;

  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch.path();
    // LC_ALL overrides the other locale variables, so the box is drawn in ASCII whatever locale
    // the tests are started under.
    o.environment["LC_ALL"] = "C";
    return o;
  }
  // Replaces the previous bulletin and passes a relative name, so the program finds the file
  // through its working directory.
  RunResult feed(const std::string& bulletinBytes) {
    qsltest::writeFile(scratch.file("bulletin.txt"), bulletinBytes);
    return qsltest::runProgram("qslfeed", {"bulletin.txt"}, options());
  }
  std::string dataIn() const { return readFile(scratch.file("data.in")); }
};

// ---- the command line ----

TEST_F(QslfeedTest, WithoutAFileNameItShowsItsUsageAndTouchesNothing) {
  std::string usage = "Usage:  qslfeed file";
  std::string banner(qsltest::words::kQslfeedUsageBanner);
  ASSERT_TRUE(banner.starts_with("ORBEL DX DATA CONVERTER 2.3 "));
  // Empty and blank arguments count as a missing file name. The run still ends with 0, after the
  // box, the banner, an empty line and the usage.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {""}, {"  "}, {" ", "\t"}}) {
    RunResult run = qsltest::runProgram("qslfeed", args, options());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, screen({banner, "", usage}));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(qsltest::fileExists(scratch.file("data.in")));

  // An existing data.in must keep its bytes as well, not merely stay absent when there was none.
  qsltest::writeFile(scratch.file("data.in"), "Q9ZZ,950101,Q8YY,d|\r\n");
  qsltest::RunOptions dosName = options();
  dosName.argv0 = "/usr/local/bin/QSLFEED.EXE";
  RunResult run = qsltest::runProgram("qslfeed", {}, dosName);
  EXPECT_EQ(run.out, screen({banner, "", "Usage:  QSLFEED file"}));
  EXPECT_EQ(dataIn(), "Q9ZZ,950101,Q8YY,d|\r\n");
}

// The box follows the character set of the locale: LC_ALL, else LC_CTYPE, else
// LANG (the first set and not empty); UTF-8, code page 437, else ASCII.
TEST_F(QslfeedTest, TheBoxIsDrawnInTheLocalesCharacterSet) {
  const std::string text(qsltest::words::kQslfeedBox);
  // The characters are passed as strings because one line-drawing character takes three bytes in
  // UTF-8 and one in code page 437. The rule repeats its character text.size() + 4 times, for the
  // two blanks on each side of the text.
  auto box = [&](const std::string& topLeft, const std::string& line, const std::string& topRight,
                 const std::string& side, const std::string& bottomLeft, const std::string& bottomRight) {
    std::string rule;
    for (std::size_t i = 0; i < text.size() + 4; ++i) rule += line;
    return "\n\n       " + topLeft + rule + topRight + "\n       " + side + "  " + text + "  " + side + "\n       " +
           bottomLeft + rule + bottomRight + "\n";
  };
  const std::string utf8 = box("\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D");
  const std::string cp437 = box("\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC");
  const std::string ascii = box("+", "=", "+", "|", "+", "+");
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    // A reference, so the three expected screens above have to outlive the table.
    const std::string& expected;
  };
  // An empty variable is passed over like an unset one: "", "" and "C.UTF-8" give UTF-8. A set one
  // ends the search even if it leads to ASCII: LC_ALL "C" wins over two UTF-8 settings.
  const std::vector<Case> cases = {
      {"en_US.UTF-8", nullptr, nullptr, utf8},  {"C.utf8", nullptr, nullptr, utf8},
      {"de_DE.Utf-8", nullptr, nullptr, utf8},  {"en_US.CP437", nullptr, nullptr, cp437},
      {"en_US.IBM437", nullptr, nullptr, cp437}, {"C", nullptr, nullptr, ascii},
      {"POSIX", nullptr, nullptr, ascii},       {"de_DE.ISO-8859-1", nullptr, nullptr, ascii},
      {nullptr, nullptr, nullptr, ascii},       {nullptr, "en_US.UTF-8", "C", utf8},
      {"", "", "C.UTF-8", utf8},                {"C", "en_US.UTF-8", "en_US.UTF-8", ascii},
      {nullptr, "C", "en_US.UTF-8", ascii},      {nullptr, nullptr, "en_US.cp437", cp437},
  };
  for (const Case& c : cases) {
    auto shown = [](const char* v) { return v == nullptr ? std::string("unset") : "'" + std::string(v) + "'"; };
    SCOPED_TRACE("LC_ALL " + shown(c.lcAll) + ", LC_CTYPE " + shown(c.lcCtype) + ", LANG " + shown(c.lang));
    qsltest::RunOptions o = options();
    // nullopt leaves the variable unset for the program, which differs from an empty string. It
    // also has to undo the LC_ALL that options() sets.
    auto set = [&](const char* name, const char* value) {
      o.environment[name] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
    };
    set("LC_ALL", c.lcAll);
    set("LC_CTYPE", c.lcCtype);
    set("LANG", c.lang);
    RunResult run = qsltest::runProgram("qslfeed", {}, o);
    EXPECT_EQ(run.exitCode, 0);
    // Just the beginning is compared, since the banner and the usage follow the box.
    EXPECT_EQ(run.out.substr(0, c.expected.size()), c.expected);
  }
}

// ---- one block, and the run state ----

TEST_F(QslfeedTest, ABlockBecomesOneEncodedUpdateLineAndItsCallsignOnTheConsole) {
  RunResult run = feed(crlf(block("Q1AB", {"UPDATED BY Q2XY-1: 12-JAN-1995", "qsl via q3zz", "direct"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, screen({"Q1AB"}));
  // The fields are callsign, date, supplier and text. The header line sets 950112 and Q2XY, losing
  // its "-1", and adds nothing to the text; each of the other two lines ends in a bar.
  EXPECT_EQ(dataIn(), "Q1AB,950112,Q2XY,qvQ3ZZ|d|\r\n");
}

TEST_F(QslfeedTest, TheFirstHeaderLineOfTheRunGivesSupplierAndDateToEveryLaterBlock) {
  // The block of Q1DOT. is refused for its dot, yet its header still counts: 3-MAR-1996 becomes
  // 96, 03 and 3, written 96033 with no zero before the day. The two later headers change nothing,
  // and Q1EARLY keeps the empty fields it was written with.
  std::vector<std::string> bulletin =
      std::vector<std::string>{"UPDATED BY Q9OUT: 1-JAN-1990"}  // outside any block: ignored
      + block("Q1EARLY", {"BUREAU"})                            // before the first header
      + block("Q1DOT.", {"DE DQ5HDR 3-MAR-1996", "DIRECT"})      // no line, but sets the state
      + block("Q2AB", {"UPDATED BY Q6LATE: 9-SEP-1999", "VIA Q7X"})
      + block("Q3*AB", {"DIRECT"})
      + block("Q4AB", {"DE DQ8LATE 4-APR-2001", "QSL DIRECT"});
  RunResult run = feed(crlf(bulletin));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, screen({"Q1EARLY", "Q2AB", "Q4AB"}));
  EXPECT_EQ(dataIn(), crlf({"Q1EARLY,,,b|", "Q2AB,96033,DQ5HDR,vQ7X|", "Q4AB,96033,DQ5HDR,qd|"}));
}

TEST_F(QslfeedTest, BlockStructure) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string dataIn;
  };
  const std::vector<Case> cases = {
      {"a lower-case opening line opens nothing", {"upd/", "Q1AB", "DIRECT", "**/EXIT"}, ""},
      {"an opening line needs UPD/ at its start", {" UPD/", "Q1AB", "DIRECT", "**/EXIT"}, ""},
      {"a plain block", block("Q1AB", {"DIRECT"}), "Q1AB,,,d|\r\n"},
      {"the rest of the opening line is not looked at", {"UPD/Q9ZZ 1995", "Q1AB", "DIRECT", "**/EXIT"},
       "Q1AB,,,d|\r\n"},
      {"a lower-case closing line closes", {"UPD/", "Q1AB", "DIRECT", "**/exit", "VIA Q2X"}, "Q1AB,,,d|\r\n"},
      {"a closing line with more after EXIT closes",
       {"UPD/", "Q1AB", "DIRECT", "**/EXIT now", "VIA Q2X"}, "Q1AB,,,d|\r\n"},
      {"a stray opening line is dropped and the next line is a body line",
       {"UPD/", "Q1AB", "UPD/", "Q2CD", "DIRECT", "**/EXIT"}, "Q1AB,,,Q2CD|d|\r\n"},
      {"end markers and separators do not end the block",
       {"UPD/", "Q1AB", "**/END", "----------", "DIRECT", "**/E", "BUREAU", "**/EXIT"}, "Q1AB,,,d|b|\r\n"},
      {"lines between blocks are ignored",
       {"QSL VIA Q9ZZ", "**/EXIT", "UPD/", "Q1AB", "DIRECT", "**/EXIT", "VIA Q9ZZ", "UPD/", "Q2CD", "BUREAU",
        "**/EXIT", "trailing words"},
       "Q1AB,,,d|\r\nQ2CD,,,b|\r\n"},
      {"the callsign line is taken as it stands, its first 10 characters",
       {"UPD/", "  q1ab via the rest", "QSL VIA Q1AB", "**/EXIT"}, "  q1ab via,,,qvQ1AB|\r\n"},
      {"the callsign is encoded as c, also inside a longer word",
       block("Q1AB", {"QSL VIA Q1AB", "VIA Q1ABC"}), "Q1AB,,,qvc|vcC|\r\n"},
      {"the line after the opening line is the callsign line, even a closing line",
       {"UPD/", "**/EXIT", "UPD/", "Q2CD", "BUREAU", "**/EXIT", "UPD/", "Q3EF", "DIRECT", "**/EXIT"},
       "Q3EF,,,d|\r\n"},
      {"a block without information lines gives an empty text", block("Q1AB", {"----------", ""}), "Q1AB,,,\r\n"},
      {"a block ends at the end of the file", {"UPD/", "Q1AB", "DIRECT", "VIA Q2X"}, "Q1AB,,,d|vQ2X|\r\n"},
      {"a file that ends after the callsign line", {"UPD/", "Q1AB"}, "Q1AB,,,\r\n"},
      {"a file that ends right after an opening line gives an empty callsign", {"DIRECT", "UPD/"}, ",,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program appends to data.in, so without this the next case would also see the lines of
    // the ones before.
    qsltest::writeFile(scratch.file("data.in"), "");
    RunResult run = feed(crlf(c.lines));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dataIn(), c.dataIn);
  }
}

TEST_F(QslfeedTest, ACallsignWithADotOrAStarGivesNoLine) {
  for (const char* callsign : {"Q1AB.", ".", "Q1*AB", "*", "*.*"}) {
    SCOPED_TRACE(callsign);
    qsltest::writeFile(scratch.file("data.in"), "");
    // The second block shows that a refused callsign drops its own block and nothing after it.
    RunResult run = feed(crlf(block(callsign, {"DIRECT"}) + block("Q2CD", {"BUREAU"})));
    EXPECT_EQ(run.out, screen({"Q2CD"}));
    EXPECT_EQ(dataIn(), "Q2CD,,,b|\r\n");
  }
  // Only the first 10 characters are the callsign: a dot after them does not count.
  RunResult run = feed(crlf(block("Q1ABCDEFGHI.", {"DIRECT"})));
  EXPECT_EQ(run.out, screen({"Q1ABCDEFGH"}));
}

// ---- header lines and their dates ----

TEST_F(QslfeedTest, HeaderLinesGiveSupplierAndDate) {
  struct Case {
    std::string header;
    std::string dateAndBy;  // as they stand in the update line
  };
  // A date becomes the last two digits of the year, the month number and the day as written:
  // 5-feb-1996 gives 96025. An unknown month stays as letters and the field ends after six
  // characters, so 12-XYZ-1995 gives 95XYZ and 12, cut to 95XYZ1. In 5-J,N-1995 the comma ends the
  // field at 95J.
  const std::vector<Case> cases = {
      {"UPDATED BY Q2XY-1: 12-JAN-1995", "950112,Q2XY"},
      {"updated by q2xy: 5-feb-1996", "96025,Q2XY"},
      {"UPDATED BY Q2XY ON THE AIR:    7-JUL-2001", "01077,Q2XY"},
      {"UPDATED BY Q2XY@Q3BBS: 30-NOV-1998", "981130,Q2XY@Q3"},  // the supplier word cut to 7 first
      {"UPDATED BY Q2XYZABC-9: 1-JAN-2000", "00011,Q2XYZAB"},
      {"UPDATED BY Q2X-10: 1-OCT-1997", "97101,Q2X"},
      {"DE DQ1XY 5-JAN-1995", "95015,DQ1XY"},
      {"DE DQ1XY: 5-JAN-1995", "95015,DQ1XY"},
      {"de dq1xy-2     31-dec-1999", "991231,DQ1XY"},
      {"DE DQ1XY 5-JAN-1995 VIA PACKET", "95015,DQ1XY"},
      // Malformed dates give what the conversion yields, whatever stands there.
      {"UPDATED BY Q2XY: 12-XYZ-1995", "95XYZ1,Q2XY"},
      {"UPDATED BY Q2XY: 3-MAR-95", "033,Q2XY"},
      {"UPDATED BY Q2XY: 3-MA", "MA3,Q2XY"},
      {"UPDATED BY Q2XY: -JUN-1994", "94060,Q2XY"},
      {"UPDATED BY Q2XY: 1995", "1990,Q2XY"},
      {"UPDATED BY Q2XY: 12 JAN 1995", " 112 0,Q2XY"},
      {"UPDATED BY Q2XY:", "0,"},
      {"UPDATED BY Q2XY", "Q2X0,"},
      {"UPDATED BY ", "0,"},
      {"DE DQ1XY", "DQ10,"},
      {"DE D", "D0,"},
      // A comma would split the update line in the wrong place: supplier and date end before it.
      {"UPDATED BY Q2XY,Q3AB: 12-JAN-1995", "950112,Q2XY"},
      {"UPDATED BY Q2XY, Q3AB AND Q4CD: 12-JAN-1995", "950112,Q2XY"},
      {"DE DQ1XY 5-J,N-1995", "95J,DQ1XY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    qsltest::writeFile(scratch.file("data.in"), "");
    RunResult run = feed(crlf(block("Q1AB", {c.header, "DIRECT"}) + block("Q2CD", {"BUREAU"})));
    EXPECT_EQ(run.exitCode, 0);
    // The second block has no header of its own, so the malformed values must have been kept as
    // the run's state, not just used for one line.
    EXPECT_EQ(dataIn(), "Q1AB," + c.dateAndBy + ",d|\r\nQ2CD," + c.dateAndBy + ",b|\r\n");
  }
}

TEST_F(QslfeedTest, LinesThatMerelyLookLikeHeadersAreInformation) {
  // "UPDATED BY" needs the blank after it, and "DE " needs a D to follow, so neither line is a
  // header here. Date and supplier therefore stay empty and the lines go into the text.
  RunResult run = feed(crlf(block("Q1AB", {"UPDATED BY", "DE Q2XY 5-JAN-1995", "UPDATED: 5-JAN-1995", "DIRECT"})));
  EXPECT_EQ(dataIn(), "Q1AB,,,UPDATED BY|DE Q2XY 5-JAN-1995|UPDATED: 5-JAN-1995|d|\r\n");
}

// ---- body lines ----

TEST_F(QslfeedTest, BodyLinesAreUpperCasedCleanedAndEncoded) {
  struct Case {
    std::string line;
    std::string text;  // what the line adds to the block's text
  };
  const std::vector<Case> cases = {
      {"qsl via q3zz", "qvQ3ZZ|"},
      {"QSL VIA Q2YZ (SEE THERE)", "qvQ2YZ|"},
      {"QSL VIA Q2YZ (see there) AND MORE", "qvQ2YZ|"},
      {"QSL VIA Q2YZ   LOGGER ON THE WEB", "qvQ2YZ|"},
      {"INFO: WWW.EXAMPLE.NET", "|"},
      {"VIA Q2YZ INFO FROM Q5AA", "vQ2YZ|"},
      {"VIA Q2YZ   ", "vQ2YZ |"},
      {"   ", " |"},
      {"THE BURO, OR DIRECT", "THE b, OR d|"},
      {"PIRAT STATION, NOT A PIRATE", "p STATION, NOT A p|"},
      {"SILENT KEY", "k|"},
      {"BOX  12, P.O. QUEBEC", "a 12, e QC|"},
      {"MONTREAL, QUEBEC", "MONTREAL, QC|"},
      {"nova  scotia, british columbia", "NS, BC|"},
      {"ONTARIO MANITOBA ALBERTA SASKATCHEWAN", "ON MB AB SK|"},
      {"---------", "---------|"},  // nine hyphens are no separator
      {"-----------------------------", ""},
      {"", ""},
      {"upd/ stray", ""},
      {"**/END", ""},
      {"**/e", ""},
      {std::string("\x80\xE9 via q2\0yz\xFF", 13), std::string("\x80\xE9 vQ2\0YZ\xFF|", 11)},
      {"VIA Q2YZ|DIRECT", "vQ2YZ|d|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    qsltest::writeFile(scratch.file("data.in"), "");
    // The block has no header line, so the date and supplier fields stay empty and the expected
    // line has three commas in a row.
    RunResult run = feed(crlf(block("Q1AB", {c.line})));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dataIn(), "Q1AB,,," + c.text + "\r\n");
  }
}

TEST_F(QslfeedTest, TheTextKeepsItsFirst255CharactersAndTheLineIsNotCut) {
  std::string hundred;
  for (int i = 0; i < 10; ++i) hundred += "1234567890";
  RunResult run = feed(crlf(block("Q1ABCDEFGH", {"UPDATED BY Q2XYZAB: 12-JAN-1995", hundred, hundred, hundred})));
  // Two lines of 100 characters with their bars take 202 of the 255, which leaves 53 for the third
  // line and no room for its bar.
  std::string text = hundred + "|" + hundred + "|" + hundred.substr(0, 53);
  ASSERT_EQ(text.size(), 255u);
  std::string line = "Q1ABCDEFGH,950112,Q2XYZAB," + text;
  // The limit of 255 holds for the text alone. The fields before it add 11 + 7 + 8 = 26
  // characters, so the whole line has 281.
  ASSERT_EQ(line.size(), 281u);
  EXPECT_EQ(dataIn(), line + "\r\n");
  EXPECT_EQ(run.out, screen({"Q1ABCDEFGH"}));
}

// ---- line ends and the end of the file ----

TEST_F(QslfeedTest, EveryKindOfLineEndAndCtrlZ) {
  struct Case {
    const char* what;
    std::string bulletin;
    std::string dataIn;
  };
  // In "UPD/\n\rQ1AB" the two line ends enclose an empty line, which is taken as the callsign, so
  // Q1AB moves into the text. Ctrl-Z in the middle of DIRECT leaves DIR, which matches no code and
  // stays as it is.
  const std::vector<Case> cases = {
      {"lone CR", "UPD/\rQ1AB\rDIRECT\r**/EXIT\r", "Q1AB,,,d|\r\n"},
      {"lone LF", "UPD/\nQ1AB\nDIRECT\n**/EXIT\n", "Q1AB,,,d|\r\n"},
      {"mixed", "UPD/\r\nQ1AB\rDIRECT\nBUREAU\r\n**/EXIT", "Q1AB,,,d|b|\r\n"},
      {"LF CR is two line ends", "UPD/\n\rQ1AB\rDIRECT\r", ",,,Q1AB|d|\r\n"},
      {"no line end at the end", "UPD/\r\nQ1AB\r\nDIRECT", "Q1AB,,,d|\r\n"},
      {"opening line at the very end, no line end", "UPD/", ",,,\r\n"},
      {"Ctrl-Z ends the file inside a block", "UPD/\r\nQ1AB\r\nDIR\x1A" "ECT\r\nUPD/\r\nQ2CD\r\n",
       "Q1AB,,,DIR|\r\n"},
      {"Ctrl-Z after the last block", "UPD/\r\nQ1AB\r\nDIRECT\r\n**/EXIT\r\n\x1AUPD/\r\nQ2CD\r\n",
       "Q1AB,,,d|\r\n"},
      {"an empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qsltest::writeFile(scratch.file("data.in"), "");
    RunResult run = feed(c.bulletin);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dataIn(), c.dataIn);
  }
}

// ---- data.in ----

TEST_F(QslfeedTest, DataInIsAppendedToOrCreated) {
  std::string bulletin = crlf(block("Q1AB", {"DIRECT"}));
  RunResult created = feed(bulletin);
  EXPECT_EQ(created.exitCode, 0);
  EXPECT_EQ(dataIn(), "Q1AB,,,d|\r\n");

  // A second run on the same bulletin adds the same line again: duplicates are not filtered out
  // here.
  feed(bulletin);
  EXPECT_EQ(dataIn(), "Q1AB,,,d|\r\nQ1AB,,,d|\r\n");

  // A torn last line, left by a run that stopped while writing, gets its line
  // end before the first new line, so the new line is not read as its rest.
  struct Case {
    std::string before;
    std::string after;
  };
  // A last byte of CR or of LF alone already counts as a line end, so nothing is put before the
  // new line. A CR LF is added just after a tail such as "Q9ZY,95".
  const std::vector<Case> cases = {
      {"Q9ZZ,950101,Q8YY,b|\r\nQ9ZY,95", "Q9ZZ,950101,Q8YY,b|\r\nQ9ZY,95\r\nQ1AB,,,d|\r\n"},
      {"Q9ZZ,950101,Q8YY,b|\r", "Q9ZZ,950101,Q8YY,b|\rQ1AB,,,d|\r\n"},
      {"Q9ZZ,950101,Q8YY,b|\n", "Q9ZZ,950101,Q8YY,b|\nQ1AB,,,d|\r\n"},
  };
  for (const Case& c : cases) {
    qsltest::writeFile(scratch.file("data.in"), c.before);
    feed(bulletin);
    EXPECT_EQ(dataIn(), c.after);
  }
  qsltest::writeFile(scratch.file("data.in"), "Q9ZY,95");
  // Without a new line to write, the torn tail is left as it is: the repair belongs to the first
  // write, not to opening the file.
  feed(crlf({"no block here"}));
  EXPECT_EQ(dataIn(), "Q9ZY,95");

  std::remove(scratch.file("data.in").c_str());
  RunResult nothing = feed(crlf({"no block here", "**/EXIT"}));
  EXPECT_EQ(nothing.exitCode, 0);
  EXPECT_EQ(nothing.out, screen({}));
  // data.in is created even if the bulletin holds no block, and is then empty.
  EXPECT_TRUE(qsltest::fileExists(scratch.file("data.in")));
  EXPECT_EQ(dataIn(), "");
}

TEST_F(QslfeedTest, DataInStandsInTheDataDirectory) {
  qsltest::makeDir(scratch.file("store"));
  qsltest::writeFile(scratch.file("bulletin.txt"), crlf(block("Q1AB", {"DIRECT"})));
  // The folder is accepted with or without a slash at its end, and as a path relative to the
  // working directory.
  for (const std::string& orbeldx : {scratch.file("store"), scratch.file("store") + "/", std::string("store")}) {
    SCOPED_TRACE(orbeldx);
    qsltest::RunOptions o = options();
    o.environment["ORBELDX"] = orbeldx;
    qsltest::writeFile(scratch.file("store/data.in"), "");
    RunResult run = qsltest::runProgram("qslfeed", {"bulletin.txt"}, o);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(readFile(scratch.file("store/data.in")), "Q1AB,,,d|\r\n");
  }
  EXPECT_FALSE(qsltest::fileExists(scratch.file("data.in")));
}

// ---- failures ----

TEST_F(QslfeedTest, AMissingOrUnreadableBulletinStopsBeforeDataInIsOpened) {
  RunResult missing = qsltest::runProgram("qslfeed", {"missing.txt"}, options());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err, "Runtime error 2 at opening missing.txt.\n");
  // The box is shown before the bulletin is opened, so it appears even though the run fails.
  EXPECT_EQ(missing.out, screen({}));
  EXPECT_FALSE(qsltest::fileExists(scratch.file("data.in")));

  qsltest::makeDir(scratch.file("folder"));
  RunResult folder = qsltest::runProgram("qslfeed", {"folder"}, options());
  // A folder is refused when it is opened, with error 5, and not later as a read error.
  EXPECT_EQ(folder.exitCode, 5);
  EXPECT_EQ(folder.err, "Runtime error 5 at opening folder.\n");
  EXPECT_FALSE(qsltest::fileExists(scratch.file("data.in")));
}

TEST_F(QslfeedTest, ADataInThatCannotBeOpenedStopsTheRunAtItsFirstUse) {
  // A folder in the place of data.in cannot be opened for writing, whatever rights the user has.
  qsltest::makeDir(scratch.file("store/data.in"));
  qsltest::RunOptions o = options();
  o.environment["ORBELDX"] = scratch.file("store");
  std::string dataInPath = scratch.file("store") + "/data.in";

  qsltest::writeFile(scratch.file("bulletin.txt"), crlf(block("Q1AB", {"DIRECT"}) + block("Q2CD", {"BUREAU"})));
  RunResult withLines = qsltest::runProgram("qslfeed", {"bulletin.txt"}, o);
  // With lines to write, the failure appears at the first write, as 105. Without them the first
  // use of the file is the flush at the end of the run, hence 103 below.
  EXPECT_EQ(withLines.exitCode, 105);
  EXPECT_EQ(withLines.err, "Runtime error 105 at writing " + dataInPath + ".\n");
  EXPECT_EQ(withLines.out, screen({}));  // the callsign is shown only once its line is written

  qsltest::writeFile(scratch.file("bulletin.txt"), crlf({"no block here"}));
  RunResult withoutLines = qsltest::runProgram("qslfeed", {"bulletin.txt"}, o);
  EXPECT_EQ(withoutLines.exitCode, 103);
  EXPECT_EQ(withoutLines.err, "Runtime error 103 at flushing " + dataInPath + ".\n");
}

TEST_F(QslfeedTest, ADataDirectoryThatDoesNotExistIsNamedAndNothingIsCreated) {
  qsltest::writeFile(scratch.file("bulletin.txt"), crlf(block("Q1AB", {"DIRECT"})));
  qsltest::RunOptions o = options();
  o.environment["ORBELDX"] = scratch.file("nowhere");
  RunResult run = qsltest::runProgram("qslfeed", {"bulletin.txt"}, o);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "ORBELDX names " + scratch.file("nowhere") +
                         ", which does not exist: no program creates the data directory.\n");
  // The folder must not come into being as a side effect of trying to write data.in into it.
  EXPECT_FALSE(qsltest::fileExists(scratch.file("nowhere")));
}

// ---- bad input: nothing crashes or hangs, and well-formed blocks come out whole ----

TEST_F(QslfeedTest, LinesOf100000BytesAreCutTo255) {
  std::string longCallsign = "Q1AB" + std::string(100000, 'X');
  std::string longBody = std::string(100000, 'Y');
  std::string longOpening = "UPD/" + std::string(100000, 'Z');
  RunResult run = feed(crlf({std::string(100000, 'W'), "UPD/", longCallsign, longBody, "**/EXIT", longOpening,
                             "Q2CD", "QSL VIA Q3EF", "**/EXIT"}));
  EXPECT_EQ(run.exitCode, 0);
  // The callsign keeps ten characters, Q1AB and six X. The 255 Y fill the whole text, so the bar
  // that normally ends a line has no room. The very long opening line still opens a block, because
  // just its start is looked at.
  EXPECT_EQ(dataIn(), "Q1ABXXXXXX,,," + std::string(255, 'Y') + "\r\nQ2CD,,,qvQ3EF|\r\n");
  EXPECT_EQ(run.out, screen({"Q1ABXXXXXX", "Q2CD"}));
}

TEST_F(QslfeedTest, NulAndHighBytesInCallsignAndTextStayAsTheyAre) {
  // The explicit length is needed: built from the literal alone, the string would end at the NUL
  // byte.
  std::string callsign("Q1\0A\xC4", 5);
  RunResult run = feed(crlf(block(callsign, {std::string("VIA Q2\0\xE4x", 9)})));
  EXPECT_EQ(run.exitCode, 0);
  // The x after the high byte is upper-cased while the byte itself is not, so letter case is
  // changed for ASCII letters alone.
  EXPECT_EQ(dataIn(), callsign + ",,," + std::string("vQ2\0\xE4X|", 7) + "\r\n");
  EXPECT_EQ(run.out, screen({callsign}));
}

TEST_F(QslfeedTest, AThousandBlocksBeforeTheFirstHeaderLineCarryEmptyFields) {
  std::vector<std::string> lines;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    std::string callsign = std::to_string(i);
    callsign.insert(callsign.begin(), 'Q');
    callsign += "AB";
    lines = lines + block(callsign, {"VIA Q9ZZ"});
    expected += callsign + ",,,vQ9ZZ|\r\n";
  }
  // The header arrives in the 1001st block. It fills the fields from that block on; the thousand
  // lines before it keep their empty ones.
  lines = lines + block("Q1HDR", {"DE DQ5XY 5-JAN-1995", "DIRECT"}) + block("Q2HDR", {"BUREAU"});
  expected += "Q1HDR,95015,DQ5XY,d|\r\nQ2HDR,95015,DQ5XY,b|\r\n";
  RunResult run = feed(crlf(lines));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dataIn(), expected);
}

// A fixed-seed generator, so that every run feeds the same bytes.
struct Garbage {
  // The start value must not be zero: the shifts and exclusive ors in next() would turn zero into
  // zero for ever.
  unsigned long long state = 0x9E3779B97F4A7C15ull;
  unsigned next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The upper 32 bits of the state are handed out.
    return static_cast<unsigned>(state >> 32);
  }
  // Random bytes, none of them Ctrl-Z, mixed with the words a bulletin is made of.
  std::string bytes(std::size_t size) {
    static const char* const words[] = {"UPD/", "**/EXIT", "**/E", "UPDATED BY ", "DE D", "----------",
                                        "\r", "\n", "\r\n", ":", "-", " ", ".", "*", "JAN", "VIA "};
    std::string out;
    while (out.size() < size) {
      unsigned r = next();
      if (r % 3 == 0) {
        // Bits from 8 upwards choose the word, so the choice does not simply repeat the remainder
        // by 3 that led here.
        out += words[(r >> 8) % (sizeof words / sizeof *words)];
      } else {
        char c = static_cast<char>((r >> 8) & 0xFF);
        // Byte 26 is Ctrl-Z and would end the bulletin at that point, so the rest of the garbage
        // would go unread; Z takes its place.
        out.push_back(c == 26 ? 'Z' : c);
      }
    }
    return out;
  }
};

TEST_F(QslfeedTest, BinaryGarbageEndsNormallyAndALaterWellFormedBlockComesOutWhole) {
  Garbage garbage;
  // The first CR LF ends whatever line the garbage broke off in. Two closing lines are needed: if
  // the garbage ends with "UPD/", the first is taken as the callsign line and the second closes
  // that block.
  std::string closeAnyBlock = "\r\n**/EXIT\r\n**/EXIT\r\n";
  RunResult run = feed(garbage.bytes(1 << 20) + closeAnyBlock + crlf(block("Q1AB", {"QSL VIA Q3ZZ", "DIRECT"})));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  std::string written = dataIn();
  // The garbage may contain a header line, so date and supplier are not known. Just the beginning
  // and the end of the last line are checked.
  ASSERT_TRUE(written.ends_with(",qvQ3ZZ|d|\r\n"));
  // The file ends in CR LF at size - 2, so a search backwards from size - 3 finds the line end
  // before it; two bytes further the last line begins.
  std::string lastLine = written.substr(written.rfind("\r\n", written.size() - 3) + 2);
  EXPECT_TRUE(lastLine.starts_with("Q1AB,")) << lastLine;
  EXPECT_TRUE(run.out.ends_with("\nQ1AB\n"));

  // These bytes may leave lines in data.in, which are not looked at: a normal end is what counts.
  RunResult pure = feed(std::string("\x00\xFF\x80\x7F\x1B[2J", 8) + garbage.bytes(1 << 16));
  EXPECT_EQ(pure.exitCode, 0);
}

// ---- the example bulletin of the source tree ----

TEST_F(QslfeedTest, TheExampleBulletin) {
  std::string example = readFile(qsltest::sourcePath("examples/bulletin.txt"));
  ASSERT_FALSE(example.empty());
  for (std::size_t at = example.find('\n'); at != std::string::npos; at = example.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && example[at - 1] == '\r') << "a line of the example ends without CR LF at " << at;
  RunResult run = feed(example);
  EXPECT_EQ(run.exitCode, 0);
  // Two blocks before the first header line; that header (VE2PKT, 14 March 2026)
  // then stands in every later line; the "." and "*" blocks and the lower-case
  // opening line give nothing.
  const std::vector<std::string> expected = {
      "Q5XM,,,qvQ2KLM|",
      "VE3XQZ,,,qvTHE b OR d:|a 1187|SUDBURY, ON|",
      "VA2QRT,260314,VE2PKT,qvVE2BUR|MONTREAL, QC|",
      "VE1ZNK,260314,VE2PKT,qvc d ONLY|e a412|HALIFAX, NS|",
      "Q3RR,260314,VE2PKT,qvQ4MGR|",
      "VY1QAV,260314,VE2PKT,qd TO:|e a58|WHITEHORSE, YUKON|CANADA|",
      "VE4WPG,260314,VE2PKT,qvVE4BRO|WINNIPEG, MB||",
      "VE6TUX,260314,VE2PKT,qvc|CALGARY, AB|",
      "Q2PIR,260314,VE2PKT,p - NO QSL|",
      "VE7SKX,260314,VE2PKT,qvTHE b|OR d: a9021, VANCOUVER|BC|",
      "VE5RGN,260314,VE2PKT,qvc|a33, REGINA, SK|",
      "VY2CHT,260314,VE2PKT,qvVY2ZM|CHARLOTTETOWN|",
      "Q7ABC,260314,VE2PKT,qvc/P|",
      "Q4SK,260314,VE2PKT,k|qvQ4ESTATE|",
      "VO1QAA,260314,VE2PKT,qvVO1ZZ|ST. JOHN'S, NEWFOUNDLAND|",
      "VE2DXQ,260314,VE2PKT,qvc|e a 7|QC, QC G1K 7A1|",
      "VA7OKN,260314,VE2PKT,qvVE7BRO|KELOWNA, BC|",
      "Q1DX,260314,VE2PKT,qvQ1MGR|",
      "VA6ALB,260314,VE2PKT,b ONLY|",
      "Q5HAM,260314,VE2PKT,qvQ5MGR|OR d: ea1000|",
      "VE8NWT,260314,VE2PKT,qvVE8BUR|YELLOWKNIFE|",
      "Q8LH,260314,VE2PKT,qvQ8MGR|",
      "VA3RBX,260314,VE2PKT,qvVE3NNX|",
      "Q6PP,260314,VE2PKT,qvQ6BUR|d WITH 2 IRC|",
      "VE9FBX,260314,VE2PKT,qd|FREDERICTON|",
      "Q2TIM,260314,VE2PKT,qvQ2MNG OR vTHE b|",
      "VY0ICE,260314,VE2PKT,qvVE8ARC|",
      "Q3TWO,260314,VE2PKT,vQ3MGR|THE p SIGNING c IN MARCH IS NOT HIM|",
  };
  EXPECT_EQ(dataIn(), crlf(expected));
  std::vector<std::string> callsigns;
  // The callsign is the part before the first comma, so the console is checked against the same
  // list as data.in, in the same order.
  for (const std::string& line : expected) callsigns.push_back(line.substr(0, line.find(',')));
  EXPECT_EQ(run.out, screen(callsigns));
}

// ---- long bulletins, against the rules read the plain way ----

// The block rules applied line by line, for the randomised comparison below: the
// lines as the line reader gives them; header lines only those of kHeaders.
struct PlainFeed {
  std::string dataIn;
  std::vector<std::string> shown;
};

struct KnownHeader {
  std::string line;  // as written in the bulletin
  // Must be the upper-cased form of line: the comparison below is made on the upper-cased bulletin
  // line, and a header that fails to match would be treated as body text.
  std::string upper, by, date;
};
const std::vector<KnownHeader> kHeaders = {
    {"UPDATED BY Q2XY-1: 12-JAN-1995", "UPDATED BY Q2XY-1: 12-JAN-1995", "Q2XY", "950112"},
    {"DE DQ5HDR 3-MAR-1996", "DE DQ5HDR 3-MAR-1996", "DQ5HDR", "96033"},
    {"updated by q9zz: 1-feb-1997", "UPDATED BY Q9ZZ: 1-FEB-1997", "Q9ZZ", "97021"},
};

PlainFeed feedThePlainWay(const std::string& path) {
  static qsl::LineReader reader;
  EXPECT_EQ(qsl::openLineReader(path, reader), 0);
  PlainFeed feed;
  // The three places a line can be in: outside a block, directly after its opening line, or in its
  // body.
  enum { outside, callsignNext, body } place = outside;
  std::string callsign, by, date;
  qsl::QslText text;
  bool headerSeen = false;
  // The block is left before the callsign is tested, so a refused one ends as well. Date and
  // supplier are not cleared, since they belong to the run and not to the block.
  auto close = [&] {
    place = outside;
    if (callsign.find_first_of(".*") != std::string::npos) return;
    feed.dataIn += callsign + "," + date + "," + by + "," + text.str() + "\r\n";
    feed.shown.push_back(callsign);
  };
  while (!qsl::atEndOfLines(reader)) {
    std::string line = qsl::readLine(reader).str();
    if (place == outside) {
      // Tested on the line as it stands, before any upper-casing, so "upd/" opens nothing.
      if (line.starts_with("UPD/")) place = callsignNext;
      continue;
    }
    if (place == callsignNext) {
      // Whatever stands here is the callsign, even "UPD/" or a closing line; that is why this case
      // comes before the body rules.
      callsign = line.substr(0, 10);
      text.clear();
      place = body;
      continue;
    }
    for (char& c : line) c = qsl::upperCaseLetter(c);
    bool closed = line.starts_with("**/EXIT");
    bool dropped = line.empty() || line.starts_with("----------") || line.starts_with("UPD/") ||
                   line.starts_with("**/E");
    for (const KnownHeader& header : kHeaders) {
      if (line != header.upper) continue;
      dropped = true;
      // The first header of the run sets the values. Later ones are still dropped from the text
      // but change nothing.
      if (!headerSeen) by = header.by, date = header.date;
      headerSeen = true;
    }
    if (!dropped) {
      qsl::QslText encoded(line);
      // The callsign is needed for the encoding: where the line names it, it becomes c.
      qsl::encodeBulletinLine(encoded, qsl::Callsign(callsign));
      text.append(encoded.view());
      text.append('|');
    }
    if (closed) close();
  }
  // The file ended right after an opening line. The callsign and text of the previous block are
  // still in these variables and have to be cleared, which gives an empty callsign and text.
  if (place == callsignNext) callsign.clear(), text.clear();
  // A block that the end of the file cuts off is written like a closed one.
  if (place != outside) close();
  qsl::closeLineReader(reader);
  return feed;
}

// Bulletins of several hundred kilobytes: blocks of every shape, lines between
// them, blocks never closed, a long stretch without any closing line, every
// kind of line end: far longer than the pieces the bulletin is read in.
std::string randomBulletin(std::mt19937& random, std::size_t size) {
  const std::vector<std::string> bodyLines = {
      "QSL VIA Q3ZZ", "direct", "BUREAU", "P.O. BOX 123", "SILENT KEY", "", "  ", "----------", "**/E",
      "**/END", "UPD/", "upd/x", "VIA Q1AB LOGGER x", "INFO: none", "(SEE THERE) Q4", "BRITISH COLUMBIA",
      "a,b,c", "**/", "Q1AB", kHeaders[0].line, kHeaders[1].line, kHeaders[2].line};
  const std::vector<std::string> callsigns = {"Q1AB", "Q2CD/P", "Q1.B", "Q*X", "**/EXIT", "UPD/", "", "q5ef"};
  const std::vector<std::string> closers = {"**/EXIT", "**/exit", "**/ExIt and more"};
  // CR LF stands here three times, so it is chosen for half of the lines. "\n\r" counts as two
  // line ends and adds an empty line, which becomes the callsign if it follows an opening line.
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r"};
  // Takes the generator by reference, so each draw moves it on and a later bulletin differs from
  // the one before.
  auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
    return from[random() % from.size()];
  };
  std::string bulletin;
  auto line = [&](const std::string& text) { bulletin += text + pick(ends); };
  bool stretchDone = false;
  while (bulletin.size() < size) {
    unsigned kind = random() % 1000;
    // Happens once in a bulletin, as soon as a third of the size is reached, and takes precedence
    // over the random choice for that turn.
    if (!stretchDone && bulletin.size() > size / 3) {
      // 100 kB without a closing line, after a callsign line that looks like one
      stretchDone = true;
      line("UPD/");
      line("**/EXIT Q7");
      for (std::size_t end = bulletin.size() + 100000; bulletin.size() < end;) line(pick(bodyLines));
      line("**/EXIT");
    } else if (kind < 700) {
      line("UPD/");
      line(pick(callsigns) + std::to_string(random() % 100));
      for (unsigned n = random() % 8; n > 0; --n) line(pick(bodyLines));
      // About one block in ten gets no closing line. The next "UPD/" is then a stray line inside
      // it, and what follows counts as its body until a closing line comes.
      if (random() % 10 != 0) line(pick(closers));
    } else if (kind < 702) {
      // Lengths run from 200 to 70199, or to 2199 for the second kind, so these lines lie on both
      // sides of the 255-character limit and some are far above it.
      line(std::string(200 + random() % (kind == 700 ? 70000 : 2000), 'l'));
    } else {
      // These lines usually stand between blocks, but bodyLines contains "UPD/", so one of them
      // can open a block by itself.
      line(pick(random() % 2 ? bodyLines : closers));
    }
  }
  return bulletin;
}

TEST_F(QslfeedTest, LongRandomBulletinsGiveWhatTheRulesReadLineByLineGive) {
  // The fixed seed makes the four bulletins the same in each run, so a difference found once can
  // be found again.
  std::mt19937 random(2026);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("bulletin " + std::to_string(round));
    // The sizes asked for are 300000, 550000, 800000 and 1050000 bytes.
    std::string bulletin = randomBulletin(random, 300000 + round * 250000);
    qsltest::writeFile(scratch.file("data.in"), "");
    RunResult run = feed(bulletin);
    EXPECT_EQ(run.exitCode, 0);
    // Reads the very file that feed() wrote, so it has to come before the next round replaces it.
    PlainFeed expected = feedThePlainWay(scratch.file("bulletin.txt"));
    // More than a thousand written blocks are required, so that two nearly empty results cannot
    // pass as agreement.
    ASSERT_GT(expected.shown.size(), 1000u);
    // Compared with == so that a difference does not print both texts, which are far too long to
    // read.
    EXPECT_TRUE(dataIn() == expected.dataIn) << "data.in differs";
    EXPECT_TRUE(run.out == screen(expected.shown)) << "the console differs";
  }
}

}  // namespace
