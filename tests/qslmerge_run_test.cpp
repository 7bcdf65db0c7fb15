// A whole qslmerge run as the sysop's cron job starts it: the console, the
// store (byte by byte, and through orbeldx), "data.new", FBB's import file and
// the exit code; the two store modes; and data.in as it comes in real life,
// garbage and all.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"

namespace {

using namespace qslmergetest;
using qsltest::indexRecordBytes;
using qsltest::slotRecordBytes;

// Steps on by one byte after a hit, so overlapping occurrences would count too. The markers
// counted here cannot overlap themselves.
std::size_t countOf(const std::string& bytes, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) ++count;
  return count;
}

// "Q" and the number (built by appending: GCC 12 warns falsely on "Q" + string).
std::string numberedCallsign(int n) {
  std::string callsign = "Q";
  callsign += std::to_string(n);
  return callsign;
}

// Adds a check of the stored index that needs no expected contents, for the runs whose input is
// random or too large to write out record by record.
class QslmergeRunTest : public MergeRunTest {
 protected:
  // Every index file of the store: its callsigns in strictly ascending byte
  // order (each once), every record naming a class letter; returns how many.
  std::size_t checkIndexFiles() const {
    std::size_t records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch().path())) {
      std::string name = entry.path().filename().string();
      // The log, the incoming file and the work file share the "data." prefix but hold no index
      // records. The text file data10.dat has no dot after "data", so the prefix test already
      // passes over it.
      if (!name.starts_with("data.") || name == "data.new" || name == "data.in" || name == "data.wrk") continue;
      std::string bytes = qsltest::readFile(entry.path().string());
      // An index record is 31 bytes. A torn record at the end fails here, and the loop below stops
      // before it, so it never reads past the end.
      EXPECT_EQ(bytes.size() % 31, 0u) << name;
      std::string previous;
      for (std::size_t at = 0; at + 31 <= bytes.size(); at += 31, ++records) {
        // The record's first byte is the length of the callsign that follows it. Without the cast
        // a length above 127 could turn negative and then become a huge count.
        std::string callsign = bytes.substr(at + 1, static_cast<unsigned char>(bytes[at]));
        // A file's first record has nothing before it to compare with. From the second on,
        // strictly less catches a duplicate callsign as well as a wrong order.
        if (at > 0) {
          EXPECT_LT(previous, callsign) << name;  // std::string compares bytes as unsigned
        }
        EXPECT_TRUE(bytes[at + 26] >= 'A' && bytes[at + 26] <= 'Z') << name;
        previous = callsign;
      }
    }
    EXPECT_FALSE(exists("temp.out"));
    return records;
  }
};

