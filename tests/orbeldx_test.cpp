// orbeldx run as a user runs it: exact argv, a store written byte by byte in a
// fresh folder, exact standard output bytes (every line CR LF), the report on
// standard error and the exit code.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/output_to.h"
#include "tests/support/run.h"
#include "tests/support/store_folder.h"

// Runs the orbeldx program on small stores and compares standard output, standard error and the
// exit code with expected bytes. Store lays out index and class files in a scratch folder,
// orbeldx() starts the program, foundBlock and notFoundBlock build the expected answers, and
// expectRun or expectLongRun compares them. After the ordinary lookups come bad data directories,
// damaged index files, thousands of callsigns in one run, and an output that is full or closed.
// The last two tests use the store under examples/store: one asks it for its stations, the other
// runs its Python generator, which is handed environ, and compares the files.
extern char** environ;

namespace {

using qsltest::indexRecordBytes;
using qsltest::makeDir;
using qsltest::RunOptions;
using qsltest::RunResult;
using qsltest::runProgram;
using qsltest::runWithStandardOutputTo;
using qsltest::ScratchDir;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

const std::string kBanner(qsltest::words::kOrbeldxBanner);
const std::string kUnreadable(qsltest::words::kTextUnreadable);

std::string foundBlock(const std::string& query, const std::string& date, const std::string& by,
                       const std::string& text) {
  // The expected text is plain: line breaks inside it are LF, and the codes kept in the class
  // files, such as "d", must already be written out, as in "DIRECT".
  return qsltest::foundAnswer(kBanner, query, date, by, text, qsltest::AnswerEnds::lf);
}
std::string notFoundBlock(const std::string& query) {
  return qsltest::notFoundAnswer(kBanner, query, qsltest::AnswerEnds::lf);
}

// A small store: index records and class files written byte by byte.
struct Store : qsltest::StoreFolder {
  // An index record names a class letter and a slot counted from 0. For VE3ABC, 'B' and 1 lead to
  // the second 21-byte slot of data20.dat, "qvc|d", which is answered as "QSL VIA VE3ABC" and
  // "DIRECT": c stands for the callsign itself and the bar for a line break.
  Store() {
    std::string overlong = indexRecordBytes("VE3LONG", "950601", "VE3ZZZZ", 'A', 2);
    // The date's length byte stands at offset 11 and its field holds six characters, so the
    // supplier's length byte follows at 11 + 1 + 6 = 18. The lengths 200 and 9 exceed the six and
    // seven characters there; the answer must still show 950601 and VE3ZZZZ.
    overlong[11] = static_cast<char>(200);  // date and supplier length bytes past their fields
    overlong[18] = 9;
    // Records stand in ascending order of callsign, which the search depends on; a record added
    // here must keep that order. The index test further down shows what an unsorted file does.
    writeFile(dir + "/data.VE3",
              indexRecordBytes("VE3ABC", "950601", "QQ2X", 'B', 1) +
              indexRecordBytes("VE3ABCDEFG", "960102", "VE3ZZ", 'A', 0) +
              indexRecordBytes("VE3FREE", "970203", "K1XX", 'A', 1) + overlong +
              indexRecordBytes("VE3NODATE", "", "", 'A', 2));
    writeFile(dir + "/data.K",
              indexRecordBytes("K1ABC", "990731", "UNKNOWN", 'C', 0) +
              indexRecordBytes("K2BIG", "000101", "K2", 'A', 40000) +
              indexRecordBytes("K3GONE", "010101", "K3", 'D', 0) +   // no data40.dat
              indexRecordBytes("K4ODD", "010101", "K4", 'a', 0) +    // not a class letter
              indexRecordBytes("K5NEG", "010101", "K5", 'A', -1) +
              indexRecordBytes("K6FAR", "010101", "K6", 'B', 7));    // past the end of data20.dat
    writeFile(dir + "/data.9", indexRecordBytes("9A2XY", "020202", "9A1A", 'B', 0));
    // Slot 0 holds a text, slot 1 is free and slot 2 holds "d". VE3ABCDEFG, VE3FREE and VE3NODATE
    // point at them in that order, so moving a slot changes three answers.
    std::string classA = slotRecordBytes("vK9Q", 11) + slotRecordBytes("", 11) + slotRecordBytes("d", 11);
    std::string bigA = classA;
    // Zero bytes fill the file up to 40000 * 11 = 440000, so the slot appended next is number
    // 40000, the one K2BIG names. That number is above 32767, so it does not fit a signed 16-bit
    // integer.
    bigA.resize(40000 * 11, '\0');
    bigA += slotRecordBytes("SLOT 40000", 11);
    writeFile(dir + "/data10.dat", bigA);
    // Two slots of 21 bytes make 42 bytes. K6FAR asks for slot 7, which would begin at byte 147,
    // well past the end.
    writeFile(dir + "/data20.dat", slotRecordBytes("$5 OR 2 IRC 100%", 21) + slotRecordBytes("qvc|d", 21));
    writeFile(dir + "/data30.dat", slotRecordBytes("J. SMITH|a12|TORONTO ON", 31));
  }
  RunOptions at() const { return withDataDir(dir + "/"); }  // as a sysop sets it, with its "/"
};

RunResult orbeldx(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return runProgram("orbeldx", args, options);
}

// The defaults describe a quiet, normal run: nothing on standard error and exit code 0. A callsign
// that is not found still counts as one.
void expectRun(const RunResult& r, const std::string& out, int exitCode = 0, const std::string& err = "") {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exitCode, exitCode);
}

