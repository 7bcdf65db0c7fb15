// qslfilter as FBB runs it (the body's file, the type, the sender, the
// recipient, "0"), in a fresh store folder; and qslfeed --spool taking up what
// it spooled. Every run: nothing on standard output (FBB sends it into the
// channel) and FBB's "store" code unless the sysop's own filter says otherwise.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "store/installed_data_dir.h"
#include "tests/qslfilter_fixture.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::writeFile;

using qslfiltertest::kRouteBody;
using qslfiltertest::QslfilterTest;
using qslfiltertest::QslfeedSpoolTest;

// Each row runs the filter once on a clean store, then compares the spool folder and the message
// on standard error.
TEST_F(QslfilterTest, ABulletinToARouteRecipientIsSpooledWithItsOriginAndNothingElseIs) {
  struct Case {
    std::string list;  // qslfilter.lst; "-": none
    std::string type, recipient;
    bool spooled;
  };
  // Without a list, QSL is taken in capitals or small letters, but ALL and DX are not. A list
  // replaces that default instead of adding to it: with only DXNEWS and QSLINF in it, QSL is
  // refused, and an empty file refuses QSL too. Case, surrounding spaces and # lines in the list
  // do not matter.
  const std::vector<Case> cases = {
      {"-", "B", "QSL", true},          {"-", "B", "qsl", true},           {"-", "P", "QSL", false},
      {"-", "B", "ALL", false},         {"-", "B", "DX", false},           {"-", "T", "QSL", false},
      {crlf({"# route bulletins", "  dxnews ", "QSLINF"}), "B", "DXNEWS", true},
      {crlf({"DXNEWS", "QSLINF"}), "B", "QSL", false},                    {"", "B", "QSL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.recipient + " list [" + c.list + "]");
    // Both leftovers must go, or an earlier row's bulletin would be counted and its list would
    // decide this row.
    fs::remove_all(store + "/bulletins");
    fs::remove(store + "/qslfilter.lst");
    if (c.list != "-") writeFile(store + "/qslfilter.lst", c.list);
    RunResult result = filter(c.type, "QQ5XY", c.recipient);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> names = spooled();
    if (!c.spooled) {
      EXPECT_EQ(names, std::vector<std::string>{});
      // A message that is not meant for the spool is passed over without a word, unlike one
      // refused by a cap or an error.
      EXPECT_EQ(result.err, "");
      continue;
    }
    // This has to be an ASSERT, because names[0] below does not exist in an empty vector.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].ends_with(".bul")) << names[0];
    std::string path = store + "/bulletins/" + names[0];
    // The spooled file is one origin line followed by the body byte for byte. The recipient is
    // written as it came, so "qsl" stays in small letters.
    EXPECT_EQ(readFile(path), "QSLFILTER FROM QQ5XY TO " + c.recipient + "\r\n" + kRouteBody);
    // The size reported is that of the body alone, without the origin line.
    EXPECT_EQ(result.err, "qslfilter: bulletin from QQ5XY to " + c.recipient + " spooled as " + path + " (" +
                              std::to_string(kRouteBody.size()) + " bytes).\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_write, fs::perms::none);
  }
}

TEST_F(QslfilterTest, TheCapsOfQslConfKeepAStrangerFromFillingTheDisk) {
  // The spool cap is reckoned on whole spooled files, so the origin line counts along with the
  // body.
  std::size_t spooledSize = std::string("QSLFILTER FROM QQ5XY TO QSL\r\n").size() + kRouteBody.size();
  // The body cap equals the body's size, so a bulletin exactly at the cap still passes. The spool
  // cap has room for two files and 10 bytes more, which a third file would exceed. The second key
  // is indented and in capitals to show that neither matters.
  writeFile(store + "/qsl.conf", "# caps\nfilter_bulletin_max = " + std::to_string(kRouteBody.size()) +
                                     "\n  FILTER_SPOOL_MAX=" + std::to_string(2 * spooledSize + 10) + "\n");
  EXPECT_EQ(filter("B", "QQ5XY", "QSL").exitCode, 0);
  // The same bulletin again is not treated as a duplicate: it gets a file name of its own, and two
  // files are counted below.
  EXPECT_EQ(filter("B", "QQ5XY", "QSL").exitCode, 0);
  RunResult full = filter("B", "QQ5XY", "QSL");
  EXPECT_EQ(full.exitCode, 0);
  EXPECT_EQ(full.err, "qslfilter: bulletin from QQ5XY to QSL not spooled: the spool " + store +
                          "/bulletins would pass filter_spool_max in qsl.conf (" + std::to_string(2 * spooledSize + 10) +
                          ").\n");
  EXPECT_EQ(spooled().size(), 2u);

  // With the spool emptied, only the body cap can refuse the next bulletin, which is one byte over
  // it.
  fs::remove_all(store + "/bulletins");
  writeFile(body, kRouteBody + "X");
  RunResult large = filter("B", "QQ5XY", "QSL");
  EXPECT_EQ(large.exitCode, 0);
  EXPECT_EQ(large.err, "qslfilter: bulletin from QQ5XY to QSL not spooled: its " +
                           std::to_string(kRouteBody.size() + 1) + " bytes pass filter_bulletin_max in qsl.conf (" +
                           std::to_string(kRouteBody.size()) + ").\n");
  EXPECT_EQ(spooled(), std::vector<std::string>{});

  // A typo opens no cap: the default (1 MiB) holds.
  writeFile(store + "/qsl.conf", "filter_bulletin_max = 10 kB\n");
  // One byte more than 1 MiB, the smallest body that the default cap refuses.
  writeFile(body, std::string(1024 * 1024 + 1, 'x'));
  EXPECT_EQ(filter("B", "QQ5XY", "QSL").exitCode, 0);
  EXPECT_EQ(spooled(), std::vector<std::string>{});
}

// Three things are tried in turn: a spool folder that is a link, a sender with path bytes and line
// ends, and a body argument that is no regular file.
TEST_F(QslfilterTest, WhatAStrangerControlsNeverLeadsOutsideTheSpool) {
  // The spool folder a symlink to elsewhere: not followed.
  qsltest::makeDir(scratch.file("elsewhere"));
  fs::create_directory_symlink(scratch.file("elsewhere"), store + "/bulletins");
  RunResult linked = filter("B", "QQ5XY", "QSL");
  EXPECT_EQ(linked.exitCode, 0);
  // Only the start of the message is compared, and the rest of the line is left open.
  EXPECT_TRUE(linked.err.starts_with("qslfilter: bulletin from QQ5XY to QSL not spooled: Runtime error 3 at opening " +
                                     store + "/bulletins")) << linked.err;
  EXPECT_TRUE(fs::is_empty(scratch.file("elsewhere")));
  // fs::remove takes away the link itself and not the folder behind it, so the next run can create
  // a real spool folder.
  fs::remove(store + "/bulletins");

  // A sender and a recipient with path bytes and line ends name nothing.
  RunResult odd = filter("B", "../../x\r\nUPD/", "QSL");
  EXPECT_EQ(odd.exitCode, 0);
  ASSERT_EQ(spooled().size(), 1u);
  // The whole sender becomes a single "?". Had its line end been copied, the "UPD/" behind it
  // would have started a line of its own ahead of the body.
  EXPECT_TRUE(readFile(store + "/bulletins/" + spooled()[0]).starts_with("QSLFILTER FROM ? TO QSL\r\nUPD/QSL\r\n"));

  // A body that is no file of its own (a folder, a missing file) is left alone.
  for (std::string notABody : {scratch.path(), scratch.file("missing")}) {
    // runProgram is called directly because filter() always passes the fixture's own body file.
    RunResult result = qsltest::runProgram("qslfilter", {notABody, "B", "QQ5XY", "QSL", "0"}, options());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
  }
  // The one file left is that of the odd sender, so neither of these runs added any.
  EXPECT_EQ(spooled().size(), 1u);
}

// The exit code of the next filter reaches FBB only if it is 0 to 3. Any other ending is reported
// on standard error and turned into 0, so a broken filter cannot lose a message.
TEST_F(QslfilterTest, TheSysopsOwnFilterRunsBehindOursAndOnlyItsKillArchiveAndHoldPassOn) {
  struct Case {
    std::string script;  // the next filter's file; empty: none there
    int fbbGets;
    std::string said;  // qslfilter's line about it, after the store path
  };
  std::string next = scratch.file("filter/m_filter.own");
  // The last row has no script at all and ends with 127, just like the script that exits with 127
  // itself. The row with kill shows that death by a signal is reported in words of its own.
  const std::vector<Case> cases = {
      {"#!/bin/sh\nexit 0\n", 0, ""},
      {"#!/bin/sh\nexit 1\n", 1, ""},
      {"#!/bin/sh\nexit 2\n", 2, ""},
      {"#!/bin/sh\nexit 3\n", 3, ""},
      {"exit 3\n", 3, ""},  // a script without "#!", as sh would run it
      {"#!/bin/sh\nexit 4\n", 0, "qslfilter: the next filter ./m_filter.own ended with 4; the message is stored.\n"},
      {"#!/bin/sh\nexit 127\n", 0, "qslfilter: the next filter ./m_filter.own ended with 127; the message is stored.\n"},
      {"#!/bin/sh\nkill -9 $$\n", 0,
       "qslfilter: the next filter ./m_filter.own was ended by signal 9; the message is stored.\n"},
      {"", 0, "qslfilter: the next filter ./m_filter.own ended with 127; the message is stored.\n"},
  };
  // The # line is skipped. The command is relative to the filter folder, where options() starts
  // the run.
  writeFile(store + "/qslfilter.next", "# the filter this BBS had\n./m_filter.own\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Without this the last row, which writes no script, would run the one from the row before.
    fs::remove(next);
    if (!c.script.empty()) writeExecutable(next, c.script);
    // A private message is not spooled and draws no line from our part, so standard error holds
    // only what is said about the next filter.
    RunResult result = filter("P", "QQ5XY", "K1ABC");
    EXPECT_EQ(result.exitCode, c.fbbGets);
    EXPECT_EQ(result.err, c.said);
  }

  // It gets FBB's arguments as they came, after ours has spooled.
  writeExecutable(next, "#!/bin/sh\nprintf '%s|' \"$@\" > args\nls ../store/bulletins > seen\nexit 1\n");
  // The script leaves its evidence in the filter folder: args holds each argument followed by a
  // bar, and seen holds the spool as it stood when the script ran.
  RunResult killed = filter("B", "QQ5XY", "QSL");
  EXPECT_EQ(killed.exitCode, 1);
  EXPECT_EQ(readFile(scratch.file("filter/args")), body + "|B|QQ5XY|QSL|0|");
  // The name is already there while the script runs, and the script's code 1 does not take the
  // bulletin out of the spool again.
  EXPECT_EQ(readFile(scratch.file("filter/seen")), spooled()[0] + "\n");
}

// Two cases are tried, a folder that does not exist and a name of 300 characters that is too long
// to use. FBB gets 0 in both.
TEST_F(QslfilterTest, WithoutAStoreFolderTheMessageIsStoredAllTheSame) {
  qsltest::RunOptions o = options();
  o.environment["ORBELDX"] = scratch.file("no-such-store");
  RunResult result = filter("B", "QQ5XY", "QSL", o);
  EXPECT_EQ(result.exitCode, 0);
  // The filter must not create a missing store folder, as it does the bulletins folder inside an
  // existing one.
  EXPECT_FALSE(fs::exists(scratch.file("no-such-store")));
  o.environment["ORBELDX"] = std::string(300, 'x');
  result = filter("B", "QQ5XY", "QSL", o);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "qslfilter: no store folder: ORBELDX or /etc/default/qslroute names one too long\n");
}

// findInstalledDataDir runs inside the test process here, so the test changes its own environment
// and has to put it back at the end.
TEST(InstalledDataDir, FromTheEnvironmentElseThePackagesDefaultsElseVarLibQsl) {
  qsltest::ScratchDir scratch;
  std::string defaults = scratch.file("qslroute");
  const char* before = std::getenv("ORBELDX");
  // The text is copied because setenv and unsetenv may invalidate the pointer from getenv. Later,
  // before only tells whether the variable was set.
  std::string saved = before ? before : "";
  struct Case {
    std::string environment;  // "-": unset
    std::string defaultsFile;  // "-": none
    std::string dataDir;
  };
  // A value in the environment wins over the file, but an empty one counts as unset. The file may
  // use export and either kind of quotes. The result ends in exactly one slash: /srv/file gains
  // one, and /srv/quoted/ keeps its own.
  const std::vector<Case> cases = {
      {"/srv/env", "ORBELDX=/srv/file\n", "/srv/env/"},
      {"-", "# where the store is\nORBELDX=/srv/file\n", "/srv/file/"},
      {"", "export ORBELDX=\"/srv/quoted/\"\n", "/srv/quoted/"},
      {"-", "ORBELDX='/srv/single'\n", "/srv/single/"},
      {"-", "OTHER=/x\n", "/var/lib/qsl/"},
      {"-", "-", "/var/lib/qsl/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment + " / " + c.defaultsFile);
    if (c.environment == "-") ::unsetenv("ORBELDX");
    else ::setenv("ORBELDX", c.environment.c_str(), 1);
    // Removing the file first gives the last row its missing defaults file.
    fs::remove(defaults);
    if (c.defaultsFile != "-") writeFile(defaults, c.defaultsFile);
    qsl::InstalledDataDir found = qsl::findInstalledDataDir(defaults);
    EXPECT_TRUE(found.usable);
    EXPECT_EQ(found.dataDir.str(), c.dataDir);
  }
  // A variable that was unset before must be unset again, since an empty one is not the same to
  // other code.
  if (before) ::setenv("ORBELDX", saved.c_str(), 1);
  else ::unsetenv("ORBELDX");
}

TEST(Settings, KeyValueLinesWithCommentsDefaultsAndSaneNumbers) {
  // The sample mixes line ends, indents, a repeated key, a commented-out key, a line without an
  // equals sign and one without a key.
  qsl::Settings settings = qsl::parseSettings(
      "# qsl.conf\r\nlimit = 50\r\n  Spaced Key\t=  a value  \nlimit=60\n#limit = 70\nno equals here\n"
      "size = 2M\nbad = 12x\nhuge = 99999999999999999999\nflag = Yes\noff = 0\n=orphan\n");
  // Keys are found whatever their case. Spaces around the value are cut off, and those inside it
  // stay.
  EXPECT_EQ(qsl::settingText(settings, "spaced key", "-"), "a value");
  EXPECT_EQ(qsl::settingText(settings, "missing", "fallback"), "fallback");
  // Of the two limit lines the later one wins, so the result is 60 and not 50.
  EXPECT_EQ(qsl::settingNumber(settings, "LIMIT", 1, 0, 100), 60);
  // The 60 is above the maximum of 59. It is not cut down to 59; the default 1 is returned
  // instead.
  EXPECT_EQ(qsl::settingNumber(settings, "limit", 1, 0, 59), 1) << "out of range: the default";
  // The suffix M multiplies by 1024 twice, so 2M gives 2097152.
  EXPECT_EQ(qsl::settingNumber(settings, "size", 1, 0, 1 << 30), 2 * 1024 * 1024);
  // The value 12x is refused as a whole and not read as 12.
  EXPECT_EQ(qsl::settingNumber(settings, "bad", 7, 0, 100), 7);
  // Twenty nines do not fit in 64 bits, and the overflow gives the default instead of a wrapped
  // number.
  EXPECT_EQ(qsl::settingNumber(settings, "huge", 7, 0, 100), 7);
  EXPECT_TRUE(qsl::settingFlag(settings, "flag", false));
  EXPECT_FALSE(qsl::settingFlag(settings, "off", true));
  EXPECT_TRUE(qsl::settingFlag(settings, "limit", true)) << "not a flag: the default";
  // The eight are limit twice, spaced key, size, bad, huge, flag and off. A repeated key therefore
  // keeps both entries, and the choice between them is made at lookup.
  EXPECT_EQ(settings.entries.size(), 8u);  // "=orphan" names no key
}

// ---- qslfeed --spool ----

TEST_F(QslfeedSpoolTest, EveryBulletinIsFedOnceInArrivalOrderAndOneThatGivesNothingIsKept) {
  // Written out of order: the names give the order of arrival.
  spool("20270102-080000.000000002-77.bul",
        "QSLFILTER FROM QQ6BBS TO QSL\r\n" +
            crlf({"UPD/QSL", "QQ1AB", "DE DQ1XY 5-JAN-1997", "QSL VIA QQ8M", "**/EXIT"}));
  // This one is written second but its name sorts first, so its update must come first in data.in.
  spool("20270102-080000.000000001-76.bul", "QSLFILTER FROM QQ5XY TO QSL\r\n" + kRouteBody);
  // It has an origin line but no route, so it is to be moved to the kept folder instead of being
  // deleted.
  spool("20270102-080000.000000003-78.bul", "QSLFILTER FROM K1USR TO QSL\r\n" + crlf({"73 de K1USR, no routes"}));
  spool(".20270102-080000.000000004-79.bul", "QSLFILTER FROM K9BAD TO QSL\r\n" + kRouteBody);  // being written
  spool("notes.txt", kRouteBody);
  writeFile(scratch.file("outside.bul"), kRouteBody);
  // The link has a proper bulletin name and leads to a valid body, so it can only be passed over
  // for being a link.
  fs::create_symlink(scratch.file("outside.bul"), store + "/bulletins/20270102-080000.000000005-80.bul");

  RunResult fed = feedSpool();
  ASSERT_EQ(fed.exitCode, 0) << fed.err;
  // Just two lines: the body is also in the dot file, in notes.txt and behind the link, and none
  // of these was fed.
  EXPECT_EQ(readFile(store + "/data.in"), crlf({"QQ1AB,95062,QQ9X,qvQQ3M|", "QQ1AB,97015,DQ1XY,qvQQ8M|"}));
  EXPECT_EQ(fed.out,
            qsltest::writerScreen(
                "QSLFEED 2.3 the QSL route suite, by its authors",
                {"QQ1AB", "Bulletin 20270102-080000.000000001-76.bul from QQ5XY to QSL: 1 update taken.", "QQ1AB",
                 "Bulletin 20270102-080000.000000002-77.bul from QQ6BBS to QSL: 1 update taken.",
                 "Bulletin 20270102-080000.000000003-78.bul from K1USR to QSL: no update in it, kept as " + store +
                     "/bulletins/kept/20270102-080000.000000003-78.bul."}));
  // The two fed bulletins are gone and the three passed-over entries remain. The kept folder is
  // missing from this list because spooled() leaves folders out.
  EXPECT_EQ(spooled(), (std::vector<std::string>{".20270102-080000.000000004-79.bul", "20270102-080000.000000005-80.bul",
                                                 "notes.txt"}));
  EXPECT_EQ(spooled("bulletins/kept"), std::vector<std::string>{"20270102-080000.000000003-78.bul"});
  EXPECT_EQ(readFile(scratch.file("outside.bul")), kRouteBody);

  // A second run finds nothing more to feed.
  RunResult again = feedSpool();
  // The first run left a bulletin in kept, and this run must neither feed it nor stumble over it.
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(readFile(store + "/data.in"), crlf({"QQ1AB,95062,QQ9X,qvQQ3M|", "QQ1AB,97015,DQ1XY,qvQQ8M|"}));
}

// The two programs are joined here without a spool file written by hand, so a change of the origin
// line in only one of them would show up.
TEST_F(QslfeedSpoolTest, WhatTheFilterSpoolsTheFeedTakesAndAnEmptySpoolIsNoError) {
  // At this point the store has no bulletins folder at all, and the feed must still end with 0.
  RunResult nothing = feedSpool();
  EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
  EXPECT_EQ(readFile(store + "/data.in"), "");
  ASSERT_EQ(filter("B", "QQ5XY", "QSL").exitCode, 0);
  RunResult fed = feedSpool();
  EXPECT_EQ(fed.exitCode, 0) << fed.err;
  EXPECT_EQ(readFile(store + "/data.in"), crlf({"QQ1AB,95062,QQ9X,qvQQ3M|"}));
  // Once its line is in data.in, the bulletin is removed from the spool.
  EXPECT_EQ(spooled(), std::vector<std::string>{});
}

}  // namespace