TEST_F(QslmergeRunTest, ARunMergesLogsCountsAndForwards) {
  // QQ1AB comes twice and its later date, 950301, wins; the empty line gives nothing. Five lines
  // thus make three records, which must come out sorted by callsign although QQ3AB stands first.
  put("data.in", crlf({"QQ3AB,950601,QQ9X,VIA QQ3AB|QSL DIRECT", "QQ1AB,950101,QQ9X,OLD", "QQ1AB,950301,QQ9Y,BUREAU",
                       "", "QQ2AB,950601,,P.O. BOX 12"}));
  put("dxserver.lst", crlf({"QQ5BBS"}));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, screen({"QQ1AB", "QQ2AB", "QQ3AB", "", "3 new or updated records.",
                             "QQ5BBS: 3 updates in 1 message."}));
  EXPECT_FALSE(exists("data.in"));
  EXPECT_EQ(read("data.new"),
            crlf({"QQ1AB,950301,QQ9Y,BUREAU", "QQ2AB,950601,UNKNOWN,P.O. BOX 12",
                  "QQ3AB,950601,QQ9X,VIA QQ3AB|QSL DIRECT"}));
  // The store, byte by byte: texts encoded in the smallest class, in merge order.
  EXPECT_EQ(read("data.Q"), indexRecordBytes("QQ1AB", "950301", "QQ9Y", 'A', 0) +
                                indexRecordBytes("QQ2AB", "950601", "UNKNOWN", 'A', 1) +
                                indexRecordBytes("QQ3AB", "950601", "QQ9X", 'A', 2));
  // The encoded texts are short enough for 11-byte slots: "BUREAU" is stored as "b", and in "vc"
  // the "v" stands for "VIA " and the "c" for the record's own callsign, here QQ3AB. The slot
  // numbers 0, 1 and 2 in the index above follow this order.
  EXPECT_EQ(read("data10.dat"), slotRecordBytes("b", 11) + slotRecordBytes("e a12", 11) + slotRecordBytes("vc|qd", 11));
  // Reads the store back through the query program: the codes come out as full text, the bar as a
  // line break, and a callsign asked for in lower case is found.
  EXPECT_EQ(query({"QQ3AB", "qq1ab"}).out,
            answer("QQ3AB", "950601", "QQ9X", "VIA QQ3AB\nQSL DIRECT") + answer("QQ1AB", "950301", "QQ9Y", "BUREAU"));
  EXPECT_EQ(read("mail.in"), crlf(message("QQ5BBS", "QQ1BBS",
                                          {block("QQ1AB,950301,QQ9Y", {"BUREAU"}),
                                           block("QQ2AB,950601,UNKNOWN", {"P.O. BOX 12"}),
                                           block("QQ3AB,950601,QQ9X", {"VIA QQ3AB", "QSL DIRECT"})})));
}

TEST_F(QslmergeRunTest, WithoutDataInItMergesNothingAndStillForwards) {
  // The logged text is in its encoded form, so the mail below also shows that forwarding decodes
  // it.
  put("data.new", crlf({"QQ1AB,950601,QQ9X,b"}));
  put("dxserver.lst", crlf({"QQ5BBS"}));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, screen({"QQ5BBS: 1 update in 1 message."}));
  EXPECT_EQ(read("mail.in"), crlf(message("QQ5BBS", "QQ1BBS", {block("QQ1AB,950601,QQ9X", {"BUREAU"})})));
  EXPECT_FALSE(exists("data.Q"));
}

TEST_F(QslmergeRunTest, DataNewGrowsRunByRunAndEachRunForwardsAllOfIt) {
  put("dxserver.lst", crlf({"QQ5BBS"}));
  put("data.in", crlf({"QQ1AB,950601,QQ9X,BUREAU"}));
  EXPECT_EQ(merge().exitCode, 0);
  put("data.in", crlf({"QQ1AB,950101,QQ9X,OLDER", "QQ2AB,950601,QQ9X,DIRECT"}));
  RunResult second = merge();
  // QQ1AB's incoming date, 950101, is older than the stored 950601, so one record counts as
  // updated although the console lists both callsigns. The forwarding reports two updates because
  // it sends the whole log, including the first run's line.
  EXPECT_EQ(second.out, screen({"QQ1AB", "QQ2AB", "", "1 new or updated record.", "QQ5BBS: 2 updates in 1 message."}));
  EXPECT_EQ(read("data.new"), crlf({"QQ1AB,950601,QQ9X,BUREAU", "QQ2AB,950601,QQ9X,DIRECT"}));
  std::vector<std::string> first = block("QQ1AB,950601,QQ9X", {"BUREAU"});
  // The import file was never emptied between the runs, so it holds the first run's message
  // followed by the second's, and the partner gets QQ1AB twice.
  EXPECT_EQ(read("mail.in"), crlf(message("QQ5BBS", "QQ1BBS", {first}) +
                                  message("QQ5BBS", "QQ1BBS", {first, block("QQ2AB,950601,QQ9X", {"DIRECT"})})));
}