// expectRun for long outputs: a mismatch shows where they part, not both whole.
void expectLongRun(const RunResult& r, const std::string& out, int exitCode = 0, const std::string& err = "") {
  // The four-iterator form stops at the end of the shorter string, so one output being a prefix of
  // the other is handled too and the position stays within both.
  auto parted = std::mismatch(r.out.begin(), r.out.end(), out.begin(), out.end());
  std::size_t at = static_cast<std::size_t>(parted.first - r.out.begin());
  // The strings are compared with == inside EXPECT_TRUE because EXPECT_EQ would print both in
  // full. The message shows up to 120 bytes of each, starting 40 bytes before the difference, or
  // at the beginning if it lies within the first 40.
  EXPECT_TRUE(r.out == out) << "the output parts from the expected at byte " << at << " of " << r.out.size() << " ("
                            << out.size() << " expected): \"" << r.out.substr(at > 40 ? at - 40 : 0, 120)
                            << "\" where \"" << out.substr(at > 40 ? at - 40 : 0, 120) << "\" was expected";
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exitCode, exitCode);
}

// The answer block of a callsign asked alone, run once for each.
const std::string& orbeldxBlockCache(const Store& store, const std::string& callsign) {
  // The map outlives a Store, so the store's folder is part of the key; otherwise a later store
  // could be given the blocks of an earlier one.
  static std::map<std::pair<std::string, std::string>, std::string> blocks;
  // try_emplace inserts an empty string when the key is new and leaves an existing entry alone, so
  // the program is started just once for a pair. The returned reference stays valid because a
  // std::map does not move its elements when others are added.
  auto [place, added] = blocks.try_emplace({store.dir, callsign});
  if (added) place->second = orbeldx({callsign}, store.at()).out;
  return place->second;
}

std::string usageScreen(const std::string& name) {
  return qsltest::words::kOrbeldxUsageBanner + "\n\nUsage:  " + name +
         " callsign callsign callsign callsign\n\n";
}

TEST(Orbeldx, BannersReadAsGiven) {
  // rfind with start position 0 can match only at the beginning, so a result of 0 means the banner
  // starts with this text. The rest of the banner is left open.
  EXPECT_EQ(kBanner.rfind("ORBELDX 2.3 ", 0), 0u);
  EXPECT_EQ(qsltest::words::kOrbeldxUsageBanner.rfind("ORBELDX 2.3 database retrieval program ", 0), 0u);
}

