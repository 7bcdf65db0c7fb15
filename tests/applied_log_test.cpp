// The record a stopped qslmerge leaves in qslmerge.run, written here byte by
// byte, and how the next qslmerge settles it before anything else: data.new cut
// back to the end of the last commit that landed (its index file names the
// commit's new index), or to where the stopped run began when none did; a
// record that cannot be made out is dropped with data.new as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"

namespace {

using qslmergetest::MergeRunTest;
using qsltest::crlf;
using qsltest::indexRecordBytes;
using qsltest::slotRecordBytes;

class AppliedLogTest : public MergeRunTest {
 protected:
  // The line as qslmerge writes it: its words, then blanks up to 159 bytes and LF.
  static std::string markBytes(const std::string& words) {
    std::string line = words;
    line.resize(159, ' ');
    return line + "\n";
  }
  std::string identityOf(const std::string& name) const {
    struct stat info{};
    EXPECT_EQ(::stat(scratch().file(name).c_str(), &info), 0);
    return std::to_string(info.st_dev) + " " + std::to_string(info.st_ino);
  }
};

const std::string kEarlier = crlf({"QQ1OLD,940101,QQ9X,SENT LONG AGO"});
const std::string kLandedK = crlf({"K1A,960101,QQ1,VIA K2B"});
const std::string kLandedW = crlf({"W1A,960101,QQ1,BUREAU"});

TEST_F(AppliedLogTest, TheNextMergeCutsTheLogBackToTheLastCommitThatLanded) {
  std::string e0 = std::to_string(kEarlier.size());
  std::string e1 = std::to_string(kEarlier.size() + kLandedK.size());
  std::string e2 = std::to_string(kEarlier.size() + kLandedK.size() + kLandedW.size());
  // The identities: of data.K, of data.W, and of a new index that never landed.
  using Identities = std::function<std::string(const std::string& k, const std::string& w, const std::string& lost)>;
  struct Case {
    const char* what;
    Identities words;  // of the record
    std::string kept;  // data.new after the settle
  };
  const std::string cut = crlf({"X9Z,960101,QQ1,CUT"});  // half-logged lines of a commit that never began
  const std::vector<Case> cases = {
      {"both commits landed",
       [&](auto& k, auto& w, auto&) { return "qslmerge.run/1 " + e0 + " 2 4b " + k + " " + e1 + " 57 " + w + " " + e2; },
       kEarlier + kLandedK + kLandedW},
      {"the last one did not land",
       [&](auto& k, auto&, auto& lost) { return "qslmerge.run/1 " + e0 + " 2 4b " + k + " " + e1 + " 57 " + lost + " " + e2; },
       kEarlier + kLandedK},
      {"neither landed", [&](auto&, auto&, auto& lost) { return "qslmerge.run/1 " + e0 + " 1 4b " + lost + " " + e1; },
       kEarlier},
      {"a record that cannot be made out", [&](auto& k, auto&, auto&) { return "qslmerge.run/1 " + e0 + " 2 4b " + k; },
       kEarlier + kLandedK + kLandedW + cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolder();
    put("data.K", indexRecordBytes("K1A", "960101", "QQ1", 'A', 0));
    put("data.W", indexRecordBytes("W1A", "960101", "QQ1", 'A', 1));
    put("data10.dat", slotRecordBytes("vK2B", 11) + slotRecordBytes("b", 11));
    put("temp.out", indexRecordBytes("W1A", "960101", "QQ1", 'A', 1));
    std::string mark = markBytes(c.words(identityOf("data.K"), identityOf("data.W"), identityOf("temp.out")));
    std::string log = kEarlier + kLandedK + kLandedW + cut;
    put("data.new", log);
    put("qslmerge.run", mark);
    qsltest::RunResult run = merge();  // no data.in: the settle, then forwarding with no server list
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(read("data.new"), c.kept);
    EXPECT_FALSE(exists("qslmerge.run"));
  }
}

// The rerun then logs what it applies once, behind what the landed commits logged.
TEST_F(AppliedLogTest, TheRerunLogsTheCommitThatDidNotLandOnce) {
  put("data.K", indexRecordBytes("K1A", "960101", "QQ1", 'A', 0));
  put("data10.dat", slotRecordBytes("vK2B", 11));
  put("temp2.out", indexRecordBytes("W1A", "960101", "QQ1", 'A', 1));
  std::string k = identityOf("data.K"), lost = identityOf("temp2.out");
  std::string e0 = std::to_string(kEarlier.size());
  std::string e1 = std::to_string(kEarlier.size() + kLandedK.size());
  std::string e2 = std::to_string(kEarlier.size() + kLandedK.size() + kLandedW.size());
  put("data.new", kEarlier + kLandedK + kLandedW);
  put("qslmerge.run", markBytes("qslmerge.run/1 " + e0 + " 2 4b " + k + " " + e1 + " 57 " + lost + " " + e2));
  put("data.in", crlf({"K1A,960101,QQ1,VIA K2B", "W1A,960101,QQ1,BUREAU"}));
  qsltest::RunResult run = merge();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(read("data.new"), kEarlier + kLandedK + kLandedW);
  EXPECT_FALSE(exists("qslmerge.run"));
  EXPECT_FALSE(exists("temp2.out"));
  EXPECT_EQ(query({"W1A"}).out, answer("W1A", "960101", "QQ1", "BUREAU"));
}

}  // namespace