// A store written byte by byte with a free slot between two texts of class A.
// Options come first and never select reuse (-q also leaves out the record
// lines); a lone "-" is no first word for reuse either.
TEST_F(QslmergeRunTest, AFirstWordAfterTheOptionsPutsNewTextsIntoFreeSlotsWithoutOneTheyAreAppended) {
  struct Case {
    std::vector<std::string> args;
    // Where the new text must land: 1 is the free slot between the two old texts, 3 the one after
    // the last.
    long long slot;
    bool quiet = false;
  };
  // The word itself does not matter: "0" selects reuse just as "reuse" does, while an empty or
  // blank one does not. After "--" the next word counts as the first.
  const std::vector<Case> cases = {{{}, 3},          {{"reuse"}, 1},           {{"0"}, 1},
                                   {{""}, 3},        {{" "}, 3},               {{"-q"}, 3, true},
                                   {{"--quiet", "reuse"}, 1, true}, {{"-qq", "reuse"}, 1, true},
                                   {{"-"}, 3},       {{"--", "reuse"}, 1}};
  for (const Case& c : cases) {
    std::string words;
    // The quotes keep an empty or blank argument visible in the trace.
    for (const std::string& arg : c.args) words += "'" + arg + "' ";
    SCOPED_TRACE(c.args.empty() ? "no word" : words);
    freshFolder();
    // No index record names slot 1, and its text below is empty: that is what makes it free.
    put("data.Q", indexRecordBytes("QQ1AB", "950101", "QQ9X", 'A', 0) +
                      indexRecordBytes("QQ3AB", "950101", "QQ9X", 'A', 2));
    std::string classA = slotRecordBytes("ONE", 11) + slotRecordBytes("", 11) + slotRecordBytes("THREE", 11);
    put("data10.dat", classA);
    put("data.in", crlf({"QQ2AB,950601,QQ9X,TWO"}));
    RunResult run = merge(c.args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, c.quiet ? screen({"", "1 new or updated record."})
                               : screen({"QQ1AB", "QQ2AB", "QQ3AB", "", "1 new or updated record."}));
    // QQ2AB goes between its neighbours in the index wherever its text lies, and the old records
    // keep their slots.
    EXPECT_EQ(read("data.Q"), indexRecordBytes("QQ1AB", "950101", "QQ9X", 'A', 0) +
                                  indexRecordBytes("QQ2AB", "950601", "QQ9X", 'A', c.slot) +
                                  indexRecordBytes("QQ3AB", "950101", "QQ9X", 'A', 2));
    if (c.slot == 1) {
      // Slot 1 begins at byte 11, so the new record replaces bytes 11 to 21 and the file keeps its
      // length. When appended, it makes the file 11 bytes longer.
      EXPECT_EQ(read("data10.dat"), classA.replace(11, 11, slotRecordBytes("TWO", 11)));
    } else {
      EXPECT_EQ(read("data10.dat"), classA + slotRecordBytes("TWO", 11));
    }
  }
}

TEST_F(QslmergeRunTest, AnUnreadableDataNewStopsTheRunAtItsFirstLoggedLine) {
  // A folder of that name cannot be opened for writing, whatever rights the test runs with, which
  // removing write permission would not ensure for root.
  qsltest::makeDir(scratch().file("data.new"));
  put("data.in", crlf({"QQ1AB,950601,QQ9X,BUREAU"}));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 105);
  EXPECT_EQ(run.err, "Runtime error 105 at writing " + scratch().file("data.new") + ".\n");
  EXPECT_EQ(read("data.in"), crlf({"QQ1AB,950601,QQ9X,BUREAU"}));  // kept for the next run
  // The log fails before an index file appears, so the kept data.in can be merged from the start.
  EXPECT_FALSE(exists("data.Q"));
}