TEST(Orbeldx, UsageScreenWithoutCallsigns) {
  expectRun(orbeldx({}), usageScreen("orbeldx"));
  // Empty and blank arguments hold no callsign, so they count as no arguments at all.
  expectRun(orbeldx({"", "  ", "\t"}), usageScreen("orbeldx"));
  struct Case {
    const char* argv0;
    const char* name;
  };
  // The shown name is argv[0] without its directory, with either kind of slash, and then cut at
  // the first dot. The directory has to go first: "/a.b/c" gives "c", while cutting at the dot
  // first would leave "/a". A name that starts with a dot becomes empty.
  for (Case c : {Case{"/some/dir/ORBELDX.EXE", "ORBELDX"}, Case{"C:\\SOME\\DIR\\ORBELDX.EXE", "ORBELDX"},
                 Case{"orbeldx", "orbeldx"}, Case{"./bin/orb.el.dx", "orb"}, Case{"/a.b/c", "c"},
                 Case{".hidden", ""}}) {
    RunOptions options;
    options.argv0 = c.argv0;
    expectRun(orbeldx({}, options), usageScreen(c.name));
  }
  // The environment is not consulted before the usage test.
  RunOptions tooLong;
  // With a callsign to look up, a value this long would stop the run with error 3, as a later test
  // shows for 255 characters; without one the usage screen still comes.
  tooLong.environment["ORBELDX"] = std::string(300, 'd');
  expectRun(orbeldx({}, tooLong), usageScreen("orbeldx"));
}

TEST(Orbeldx, FoundAndNotFoundBlocks) {
  Store store;
  expectRun(orbeldx({"VE3ABC"}, store.at()), foundBlock("VE3ABC", "950601", "QQ2X", "QSL VIA VE3ABC\nDIRECT"));
  // Answers come in the order asked, though the three callsigns belong to different index files,
  // and one that is missing does not end the run or change the exit code.
  expectRun(orbeldx({"k1abc", "ve3xyz", "9a2xy"}, store.at()),
            foundBlock("K1ABC", "990731", "UNKNOWN", "J. SMITH\nBOX 12\nTORONTO ON") + notFoundBlock("VE3XYZ") +
                foundBlock("9A2XY", "020202", "9A1A", "$5 OR 2 IRC 100%"));
  // The same callsign twice is reported twice; an argument with a blank is two words.
  expectRun(orbeldx({"VE3ABC", "ve3Abc"}, store.at()),
            foundBlock("VE3ABC", "950601", "QQ2X", "QSL VIA VE3ABC\nDIRECT") +
                foundBlock("VE3ABC", "950601", "QQ2X", "QSL VIA VE3ABC\nDIRECT"));
  // K1 is not found although data.K holds K1ABC: the whole callsign has to match, not its
  // beginning.
  expectRun(orbeldx({"K1 VE3FREE"}, store.at()), notFoundBlock("K1") + foundBlock("VE3FREE", "970203", "K1XX", ""));
}

TEST(Orbeldx, QueriesAreCutToTenCharactersAndShownUpperCased) {
  Store store;
  // Eleven characters lose the last one, so "ve3abcdefgh" becomes VE3ABCDEFG, which the store does
  // hold. The block shows the cut callsign, not what was typed.
  expectRun(orbeldx({"ve3abcdefgh"}, store.at()), foundBlock("VE3ABCDEFG", "960102", "VE3ZZ", "VIA K9Q"));
  expectRun(orbeldx({"ve3abcdefghijklmnop"}, store.at()), foundBlock("VE3ABCDEFG", "960102", "VE3ZZ", "VIA K9Q"));
  expectRun(orbeldx({std::string(10000, 'q')}, store.at()), notFoundBlock(std::string(10, 'Q')));
}

TEST(Orbeldx, FreeSlotsEmptyFieldsAndFarSlots) {
  Store store;
  expectRun(orbeldx({"VE3FREE"}, store.at()), foundBlock("VE3FREE", "970203", "K1XX", ""));
  // Empty date and supplier fields do not hide the record: the block is a found one with those
  // fields blank.
  expectRun(orbeldx({"VE3NODATE"}, store.at()), foundBlock("VE3NODATE", "", "", "DIRECT"));
  expectRun(orbeldx({"VE3LONG"}, store.at()), foundBlock("VE3LONG", "950601", "VE3ZZZZ", "DIRECT"));
  expectRun(orbeldx({"K2BIG"}, store.at()), foundBlock("K2BIG", "000101", "K2", "SLOT 40000"));
}

