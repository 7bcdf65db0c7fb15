// Forwarding as FBB receives it: "data.new" and "dxserver.lst" written by the
// test, qslmerge run without a "data.in" (so it merges nothing and only
// forwards), and FBB's import file read back byte for byte.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/output_to.h"

namespace {

using namespace qslmergetest;

class ForwardTest : public MergeRunTest {
 protected:
  RunResult forward(const std::string& dataNew, const std::string& serverList) {
    put("data.new", dataNew);
    put("dxserver.lst", serverList);
    RunResult run = merge();
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(exists("mail.lck"));
    return run;
  }
};

// n update lines QQ0000..; their blocks as forwarded.
std::vector<std::string> numberedLines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) lines.push_back("QQ" + std::to_string(10000 + i) + ",950601,QQ9X,BUREAU");
  return lines;
}
std::vector<std::vector<std::string>> numberedBlocks(int from, int to) {
  std::vector<std::vector<std::string>> blocks;
  for (int i = from; i < to; ++i) blocks.push_back(block("QQ" + std::to_string(10000 + i) + ",950601,QQ9X", {"BUREAU"}));
  return blocks;
}

std::size_t countLines(const std::string& bytes, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = bytes.find("\r\n" + line + "\r\n", at)) != std::string::npos; ++at) ++count;
  if (bytes.starts_with(line + "\r\n")) ++count;
  return count;
}

