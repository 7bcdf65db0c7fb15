// Updates dated more than a day after the run: under the century window such a
// date (791231 is 2079) would beat every later correction of its station, so
// the writers pass over it with a console line; dates already stored stay.
#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/store_check.h"

namespace {

using namespace qslmergetest;
using qsltest::indexRecordBytes;
using qsltest::slotRecordBytes;

TEST(LatestAcceptedDate, IsTheDayAfterTheRunInTheCenturyWindow) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"261230", "261231"}, {"261231", "270101"}, {"991231", "000101"}, {"000228", "000229"},
      {"790228", "790301"}, {"240228", "240229"}, {"800131", "800201"}, {"950630", "950701"},
      {"791231", "791231"},  // the last day of the window has none after it
  };
  for (const auto& [runDate, latest] : cases)
    EXPECT_EQ(qsl::latestAcceptedDate(qsl::DateText(runDate)).str(), latest) << runDate;
}

// The local date `days` from now as YYMMDD, as the programs form the run's date.
std::string dateInDays(int days) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_mday += days;
  local.tm_hour = 12;  // clear of a daylight-saving hour
  std::mktime(&local);
  char text[16];
  std::strftime(text, sizeof text, "%y%m%d", &local);
  return text;
}

std::string refused(const std::string& callsign, const std::string& date) {
  return qsltest::words::futureDate(callsign, date);
}

class FutureDateTest : public MergeRunTest {
 protected:
  // Three days ahead: more than a day ahead even when the run starts after midnight.
  const std::string ahead = dateInDays(3);
  const std::string tomorrow = dateInDays(1);
  const std::string now = dateInDays(0);

  // QQ6AB stored with a date of 2079, before this change could refuse it.
  void putStore() const {
    put("data.Q", indexRecordBytes("QQ1AB", "950101", "QQ9X", 'A', 0) +
                      indexRecordBytes("QQ6AB", "791231", "QQ9X", 'A', 1));
    put("data10.dat", slotRecordBytes("OLD", 11) + slotRecordBytes("LOCKED", 11));
  }
  // The same updates for both writers, in no order.
  std::vector<std::string> updates() const {
    return {"QQ4AB,991231,QQ9X,LAST CENTURY", "QQ1AB," + ahead + ",QQ9X,FROM THE FUTURE",
            "QQ2AB,791231,QQ9X,YEAR 2079",    "QQ3AB," + tomorrow + ",QQ9X,TOMORROW",
            "QQ1AB," + now + ",QQ9X,VALID",  "QQ5AB,ZZZZZZ,QQ9X,NOT A DATE",
            "QQ6AB," + now + ",QQ9X,NEWER"};
  }
  void expectStoreAfterwards() const {
    RunResult answers = query({"QQ1AB", "QQ2AB", "QQ3AB", "QQ4AB", "QQ5AB", "QQ6AB"});
    std::string notFound2 = qsltest::lf({"", qsltest::words::kOrbeldxBanner, "", "QQ2AB not found."});
    std::string notFound5 = qsltest::lf({"", qsltest::words::kOrbeldxBanner, "", "QQ5AB not found."});
    EXPECT_EQ(answers.out, answer("QQ1AB", now, "QQ9X", "VALID") + notFound2 +
                               answer("QQ3AB", tomorrow, "QQ9X", "TOMORROW") +
                               answer("QQ4AB", "991231", "QQ9X", "LAST CENTURY") + notFound5 +
                               answer("QQ6AB", "791231", "QQ9X", "LOCKED"));
    std::vector<std::string> faults = qsltest::storeFaults(scratch().path());
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }
};

TEST_F(FutureDateTest, QslmergeNamesEachFutureUpdateAndAppliesTheRest) {
  putStore();
  put("data.in", crlf(updates()));
  put("dxserver.lst", crlf({"QQ5BBS"}));
  RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, screen({refused("QQ1AB", ahead), refused("QQ2AB", "791231"), refused("QQ5AB", "ZZZZZZ"),
                             "QQ1AB", "QQ3AB", "QQ4AB", "QQ6AB", "", "3 new or updated records.",
                             "QQ5BBS: 3 updates in 1 message."}));
  // Not logged, so not forwarded.
  EXPECT_EQ(read("data.new"), crlf({"QQ1AB," + now + ",QQ9X,VALID", "QQ3AB," + tomorrow + ",QQ9X,TOMORROW",
                                    "QQ4AB,991231,QQ9X,LAST CENTURY"}));
  std::string mail = read("mail.in");
  EXPECT_EQ(mail.find("FUTURE"), std::string::npos);
  EXPECT_NE(mail.find("TOMORROW"), std::string::npos);
  expectStoreAfterwards();
}

TEST_F(FutureDateTest, QslloadDoesTheSameInOrderAndOutOfOrder) {
  std::vector<std::string> sorted = updates();
  std::sort(sorted.begin(), sorted.end());
  for (bool inOrder : {true, false}) {
    SCOPED_TRACE(inOrder ? "in order" : "out of order");
    freshFolder();
    putStore();
    put("raw.txt", crlf(inOrder ? sorted : updates()));
    RunResult run = qsltest::runProgram("qslload", {"raw.txt"}, options());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each refused line is named once, as it is read (between the merge's lines
    // when the file streams into the merge).
    std::string banner = qsltest::writerScreen(qsltest::words::kQslloadBox, {});
    ASSERT_TRUE(run.out.starts_with(banner));
    std::vector<std::string> named, merged;
    std::istringstream lines(run.out.substr(banner.size()));
    for (std::string line; std::getline(lines, line);)
      (line.find(" not applied: ") != std::string::npos ? named : merged).push_back(line);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{refused("QQ1AB", ahead), refused("QQ2AB", "791231"),
                                                refused("QQ5AB", "ZZZZZZ")}));
    EXPECT_EQ(merged, (std::vector<std::string>{"QQ1AB", "QQ3AB", "QQ4AB", "QQ6AB", "", "3 new or updated records."}));
    expectStoreAfterwards();
  }
}

}  // namespace