TEST(Orbeldx, ASlotThatCannotBeReadShowsTheUnreadableLine) {
  Store store;
  // Three different causes share one answer: class D has no file, 'a' is no class letter, and slot
  // -1 is below the first. None of them ends the run, so the three blocks follow each other and
  // the exit code stays 0.
  expectRun(orbeldx({"K3GONE", "K4ODD", "K5NEG"}, store.at()),
            foundBlock("K3GONE", "010101", "K3", kUnreadable) + foundBlock("K4ODD", "010101", "K4", kUnreadable) +
                foundBlock("K5NEG", "010101", "K5", kUnreadable));
}

TEST(Orbeldx, ASlotPastTheEndOfItsClassFileStopsWithError100) {
  Store store;
  RunResult r = orbeldx({"VE3ABC", "K6FAR", "9A2XY"}, store.at());
  // The first block is complete. Of K6FAR the leading line break and the banner are already out
  // when the slot cannot be read, and 9A2XY after it gets no answer.
  EXPECT_EQ(r.out, foundBlock("VE3ABC", "950601", "QQ2X", "QSL VIA VE3ABC\nDIRECT") + "\n" + kBanner + "\n\n");
  EXPECT_EQ(r.err, "Runtime error 100 at reading " + store.dir + "/data20.dat.\n");
  EXPECT_EQ(r.exitCode, 100);
}

TEST(Orbeldx, TheStoreDirectoryFromOrbeldx) {
  Store store;
  const std::string found = foundBlock("9A2XY", "020202", "9A1A", "$5 OR 2 IRC 100%");
  // The folder works with no slash, one slash or two at its end, and as a relative path.
  expectRun(orbeldx({"9A2XY"}, store.withDataDir(store.dir)), found);
  expectRun(orbeldx({"9A2XY"}, store.withDataDir(store.dir + "/")), found);
  expectRun(orbeldx({"9A2XY"}, store.withDataDir("store")), found);  // relative to the working directory
  expectRun(orbeldx({"9A2XY"}, store.withDataDir(store.dir + "//")), found);

  // Unset or empty: the working directory.
  RunOptions unset;
  unset.workingDirectory = store.dir;
  expectRun(orbeldx({"9A2XY"}, unset), found);
  RunOptions empty = unset;
  empty.environment["ORBELDX"] = "";
  expectRun(orbeldx({"9A2XY"}, empty), found);
  expectRun(orbeldx({"9A2XY"}, store.withDataDir("")), notFoundBlock("9A2XY"));  // the root holds no store
}

// A DataDir that reaches no directory is named on standard error; the answers
// come all the same, and the exit code is 3.
TEST(Orbeldx, AnOrbeldxThatNamesNoDirectorySaysSoAndEndsWith3) {
  Store store;
  writeFile(store.root.file("file"), "");
  struct Case {
    std::string value, problem;
  };
  // The last case goes through a regular file as if it were a folder; it is reported as not a
  // directory rather than as missing.
  const std::vector<Case> cases = {
      {store.root.file("missing"), ", which does not exist: no program creates the data directory."},
      {"missing/below", ", which does not exist: no program creates the data directory."},
      {store.root.file("file"), ", which is not a directory."},
      {store.root.file("file") + "/below/", ", which is not a directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The report repeats the value exactly as it was set, so a relative path stays relative and
    // the slash at the end of "/below/" is kept.
    expectRun(orbeldx({"9A2XY", "K1ABC"}, store.withDataDir(c.value)), notFoundBlock("9A2XY") + notFoundBlock("K1ABC"),
              3, "ORBELDX names " + c.value + c.problem + "\n");
  }
}

TEST(Orbeldx, AnOrbeldxValueTooLongForADataDirStopsWithError3) {
  Store store;
  // The closing slash counts towards the length: 255 characters without one need 256, while 254
  // and a slash make exactly 255 and fit.
  RunResult r = orbeldx({"9A2XY"}, store.withDataDir(std::string(255, 'd')));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("Runtime error 3 at ", 0), 0u) << r.err;
  EXPECT_EQ(r.exitCode, 3);
  // 255 characters that end in "/" fit; every store name is then too long: not found.
  makeDir(store.root.file(std::string(254, 'd')));
  expectRun(orbeldx({"9A2XY"}, store.withDataDir(std::string(254, 'd') + "/")), notFoundBlock("9A2XY"));
}