TEST_F(ForwardTest, EachServerGetsTheWholeSetInListOrder) {
  RunResult run = forward(crlf({"QQ1AB,950601,QQ9X,vQQ3M|qd", "QQ2AB,,,ac 12|DIRECT"}),
                          crlf({"QQ5BBS.#QQ.EU", "QQ6BBS"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, screen({"QQ5BBS: 2 updates in 1 message.", "QQ6BBS: 2 updates in 1 message."}));
  std::vector<std::vector<std::string>> blocks = {
      block("QQ1AB,950601,QQ9X", {"VIA QQ3M", "QSL DIRECT"}),
      block("QQ2AB," + today() + ",UNKNOWN", {"BOX QQ2AB 12", "DIRECT"}),
  };
  EXPECT_EQ(read("mail.in"), crlf(message("QQ5BBS.#QQ.EU", "QQ1BBS", blocks) + message("QQ6BBS", "QQ1BBS", blocks)));
  // data.new stays: the next run forwards it again.
  EXPECT_EQ(read("data.new"), crlf({"QQ1AB,950601,QQ9X,vQQ3M|qd", "QQ2AB,,,ac 12|DIRECT"}));
}

TEST_F(ForwardTest, TheInfoIsSplitAtEachBar) {
  struct Case {
    std::string info;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      // A last "|" gives an empty last line, so that it comes back.
      {"A||B", {"A", "", "B"}}, {"A|", {"A", ""}}, {"", {}}, {"|", {"", ""}}, {"|A", {"", "A"}},
      {"A,B, C", {"A,B, C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    freshFolder();
    forward(crlf({"QQ1AB,950601,QQ9X," + c.info}), crlf({"QQ5BBS"}));
    EXPECT_EQ(read("mail.in"), crlf(message("QQ5BBS", "QQ1BBS", {block("QQ1AB,950601,QQ9X", c.lines)})));
  }
}

// FBB reads a line in pieces of 79 bytes and takes each piece for a line start
// ("/EX" ends the message, "/AB" deletes it, "/AC" and "#BIN#" steer its
// forwarding). A route text from the air must steer none of that: a "/" or "#"
// that would begin a piece, at byte 0 or at a multiple of 79 of the line as
// written, gets a blank in front, and so does one that would begin with blanks
// and then "/" or "#"; every other byte goes out as it stands.
TEST_F(ForwardTest, NoPieceFbbReadsBeginsWithSlashOrHash) {
  std::string slashAt78 = std::string(78, 'X') + "/EX";
  std::string twoPieces = "/" + std::string(77, 'Y') + "/" + std::string(77, 'Z') + "#";
  forward(crlf({"/EXIT,950601,QQ9X,x", "#BIN#,950601,QQ9X,x",
                "QQ1AB,950601,QQ9X,A|/EX|/Ex now|/AB|#BIN#|/E|SP ALL @ WW < QQ1AB|x/EX| /EX|" + slashAt78,
                "QQ2AB,950601,QQ9X," + twoPieces}),
          crlf({"QQ5BBS"}));
  EXPECT_EQ(read("mail.in"),
            crlf(message("QQ5BBS", "QQ1BBS",
                         {block(" /EXIT,950601,QQ9X", {"x"}), block(" #BIN#,950601,QQ9X", {"x"}),
                          block("QQ1AB,950601,QQ9X",
                                // Blanks before a "/" get one more, so that the
                                // receiver can take the blank put in off again.
                                {"A", " /EX", " /Ex now", " /AB", " #BIN#", " /E", "SP ALL @ WW < QQ1AB", "x/EX",
                                 "  /EX", std::string(78, 'X') + "/EX"}),
                          // The blank at 0 moves the second "/" to byte 79, whose
                          // blank moves the "#" to byte 158.
                          block("QQ2AB,950601,QQ9X", {" /" + std::string(77, 'Y') + " /" + std::string(77, 'Z') + " #"})})));
}

// The rule on a table: each dangerous start at bytes 0, 79, 158 and 237 of body
// lines of every length from 78 to 255 bytes (the longest a decoded text can
// be), alone and with a second one 78 bytes further on, which the first blank
// pushes onto the next piece start. The route texts are stored encoded: "VIA "
// as its code, so that a whole long line fits an update line.
TEST_F(ForwardTest, TheBlankRuleHoldsAtEveryPieceStartOfLongLines) {
  const std::vector<std::string> dangerous = {"/EX", "/EXIT", "/AB", "/AC", "#BIN#", "/", "#"};
  std::vector<std::string> logged, plain;
  for (std::size_t length = 78; length <= 255; ++length) {
    for (std::size_t at : {0u, 79u, 158u, 237u}) {
      for (const std::string& start : dangerous) {
        for (bool second : {false, true}) {
          if (at + start.size() > length || (second && at + 78 + start.size() > length)) continue;
          std::string text;
          for (std::size_t i = 0; i < length; ++i) text.push_back("VIA "[i % 4]);
          text.replace(at, start.size(), start);
          if (second) text.replace(at + 78, start.size(), start);
          std::string encoded = text;
          for (std::size_t via = encoded.find("VIA "); via != std::string::npos; via = encoded.find("VIA "))
            encoded.replace(via, 4, "v");
          logged.push_back("QQ1AB,950601,QQ9X," + encoded);
          plain.push_back(text);
        }
      }
    }
  }
  ASSERT_GT(logged.size(), 2000u);
  forward(crlf(logged), crlf({"QQ5BBS"}));
  std::string mail = read("mail.in");

  // Each text comes out as one body line after its callsign line.
  std::size_t at = 0;
  for (const std::string& text : plain) {
    SCOPED_TRACE(text);
    std::string before = "\r\nQQ1AB,950601,QQ9X\r\n";
    at = mail.find(before, at);
    ASSERT_NE(at, std::string::npos);
    at += before.size();
    std::size_t end = mail.find("\r\n", at);
    std::string written = mail.substr(at, end - at);
    for (std::size_t piece = 0; piece < written.size(); piece += 79)
      EXPECT_TRUE(written[piece] != '/' && written[piece] != '#') << "piece at " << piece << ": " << written;
    // Only blanks were added, each at a piece start and before a "/" or "#".
    std::size_t w = 0, p = 0;
    for (; w < written.size() && p < text.size(); ++w) {
      if (written[w] == text[p]) {
        ++p;
        continue;
      }
      EXPECT_TRUE(written[w] == ' ' && w % 79 == 0 && (text[p] == '/' || text[p] == '#'))
          << "byte " << w << " of " << written;
    }
    EXPECT_EQ(p, text.size());
    EXPECT_EQ(w, written.size());
  }
}

TEST_F(ForwardTest, AMessageCarriesAtMost41Updates) {
  for (int n : {1, 41, 42, 83}) {
    SCOPED_TRACE(n);
    freshFolder();
    forward(crlf(numberedLines(n)), crlf({"QQ5BBS"}));
    std::vector<std::string> expected;
    for (int from = 0; from < n; from += 41)
      expected = expected + message("QQ5BBS", "QQ1BBS", numberedBlocks(from, std::min(n, from + 41)));
    EXPECT_EQ(read("mail.in"), crlf(expected));
  }
}

TEST_F(ForwardTest, AHundredThousandUpdatesMakeMessagesOf41) {
  forward(crlf(numberedLines(100000)), crlf({"QQ5BBS"}));
  std::string mail = read("mail.in");
  EXPECT_EQ(countLines(mail, "SP DX @ QQ5BBS < QQ1BBS"), 2440u);  // 2439 of 41 and one of 1
  EXPECT_EQ(countLines(mail, "/EX"), 2440u);
  EXPECT_EQ(countLines(mail, "BEGIN DATA"), 100000u);
  std::vector<std::string> last = message("QQ5BBS", "QQ1BBS", numberedBlocks(99999, 100000));
  EXPECT_TRUE(mail.ends_with("/EX\r\n" + crlf(last)));
}

TEST_F(ForwardTest, ServerEntries) {
  std::string fifty(50, 'S');
  std::vector<std::string> servers;
  for (int i = 0; i < 1000; ++i) servers.push_back("QQ" + std::to_string(i) + "BBS");
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases = {
      {"one-character and empty lines are no servers; 50 characters are cut to 41",
       crlf({"QQ5BBS", "", "X", fifty, "  ", "QQ6BBS"}),
       {"QQ5BBS", fifty.substr(0, 41), "  ", "QQ6BBS"}},
      {"every one of 1,000 entries", crlf(servers), servers},
      {"a last line without its line end", "QQ5BBS\r\nQQ6BBS", {"QQ5BBS", "QQ6BBS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolder();
    forward(crlf({"QQ1AB,950601,QQ9X,BUREAU"}), c.list);
    std::vector<std::string> expected;
    for (const std::string& entry : c.entries)
      expected = expected + message(entry, "QQ1BBS", {block("QQ1AB,950601,QQ9X", {"BUREAU"})});
    EXPECT_EQ(read("mail.in"), crlf(expected));
  }
}

TEST_F(ForwardTest, NothingToForwardLeavesTheImportFileAlone) {
  struct Case {
    const char* what;
    std::optional<std::string> dataNew, serverList;
    bool dataNewKept;
  };
  const std::vector<Case> cases = {
      {"no server list", crlf({"QQ1AB,950601,QQ9X,BUREAU"}), std::nullopt, true},
      {"no server list and an empty data.new", "", std::nullopt, true},
      {"a server list of empty lines", crlf({"QQ1AB,950601,QQ9X,BUREAU"}), crlf({"", "", "1"}), true},
      {"no data.new", std::nullopt, crlf({"QQ5BBS"}), false},
      {"a data.new without a line is deleted", "", crlf({"QQ5BBS"}), false},
      {"so is one with only a Ctrl-Z", "\x1A" "QQ1AB,950601,QQ9X,BUREAU\r\n", crlf({"QQ5BBS"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolder();
    if (c.dataNew) put("data.new", *c.dataNew);
    if (c.serverList) put("dxserver.lst", *c.serverList);
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, screen({}));
    EXPECT_FALSE(exists("mail.in"));
    EXPECT_FALSE(exists("mail.lck"));
    EXPECT_EQ(exists("data.new"), c.dataNewKept);
    if (c.dataNewKept) {
      EXPECT_EQ(read("data.new"), *c.dataNew);
    }
  }
}

TEST_F(ForwardTest, MessagesAreAppendedAfterWhatTheImportFileHolds) {
  std::string waiting = crlf(message("QQ7BBS", "QQ8BBS", {})) + "no line end";
  put("mail.in", waiting);
  forward(crlf({"QQ1AB,950601,QQ9X,BUREAU"}), crlf({"QQ5BBS"}));
  std::string ours = crlf(message("QQ5BBS", "QQ1BBS", {block("QQ1AB,950601,QQ9X", {"BUREAU"})}));
  EXPECT_EQ(read("mail.in"), waiting + ours);
  // A second run forwards the same updates again.
  RunResult again = merge();
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(read("mail.in"), waiting + ours + ours);
}

TEST_F(ForwardTest, ALoggedLineIsForwardedAsParsed) {
  forward(crlf({"QQ1AB,06/01/95,QQ9X,BUREAU", "QQ2AB,95061,,DIRECT", "QQ3AB,950601,QQ9XYZABC,k"}),
          crlf({"QQ5BBS"}));
  EXPECT_EQ(read("mail.in"), crlf(message("QQ5BBS", "QQ1BBS",
                                          {block("QQ1AB," + today() + ",UNKNOWN", {"BUREAU"}),
                                           block("QQ2AB,950601,UNKNOWN", {"DIRECT"}),
                                           block("QQ3AB,950601,QQ9XYZA", {"SILENT KEY"})})));
}

TEST_F(ForwardTest, AnImportPathInAMissingFolderStopsWithTheRunTimeErrorAndKeepsDataNew) {
  put("init.srv", initSrv("QQ1BBS", scratch().file("no/such/folder/mail.in")));
  put("data.new", crlf({"QQ1AB,950601,QQ9X,BUREAU"}));
  put("dxserver.lst", crlf({"QQ5BBS"}));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, screen({}));
  // The lock is the first file made there.
  EXPECT_EQ(run.err, "Runtime error 3 at creating " + scratch().file("no/such/folder/mail.lck") + ".\n");
  EXPECT_EQ(read("data.new"), crlf({"QQ1AB,950601,QQ9X,BUREAU"}));
}

// A write that fails halfway (here: past a file size limit, as on a full disk)
// leaves the import file as it was, so FBB never reads half a message.
TEST_F(ForwardTest, AWriteThatFailsHalfwayLeavesTheImportFileAsItWas) {
  std::string waiting = crlf(message("QQ7BBS", "QQ8BBS", {}));
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "an import file waiting" : "no import file yet");
    freshFolder();
    if (existed) put("mail.in", waiting);
    put("data.new", crlf(numberedLines(500)));
    put("dxserver.lst", crlf({"QQ5BBS"}));
    RunResult run = qsltest::runUnderFileSizeLimit("qslmerge", {}, options(), 4096);
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(run.err, "Runtime error 101 at writing mail.in.\n");
    EXPECT_EQ(exists("mail.in"), existed);
    if (existed) {
      EXPECT_EQ(read("mail.in"), waiting);
    }
    EXPECT_FALSE(exists("mail.lck"));
    EXPECT_EQ(read("data.new"), crlf(numberedLines(500)));
  }
}

}  // namespace
