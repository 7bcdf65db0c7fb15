// The cleaning of data.in, seen as a sysop sees it: qslmerge run on a fresh
// store, where every cleaned line with a callsign is applied, so "data.new"
// (the log of applied lines, each exactly as the merge read it) shows what the
// cleaning left, and orbeldx shows what reached the store.
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"

namespace {

using namespace qslmergetest;

class DedupTest : public MergeRunTest {
 protected:
  // Runs qslmerge on data.in and returns data.new; no forwarding (no server list).
  std::string cleaned(const std::string& dataIn) {
    put("data.in", dataIn);
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(exists("data.in"));
    EXPECT_FALSE(exists("data.wrk"));
    return read("data.new");
  }
};

TEST_F(DedupTest, LinesOfOneCallsignAreGatheredWhereverTheyStandAndTheLatestWins) {
  std::string dataNew = cleaned(crlf({
      "QQ2AB,950101,QQ9X,OLD",
      "QQ1AB,950601,QQ9X,VIA QQ3M",
      "QQ2AB,950601,QQ9Y,NEW|",
      "QQ1AB,950301,QQ9Z,MIDDLE",
      "QQ3CD,950101,QQ9X,LAST|",
  }));
  // In callsign order, one line each; the last one, alone in its group, as read.
  EXPECT_EQ(dataNew, crlf({"QQ1AB,950601,QQ9X,VIA QQ3M", "QQ2AB,950601,QQ9Y,NEW", "QQ3CD,950101,QQ9X,LAST|"}));
  EXPECT_EQ(query({"QQ2AB"}).out, answer("QQ2AB", "950601", "QQ9Y", "NEW"));
}

TEST_F(DedupTest, TheWinnerOfAGroup) {
  struct Case {
    const char* what;
    std::vector<std::string> group;
    std::string survivor;
  };
  const std::vector<Case> cases = {
      {"the greatest date", {"QQ1AB,950101,X,A", "QQ1AB,950601,X,B", "QQ1AB,950301,X,C"}, "QQ1AB,950601,X,B"},
      {"the first of equal dates", {"QQ1AB,950601,X,FIRST", "QQ1AB,950601,X,SECOND"}, "QQ1AB,950601,X,FIRST"},
      {"a date of 2000 after one of 1999", {"QQ1AB,000101,X,NEW", "QQ1AB,991231,X,OLD"}, "QQ1AB,000101,X,NEW"},
      {"the same, the other way round", {"QQ1AB,991231,X,OLD", "QQ1AB,000101,X,NEW"}, "QQ1AB,000101,X,NEW"},
      {"an empty date counts as today", {"QQ1AB,,X,TODAY", "QQ1AB,950601,X,OLD"},
       "QQ1AB," + today() + ",X,TODAY"},
      {"a slashed date counts as today, by whoever", {"QQ1AB,950601,X,OLD", "QQ1AB,06/01/95,X,TODAY"},
       "QQ1AB," + today() + ",UNKNOWN,TODAY"},
      {"a short date is padded", {"QQ1AB,95061,X,PADDED", "QQ1AB,950531,X,OLD"}, "QQ1AB,950601,X,PADDED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolder();
    // A later group follows, so this group is written rebuilt.
    std::string dataNew = cleaned(crlf(c.group + std::vector<std::string>{"QQ9ZZ,950101,X,AFTER"}));
    EXPECT_EQ(dataNew, crlf({c.survivor, "QQ9ZZ,950101,X,AFTER"}));
  }
}

TEST_F(DedupTest, SurvivorsAreRebuiltButALastLineOfItsOwnIsKeptAsRead) {
  std::string longInfo(260, 'x');
  std::string dataNew = cleaned(crlf({
      "QQ5EF,,,LAST OF ITS OWN|",       // last in callsign order: as read
      "QQ1AB,950601,,TWO BARS||",        // loses one "|" only
      "QQ2AB,950601,QQ9X," + longInfo,  // cut to 255 when rebuilt
      "QQ3AB,,QQ9X,EMPTY DATE",
  }));
  std::string rebuiltLong = ("QQ2AB,950601,QQ9X," + longInfo).substr(0, 255);
  EXPECT_EQ(dataNew, crlf({"QQ1AB,950601,UNKNOWN,TWO BARS|", rebuiltLong, "QQ3AB," + today() + ",QQ9X,EMPTY DATE",
                           "QQ5EF,,,LAST OF ITS OWN|"}));
}

TEST_F(DedupTest, ALastGroupOfSeveralLinesIsRebuilt) {
  EXPECT_EQ(cleaned(crlf({"QQ1AB,950101,X,A|", "QQ1AB,950301,,B|"})), crlf({"QQ1AB,950301,UNKNOWN,B"}));
}

TEST_F(DedupTest, ShortLinesAreDroppedBeforeGroupingSoTheyNeverTakeAValidUpdateDown) {
  std::string dataNew = cleaned(crlf({
      "Q2,950,,x",                // 9 characters: dropped
      "QQ1,950601,QQ9X,GOOD",
      "QQ1,99,,x",                // 9 characters, its date "990" after 1995: still dropped
      "QQ4AB,950101,X,A",
      "short",                    // between two lines of one callsign: the group holds
      "QQ4AB,950601,X,B",
      "",
      "Q1,9506,,x",               // 10 characters: kept
  }));
  EXPECT_EQ(dataNew, crlf({"Q1,95060,UNKNOWN,x", "QQ1,950601,QQ9X,GOOD", "QQ4AB,950601,X,B"}));
  EXPECT_EQ(query({"QQ1"}).out, answer("QQ1", "950601", "QQ9X", "GOOD"));
}

TEST_F(DedupTest, AFileOfOneLineKeepsItAsRead) {
  EXPECT_EQ(cleaned(crlf({"QQ1AB,,,BUREAU|"})), crlf({"QQ1AB,,,BUREAU|"}));
  EXPECT_EQ(query({"QQ1AB"}).out, answer("QQ1AB", today(), "UNKNOWN", "BUREAU\n"));
}

TEST_F(DedupTest, LinesWithoutACallsignAreDropped) {
  std::string dataNew = cleaned(crlf({"no comma in this line", "QQ1AB,950601,X,KEPT", ",950601,X,NO CALLSIGN"}));
  EXPECT_EQ(dataNew, crlf({"QQ1AB,950601,X,KEPT"}));
}

// Nothing left to merge in each of these; the run deletes data.in and counts 0.
TEST_F(DedupTest, FilesWithNoUpdateLeaveNothingToMerge) {
  const std::vector<std::string> files = {"", crlf({"", "", ""}), crlf({"QQ1,9,,x"}), crlf({"short", "Q,1,2"}),
                                          crlf({"no comma here at all", "nor here either"}),
                                          std::string(50, '\x1A')};
  for (const std::string& dataIn : files) {
    SCOPED_TRACE(dataIn);
    freshFolder();
    put("data.in", dataIn);
    RunResult run = merge();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, screen({"", "0 new or updated records."}));
    EXPECT_FALSE(exists("data.in"));
    EXPECT_FALSE(exists("data.new"));
    EXPECT_FALSE(exists("data10.dat"));
  }
}

// A run that stops in the merge leaves data.in as it was collected; the rerun
// cleans it once, as a single run does (cleaning the cleaned lines again would
// drop a second trailing "|"), and logs each applied line once.
TEST_F(DedupTest, AStopInTheMergeLeavesDataInAsCollectedAndTheRerunEqualsOneCleanRun) {
  const std::string dataIn = crlf({"QQ2AB,950101,X,OLD", "AA1AB,950601,X,FIRST INDEX", "QQ1AB,950601,X,A||",
                                   "QQ2AB,950601,X,NEW||", "QQ3AB,950601,X,LAST"});
  const std::vector<std::string> callsigns = {"AA1AB", "QQ1AB", "QQ2AB", "QQ3AB"};
  put("data.in", dataIn);
  RunResult clean = merge();
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  std::string cleanAnswers = query(callsigns).out;
  const std::string cleanLog =
      crlf({"AA1AB,950601,X,FIRST INDEX", "QQ1AB,950601,X,A|", "QQ2AB,950601,X,NEW|", "QQ3AB,950601,X,LAST"});
  EXPECT_EQ(read("data.new"), cleanLog);

  freshFolder();
  qsltest::makeDir(scratch().file("data.Q"));  // the second index cannot be read; data.A is committed
  put("data.in", dataIn);
  RunResult stopped = merge();
  EXPECT_EQ(stopped.exitCode, 5);
  EXPECT_EQ(stopped.err, "Runtime error 5 at opening " + scratch().file("data.Q") + ".\n");
  EXPECT_EQ(read("data.in"), dataIn);
  EXPECT_EQ(read("data.new"), crlf({"AA1AB,950601,X,FIRST INDEX"}));
  std::filesystem::remove(scratch().file("data.Q"));
  RunResult rerun = merge();
  EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
  EXPECT_TRUE(rerun.out.ends_with("\n3 new or updated records.\n")) << rerun.out;
  EXPECT_EQ(read("data.new"), cleanLog);
  EXPECT_EQ(query(callsigns).out, cleanAnswers);
  EXPECT_FALSE(exists("data.in"));
  EXPECT_FALSE(exists("data.wrk"));
}

}  // namespace