TEST(Orbeldx, NamesThatCouldLeaveTheStoreAreNotFound) {
  Store store;
  // Files outside DataDir that would answer if a name escaped it.
  writeFile(store.root.file("data.."), indexRecordBytes("../X", "111111", "OUT", 'A', 0));
  // The planted index records name class A, slot 0. An escaped name would therefore produce a
  // found block, which cannot be mistaken for the expected not-found one.
  writeFile(store.root.file("data10.dat"), slotRecordBytes("OUTSIDE", 11));
  makeDir(store.root.file("other"));
  // The record carries the query as it is after the cut to ten characters: "../other/data.x"
  // becomes "../OTHER/D". Under the full name it could never match, and the case would prove
  // nothing.
  writeFile(store.root.file("other/data.x"), indexRecordBytes("../OTHER/D", "111111", "OUT", 'A', 0));
  // The store's own data.K has no K9OUT, so an answer for it could come only from this second
  // data.K one folder up.
  writeFile(store.root.file("data.K"), indexRecordBytes("K9OUT", "111111", "OUT", 'A', 0));
  std::string expected;
  // The string is written in two pieces because "a" is a hex digit and would otherwise be read as
  // part of the escape before it. Bytes above 127 are expected back unchanged; just the letter is
  // upper-cased.
  const std::vector<std::string> args = {"../x", "/etc/passwd", "VE/..", "\\x", "..", "../other/data.x",
                                         "\xE9" "a\xFF", "/", "K9OUT"};
  for (const char* query : {"../X", "/ETC/PASSW", "VE/..", "\\X", "..", "../OTHER/D", "\xE9" "A\xFF", "/",
                                   "K9OUT"})
    expected += notFoundBlock(query);
  expectRun(orbeldx(args, store.at()), expected);
}

TEST(Orbeldx, IndexFilesOfOddShapes) {
  Store store;
  // A trailing partial record is never read; an empty index finds nothing.
  writeFile(store.dir + "/data.W", indexRecordBytes("W1AW", "950601", "W2", 'B', 0) +
                                       indexRecordBytes("W9ZZ", "950601", "W2", 'B', 0).substr(0, 30));
  writeFile(store.dir + "/data.N", "");
  // Out of order: every search ends, and what it finds is the right record.
  std::string shuffled;
  // Seven records put G3MM, the fourth, exactly in the middle. Adding or removing a record moves
  // the middle and breaks the expectation for G3MM below.
  for (const char* call : {"G5XX", "G1AA", "G9ZZ", "G3MM", "G0AA", "G7QQ", "G2BB"})
    shuffled += indexRecordBytes(call, "950601", "G", 'A', 2);
  writeFile(store.dir + "/data.G", shuffled);
  RunResult r = orbeldx({"W1AW", "W9ZZ", "N1ABC", "G3MM"}, store.at());
  std::string g3mm = foundBlock("G3MM", "950601", "G", "DIRECT");
  std::string start = foundBlock("W1AW", "950601", "W2", "$5 OR 2 IRC 100%") + notFoundBlock("W9ZZ") +
                      notFoundBlock("N1ABC");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, start + g3mm) << "G3MM stands in the middle: the first probe finds it";
  // In an unsorted file it depends on the probes whether these callsigns are found, so the output
  // is not compared, just that the run ends normally.
  r = orbeldx({"G5XX", "G1AA", "G9ZZ", "G0AA", "G7QQ", "G2BB"}, store.at());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Orbeldx, AThousandArguments) {
  Store store;
  std::vector<std::string> args;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    bool known = i % 2 == 0;
    args.push_back(known ? "ve3abc" : "x" + std::to_string(i));
    expected += known ? foundBlock("VE3ABC", "950601", "QQ2X", "QSL VIA VE3ABC\nDIRECT")
                      : notFoundBlock("X" + std::to_string(i));
  }
  expectRun(orbeldx(args, store.at()), expected);
}