// The README's trial run on the files of examples/.
TEST_F(QslmergeRunTest, TheBundledExampleMergesAndForwardsToItsThreeServers) {
  for (const char* name : {"init.srv", "dxserver.lst", "data.in"})
    put(name, qsltest::readFile(qsltest::sourcePath(std::string("examples/") + name)));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The console names a server by the part before its first dot, while the mail below carries the
  // whole entry, such as QQ5BBS.#QQ.EU.
  EXPECT_EQ(run.out, screen({"Q5XM", "QQ1ABC", "QQ2DX", "QQ3M", "QQ4XY", "QQ9QSL", "QX2AA", "QX7QQ", "",
                             "8 new or updated records.", "QQ5BBS: 8 updates in 1 message.",
                             "QX2BBS: 8 updates in 1 message.", "QQ7BBS: 8 updates in 1 message."}));
  EXPECT_EQ(read("data.new"), crlf({"Q5XM,950720,QQ4Z,VIA QQ2KLM", "QQ1ABC,950815,QQ4Z,VIA QQ3M|OR BUREAU",
                                    "QQ2DX," + today() + ",UNKNOWN,SILENT KEY",
                                    "QQ3M,950901,QQ3M,DIRECT|BOX 3|THIRDTOWN", "QQ4XY,950801,QQ9ZZ,VIA QQ3M",
                                    "QQ9QSL,950505,QQ2XY,QSL VIA QQ9MGR DIRECT ONLY",
                                    "QX2AA,950415,QQ7B,VIA QQ7B|OR BUREAU", "QX7QQ,,,DIRECT|BOX 99|OTHERTOWN"}));
  std::string mail = read("mail.in");
  // Eight updates for each of three servers.
  EXPECT_EQ(countOf(mail, "BEGIN DATA\r\n"), 24u);
  EXPECT_TRUE(mail.starts_with("SP DX @ QQ5BBS.#QQ.EU < QQ1BBS\r\n"));
  // With the check after it, this shows that a message starts directly behind the "/EX" of the one
  // before.
  EXPECT_NE(mail.find("\r\n/EX\r\nSP DX @ QX2BBS.#QX.EU < QQ1BBS\r\n"), std::string::npos);
  EXPECT_NE(mail.find("\r\n/EX\r\nSP DX @ QQ7BBS < QQ1BBS\r\n"), std::string::npos);
  EXPECT_EQ(query({"QX2AA"}).out, answer("QX2AA", "950415", "QQ7B", "VIA QQ7B\nOR BUREAU"));
}

// ---- data.in as it comes ----

TEST_F(QslmergeRunTest, GarbageLinesLeaveAConsistentStore) {
  // A fixed seed gives the same garbage in every run, so a failure can be repeated. The remainder
  // is taken directly because the standard fixes this generator's numbers but not those of its
  // distributions.
  std::mt19937 random(7);
  // The comma stands three times among 18 characters, so that many lines split into fields and get
  // past the parser.
  const std::string alphabet = "QQ01AB,,,|/ .-vcxZ";
  std::string garbage;
  for (int line = 0; line < 2000; ++line) {
    std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) garbage += alphabet[random() % alphabet.size()];
    garbage += "\r\n";
  }
  put("data.in", garbage);
  put("dxserver.lst", crlf({"QQ5BBS"}));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::size_t applied = 0;
  for (char c : read("data.new")) applied += c == '\n';
  // The blank line in front anchors the number; without it, 12 would also be found at the end of
  // 112.
  EXPECT_NE(run.out.find("\n\n" + std::to_string(applied) + " new or updated records.\n"), std::string::npos);
  EXPECT_GT(applied, 0u);
  // The store began empty, so every logged line must have become one index record.
  EXPECT_EQ(checkIndexFiles(), applied);
  // A date the merge kept short cannot reach a partner as stored: said, not sent.
  std::size_t notSent = 0;
  std::size_t said = run.out.find(" not forwarded: ");
  // Goes back to the start of the line that holds the phrase; the conversion reads the leading
  // number and stops at the first character that is no digit.
  if (said != std::string::npos) notSent = std::stoul(run.out.substr(run.out.rfind('\n', said) + 1));
  std::size_t sent = applied - notSent;
  EXPECT_EQ(countOf(read("mail.in"), "BEGIN DATA\r\n"), sent);
  // Rounds up to messages of 41 updates: 41 gives 81 / 41 = 1, 42 gives 82 / 41 = 2, and none
  // gives 0.
  std::size_t messages = (sent + 40) / 41;
  EXPECT_TRUE(run.out.ends_with("QQ5BBS: " + std::to_string(sent) + (sent == 1 ? " update in " : " updates in ") +
                                std::to_string(messages) + (messages == 1 ? " message.\n" : " messages.\n")))
      << run.out;
}

