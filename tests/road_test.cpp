// The road of an update through the whole suite, as the programs run one after
// the other on one data directory: a bulletin read by qslfeed into data.in,
// merged into the store and forwarded to FBB's mail import file by qslmerge, and
// then answered by orbeldx on the command line and by qslgate for a BBS user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/words.h"
#include "tests/support/run.h"

namespace {

using qsltest::readFile;
using qsltest::RunResult;

using qsltest::crlf;

// The answer block of one found callsign: qslgate's lines end in CR LF for FBB
// and the text's own line breaks are LF CR; orbeldx writes LF lines and LF breaks.
std::string gateFoundBlock(std::string_view banner, const std::string& infoLine, const std::string& text) {
  return crlf({"", std::string(banner), "", "", infoLine, "", text, ""});
}
std::string orbeldxFoundBlock(std::string_view banner, const std::string& infoLine, const std::string& text) {
  return qsltest::lf({"", std::string(banner), "", "", infoLine, "", text, ""});
}

TEST(RoadTest, ABulletinUpdateIsStoredForwardedAndAnswered) {
  qsltest::ScratchDir scratch;
  qsltest::makeDir(scratch.file("store"));
  qsltest::makeDir(scratch.file("mail"));
  std::string importPath = scratch.file("mail/mail.in");

  qsltest::RunOptions options;
  options.workingDirectory = scratch.path();
  options.environment["ORBELDX"] = scratch.file("store");
  options.environment["LC_ALL"] = "C";
  options.environment["FBBCONF"] = std::nullopt;

  // FBB's side: its configuration in the current directory, one server to forward to.
  qsltest::writeFile(scratch.file("init.srv"),
                     crlf({"# FBB configuration of the test BBS", "Q1BBS.#QLD.QQ.EU", "# the BBS's settings",
                           "1", "2", "/fbb/system/", "/fbb/mail/", "/fbb/binmail/", "/fbb/docs/", "/fbb/pg/",
                           "/fbb/yapp/", "/fbb/exec/", "/fbb/users/", "", "/fbb/wp/", "# where FBB takes its mail from",
                           "/fbb/sat/", importPath, "/fbb/after/"}));
  qsltest::writeFile(scratch.file("store/dxserver.lst"), crlf({"Q2DX.#QCL.QQ.EU"}));

  // 1. The bulletin becomes update lines in data.in.
  qsltest::writeFile(scratch.file("bulletin.txt"),
                     crlf({"QSL ROUTES OF THE WEEK", "UPD/QSL", "Q1AB", "UPDATED BY Q2XY-1: 12-JAN-1995",
                           "qsl via q3zz", "direct", "**/EXIT", "UPD/QSL", "VE2XYZ", "QSL VIA THE BURO",
                           "MONTREAL, QUEBEC", "**/EXIT"}));
  RunResult feed = qsltest::runProgram("qslfeed", {"bulletin.txt"}, options);
  ASSERT_EQ(feed.exitCode, 0) << feed.err;
  EXPECT_EQ(readFile(scratch.file("store/data.in")),
            crlf({"Q1AB,950112,Q2XY,qvQ3ZZ|d|", "VE2XYZ,950112,Q2XY,qvTHE b|MONTREAL, QC|"}));

  // 2. The merge takes data.in into the store, logs and forwards what it applied.
  RunResult merge = qsltest::runProgram("qslmerge", {}, options);
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_EQ(merge.err, "");
  EXPECT_NE(merge.out.find("\n2 new or updated records.\n"), std::string::npos) << merge.out;
  EXPECT_FALSE(qsltest::fileExists(scratch.file("store/data.in")));
  // The cleaning pass rebuilds every line but the last, and a rebuilt line loses
  // one trailing "|"; the last line stays as it was read.
  EXPECT_EQ(readFile(scratch.file("store/data.new")),
            crlf({"Q1AB,950112,Q2XY,qvQ3ZZ|d", "VE2XYZ,950112,Q2XY,qvTHE b|MONTREAL, QC|"}));
  EXPECT_TRUE(qsltest::fileExists(scratch.file("store/data.Q")));
  EXPECT_TRUE(qsltest::fileExists(scratch.file("store/data.VE2")));
  EXPECT_EQ(readFile(importPath),
            crlf({"SP DX @ Q2DX.#QCL.QQ.EU < Q1BBS", "QSLMERGE", qsltest::words::kMailProgramLine, "",
                  "BEGIN DATA", "Q1AB,950112,Q2XY", "QSL VIA Q3ZZ", "DIRECT", "END DATA", "",
                  "BEGIN DATA", "VE2XYZ,950112,Q2XY", "QSL VIA THE BUREAU", "MONTREAL, QC", "END DATA", "",
                  "/EX"}));
  EXPECT_FALSE(qsltest::fileExists(scratch.file("mail/mail.lck")));

  // 3. The operator asks on the command line.
  RunResult query = qsltest::runProgram("orbeldx", {"Q1AB", "ve2xyz", "Q1ABC"}, options);
  EXPECT_EQ(query.exitCode, 0);
  EXPECT_EQ(query.out,
            orbeldxFoundBlock(qsltest::words::kOrbeldxBanner, "Info on Q1AB updated on 950112 by Q2XY",
                              "QSL VIA Q3ZZ\nDIRECT") +
                orbeldxFoundBlock(qsltest::words::kOrbeldxBanner, "Info on VE2XYZ updated on 950112 by Q2XY",
                                  "QSL VIA THE BUREAU\nMONTREAL, QC\n") +
                qsltest::lf({"", qsltest::words::kOrbeldxBanner, "", "Q1ABC not found."}));

  // 4. A BBS user asks through FBB: its four arguments, then the callsign typed.
  RunResult gate = qsltest::runProgram("qslgate", {"K1ABC-0", "0", "3616", "0", "Q1AB"}, options);
  EXPECT_EQ(gate.exitCode, 0);
  EXPECT_EQ(gate.out, gateFoundBlock(qsltest::words::kQslgateBanner, "Info on Q1AB updated on 950112 by Q2XY",
                                 "QSL VIA Q3ZZ\n\rDIRECT"));
}

}  // namespace