// Thousands of callsigns in one call are looked up together, in batches shared
// out over threads; the blocks must be byte for byte those of each callsign
// asked alone, in the order asked: every kind of record of the store, repeats,
// lower case, a missing index, queries cut to ten characters.
TEST(Orbeldx, ThousandsOfCallsignsAnswerAsEachAskedAlone) {
  Store store;
  const std::vector<std::string> kinds = {"VE3ABC", "ve3abcdefg", "VE3FREE",  "VE3LONG", "VE3NODATE", "K1ABC",
                                          "K2BIG",  "K3GONE",     "k4odd",    "K5NEG",   "9A2XY",     "VE3ABCDEFGH",
                                          "K1ABD",  "Z9ZZ",       "VE3",      "VA2XYZ",  "9A",        "K"};
  std::map<std::string, std::string> alone;
  // The exit code is asserted here so that a failed single run cannot become part of the expected
  // output.
  for (const std::string& callsign : kinds) {
    RunResult r = orbeldx({callsign}, store.at());
    ASSERT_EQ(r.exitCode, 0) << callsign << ": " << r.err;
    alone[callsign] = r.out;
  }
  // The C++ standard fixes the sequence of mt19937 for a given seed. With the plain remainder
  // below, which unlike the library's distributions is the same everywhere, each run asks the same
  // 9000 callsigns.
  std::mt19937 random(13);
  std::string list, expected;
  for (int i = 0; i < 9000; ++i) {  // three batches
    const std::string& callsign = kinds[random() % kinds.size()];
    list += callsign + "\n";
    expected += alone[callsign];
  }
  writeFile(store.root.file("calls.txt"), list);
  expectLongRun(orbeldx({"-f", "calls.txt"}, store.at()), expected);
}

// A slot past the end of its class file stops the run where the lookup of that
// callsign alone would: after the blocks before it and its banner, also deep
// in a batch and in a later batch.
TEST(Orbeldx, ASlotPastTheEndAmongThousandsStopsAfterTheBlocksBeforeIt) {
  Store store;
  // Position 0 puts the failing callsign first, so its banner is all the output. 4095 and 4096,
  // counted from 0, are the 4096th and 4097th callsigns asked.
  for (int at : {0, 700, 4095, 4096, 6000}) {
    std::vector<std::string> callsigns;
    std::string expected;
    for (int i = 0; i < at; ++i) {
      callsigns.push_back(i % 2 == 0 ? "VE3ABC" : "9A2XY");
      // The cache matters here: up to 6000 expected blocks come from two runs of the program
      // instead of one run for each.
      expected += i % 2 == 0 ? orbeldxBlockCache(store, "VE3ABC") : orbeldxBlockCache(store, "9A2XY");
    }
    callsigns.push_back("K6FAR");
    // Half of the 3000 callsigns behind the first K6FAR fail in the same way. Neither their
    // failures nor the K1ABC answers may show, whichever is looked up first.
    for (int i = 0; i < 3000; ++i) callsigns.push_back(i % 2 == 0 ? "K1ABC" : "K6FAR");
    std::string list;
    for (const std::string& callsign : callsigns) list += callsign + "\n";
    writeFile(store.root.file("calls.txt"), list);
    expectLongRun(orbeldx({"-f", "calls.txt"}, store.at()), expected + "\n" + kBanner + "\n\n", 100,
              "Runtime error 100 at reading " + store.dir + "/data20.dat.\n");
  }
}

TEST(Orbeldx, AFailedWriteToStandardOutputStopsWithTheReport) {
  // On Linux a write to /dev/full fails as if the disk were full. Where the device is absent the
  // test is skipped, not failed.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  RunResult r = runWithStandardOutputTo("orbeldx", {"K1ABC"}, "/dev/full");
  EXPECT_EQ(r.exitCode, 101);
  EXPECT_EQ(r.err, "Runtime error 101 at writing standard output.\n");
  r = runWithStandardOutputTo("orbeldx", {}, "/dev/full");
  EXPECT_EQ(r.exitCode, 101) << "the usage screen too";
  EXPECT_EQ(r.err, "Runtime error 101 at writing standard output.\n");
  // The same call with a device that accepts the bytes ends with 0, which ties the two failures
  // above to the output and not to the lookup.
  r = runWithStandardOutputTo("orbeldx", {"K1ABC"}, "/dev/null");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Orbeldx, AReaderThatWentAwayEndsItQuietlyAsSigpipeWould) {
  RunResult r = runWithStandardOutputTo("orbeldx", {"K1ABC"}, nullptr);
  // 141 is 128 + 13, the code a shell reports for a program ended by signal 13, SIGPIPE.
  EXPECT_EQ(r.exitCode, 141);
  EXPECT_EQ(r.err, "");
}