TEST_F(QslmergeRunTest, BinaryBytesLeaveAConsistentStore) {
  std::mt19937 random(11);
  // About one random byte in 256 is a Ctrl-Z. Where it ends the input, as it does for data.new in
  // the forwarding tests, little of the file would be read, so one pass leaves it out.
  for (bool withCtrlZ : {false, true}) {
    SCOPED_TRACE(withCtrlZ ? "with Ctrl-Z" : "without Ctrl-Z");
    freshFolder();
    std::string bytes;
    while (bytes.size() < 200000) {
      char c = static_cast<char>(random() % 256);
      if (c == '\x1A' && !withCtrlZ) continue;
      bytes += c;
      // Extra commas, after about one byte in eight, let random bytes form the fields of an update
      // line far more often.
      if (random() % 8 == 0) bytes += ',';
    }
    put("data.in", bytes);
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(exists("data.in"));
    std::size_t applied = 0;
    for (char c : read("data.new")) applied += c == '\n';
    EXPECT_EQ(checkIndexFiles(), applied);
  }
}

TEST_F(QslmergeRunTest, AHundredThousandLinesWithDuplicates) {
  // 50,000 callsigns, each twice, far apart, in no order; the later date
  // stands first for the even ones.
  std::vector<std::string> lines;
  for (int i = 0; i < 50000; ++i) {
    // 7919 shares no factor with 50000, so the remainders run through all 50,000 numbers once, in
    // a scattered order: i = 1 gives Q107919, i = 7 gives Q105433. Adding 100000 keeps every
    // number at six digits, so that byte order is also numeric order.
    std::string callsign = numberedCallsign((i * 7919) % 50000 + 100000);
    bool laterFirst = i % 2 == 0;
    lines.push_back(callsign + (laterFirst ? ",950601,QQ9X,NEW " : ",950101,QQ9X,OLD ") + callsign);
  }
  // The same callsigns in the same order with the dates swapped, which puts the two lines of a
  // callsign 50,000 lines apart.
  for (int i = 0; i < 50000; ++i) {
    std::string callsign = numberedCallsign((i * 7919) % 50000 + 100000);
    bool laterFirst = i % 2 == 0;
    lines.push_back(callsign + (laterFirst ? ",950101,QQ9X,OLD " : ",950601,QQ9X,NEW ") + callsign);
  }
  put("data.in", crlf(lines));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Duplicates are settled before the count: 100,000 lines make 50,000 records.
  EXPECT_TRUE(run.out.ends_with("\n\n50000 new or updated records.\n"));
  std::string dataNew = read("data.new");
  std::vector<std::string> expected;
  for (int n = 100000; n < 150000; ++n)
    expected.push_back(numberedCallsign(n) + ",950601,QQ9X,NEW " + numberedCallsign(n));
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 50,000-line texts.
  EXPECT_TRUE(dataNew == crlf(expected));
  EXPECT_EQ(checkIndexFiles(), 50000u);
  EXPECT_EQ(query({"Q100000", "Q149999"}).out,
            answer("Q100000", "950601", "QQ9X", "NEW Q100000") + answer("Q149999", "950601", "QQ9X", "NEW Q149999"));
}

}  // namespace