// ---- the example store in examples/store ----

TEST(ExampleStore, OrbeldxAnswersForEveryStation) {
  RunOptions options;
  options.environment["ORBELDX"] = qsltest::sourcePath("examples/store");
  RunResult r = orbeldx({"ve3abc", "VE3XYZ", "VE7QQ", "K1ABC", "K2XYZ", "K4EMPTY", "9A2AA", "9A5Z", "W1AW",
                         "JA1XYZ", "G4ABC", "VE3ZZZ"},
                        options);
  // K4EMPTY has a record with no date, supplier or text and is still a found block, unlike VE3ZZZ,
  // which has no record.
  EXPECT_EQ(r.out, foundBlock("VE3ABC", "950601", "VE3XYZ",
                              "DIRECT\nJ. SMITH\nBOX 123\nTORONTO ON M5V 1A1\nCANADA") +
                       foundBlock("VE3XYZ", "950602", "VE3ABC", "VIA VE3ABC") +
                       foundBlock("VE7QQ", "951231", "UNKNOWN", "BUREAU") +
                       foundBlock("K1ABC", "960101", "W1AW", "QSL VIA K1ABC OR BUREAU") +
                       foundBlock("K2XYZ", "960215", "K1ABC", "DIRECT\nP.O. BOX 55\nSPRINGFIELD IL 62701\nUSA") +
                       foundBlock("K4EMPTY", "", "", "") + foundBlock("9A2AA", "970310", "9A1A", "VIA 9A1A") +
                       foundBlock("9A5Z", "970311", "9A1A", "DIRECT ONLY, $2 OR 1 IRC") +
                       foundBlock("W1AW", "980401", "K1ABC", "BUREAU OR DIRECT") +
                       foundBlock("JA1XYZ", "990505", "JA1AA", "SILENT KEY") +
                       foundBlock("G4ABC", "000606", "G3AA", "PIRATE - NO QSL CARD") + notFoundBlock("VE3ZZZ"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exitCode, 0);
}

TEST(ExampleStore, TheCommittedFilesAreWhatTheGeneratorWrites) {
  ScratchDir dir;
  std::string script = qsltest::sourcePath("examples/make-example-store.py");
  std::string out = dir.file("store");
  std::vector<std::string> strings = {"python3", script, out};
  std::vector<char*> argv;
  // The pointers lead into the strings above, so that vector must stay unchanged and alive until
  // the child has been started. The null pointer pushed after them marks the end of argv.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawnp(&child, "python3", nullptr, nullptr, argv.data(), environ) != 0) GTEST_SKIP() << "no python3";
  int status = 0;
  waitpid(child, &status, 0);
  // Depending on the platform, a program that cannot be started shows up as an error from
  // posix_spawnp or as a child that exits with 127. Both mean that Python is absent; another
  // nonzero code is a failure of the script.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) GTEST_SKIP() << "no python3";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> committed, generated;
  for (const auto& entry : std::filesystem::directory_iterator(qsltest::sourcePath("examples/store")))
    committed.push_back(entry.path().filename().string());
  for (const auto& entry : std::filesystem::directory_iterator(out)) generated.push_back(entry.path().filename().string());
  // directory_iterator gives no particular order, so both lists are sorted before they are
  // compared.
  std::sort(committed.begin(), committed.end());
  std::sort(generated.begin(), generated.end());
  // An assertion rather than an expectation: the loop below opens each name in both folders, which
  // needs the two lists to be equal.
  ASSERT_EQ(committed, generated);
  for (const std::string& name : committed)
    EXPECT_EQ(qsltest::readFile(qsltest::sourcePath("examples/store/" + name)), qsltest::readFile(out + "/" + name))
        << name;
}

}  // namespace
