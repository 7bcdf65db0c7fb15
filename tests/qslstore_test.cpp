// qslstore as a sysop runs it: stores written byte by byte or built by the real
// qslload from generated data, the program started on them in a fresh folder,
// its standard output, standard error and exit code checked exactly, and the
// store queried with the built orbeldx before and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/layout.h"
#include "tests/qslstore_fixture.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"
#include "tests/support/waits.h"

namespace {

using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::slotRecordBytes;
using qsltest::dosStore;
using qsltest::Files;
using qsltest::kEmptyMark;
using qsltest::QslstoreTest;
using qsltest::soundStore;


// ---- check ----

TEST_F(QslstoreTest, CheckOfASoundStoreSaysSoAndSumsItUp) {
  writeStore(soundStore());
  // Without the lock file check would say on standard error that it reads without the writers'
  // lock, and the empty standard error expected below would not come.
  qsltest::writeFile(store + "/qsl.lock", "");  // as every writer's run leaves it
  RunResult run = qslstore({"check"});
  EXPECT_EQ(run.exitCode, 0);
  // An index record is 31 bytes, so two make 62; the class A slot adds 11 and the class B slot 21,
  // 94 in all. The lock file is empty and appears nowhere in the sum.
  EXPECT_EQ(run.out,
            "2 stations in 1 index file, 62 bytes\n"
            "class A data10.dat: 1 slot used, 0 free, 11 bytes\n"
            "class B data20.dat: 1 slot used, 0 free, 21 bytes\n"
            "2 slots used, 0 free, 94 bytes in all\n");
  EXPECT_EQ(run.err, "");
  // With nothing to report, check prints its summary alone, so stats must give the same bytes.
  RunResult stats = qslstore({"stats"});
  EXPECT_EQ(stats.exitCode, 0);
  EXPECT_EQ(stats.out, run.out);
}

// One way to spoil the sound store, with the finding lines check must print for it, in order. A
// case with at least one damage line ends with 1; a case of notes alone, or of no finding, ends
// with 0.
struct DamageCase {
  const char* what;
  Files changed;  // over the sound store
  std::vector<std::string> findings;
  int exitCode;
};

TEST_F(QslstoreTest, CheckFindsAndNamesEachKindOfDamage) {
  std::string k1a = indexRecordBytes("K1A", "950601", "K2X", 'A', 0);
  std::string k1b = indexRecordBytes("K1B", "950602", "K2Y", 'B', 0);
  // The first byte of a record is the length of its callsign, and that field holds 10 characters.
  // A length of 12 cannot be true, so check shows the whole field instead: K1A and the seven zero
  // bytes behind it.
  std::string longCallsign = k1a;
  longCallsign[0] = 12;
  // Records and slots are numbered from 0. Where K1B's record is made to point away from slot B 0,
  // that slot still holds its text, so a note about a slot without a record follows the damage
  // line. The length byte case writes 11 into a class A slot, whose 11 bytes are one length byte
  // and room for 10 characters.
  const DamageCase cases[] = {
      {"records out of order", {{"data.K", k1b + k1a}},
       {"damage: data.K record 1 (K1A): out of order after K1B"}, 1},
      {"a callsign twice",
       {{"data.K", k1a + indexRecordBytes("K1A", "950602", "K2Y", 'B', 0)}},
       {"damage: data.K record 1 (K1A): the callsign of the record before it"}, 1},
      {"a record in the wrong index file",
       {{"data.K", k1a + indexRecordBytes("W1B", "950602", "K2Y", 'B', 0)}},
       {"damage: data.K record 1 (W1B): belongs in data.W"}, 1},
      {"a class letter outside A..Z", {{"data.K", k1a + indexRecordBytes("K1B", "950602", "K2Y", 'b', 0)}},
       {"damage: data.K record 1 (K1B): class letter b is not one of A to Z",
        "note: data20.dat slot 0: in use, but no record names it"}, 1},
      {"a slot past the end of its class file", {{"data.K", k1a + indexRecordBytes("K1B", "950602", "K2Y", 'B', 1)}},
       {"damage: data.K record 1 (K1B): slot B 1 is outside data20.dat",
        "note: data20.dat slot 0: in use, but no record names it"}, 1},
      {"a negative slot", {{"data.K", k1a + indexRecordBytes("K1B", "950602", "K2Y", 'B', -1)}},
       {"damage: data.K record 1 (K1B): slot B -1 is outside data20.dat",
        "note: data20.dat slot 0: in use, but no record names it"}, 1},
      {"a slot of a class without a file", {{"data.K", k1a + indexRecordBytes("K1B", "950602", "K2Y", 'C', 0)}},
       {"damage: data.K record 1 (K1B): slot C 0 is outside data30.dat",
        "note: data20.dat slot 0: in use, but no record names it"}, 1},
      {"two records naming one slot", {{"data.K", k1a + indexRecordBytes("K1B", "950602", "K2Y", 'A', 0)}},
       {"damage: data.K record 1 (K1B): slot A 0 is named by another record too",
        "note: data20.dat slot 0: in use, but no record names it"}, 1},
      {"a record naming a free slot", {{"data20.dat", slotRecordBytes("", 21)}},
       {"damage: data.K record 1 (K1B): slot B 0 is free"}, 1},
      {"a length byte over its class", {{"data10.dat", std::string(1, '\x0B') + std::string(10, 'X')}},
       {"damage: data.K record 0 (K1A): slot A 0 has the length 11, more than its class holds"}, 1},
      {"a partial record at an index file's end", {{"data.K", k1a + k1b + "K1C"}},
       {"damage: data.K: 3 bytes of a partial record at its end"}, 1},
      {"a partial record at a class file's end", {{"data20.dat", slotRecordBytes("qva12|BUREAU OK", 21) + "\x05" "AB"}},
       {"note: data20.dat: 3 bytes of a partial record at its end"}, 0},
      {"a text field's length byte over its width", {{"data.K", longCallsign + k1b}},
       {"damage: data.K record 0 (K1A\\x00\\x00\\x00\\x00\\x00\\x00\\x00): a length byte over its field's width"}, 1},
      {"a left-over temp.out, temp2.out, data.wrk and qslmerge.run",
       {{"temp.out", k1a}, {"temp2.out", k1b}, {"data.wrk", "K1A,950601,K2X,X\r\n"}, {"qslmerge.run", "x\n"}},
       {"note: temp.out: left by a writer that stopped before its commit",
        "note: temp2.out: left by a writer that stopped before its commit",
        "note: data.wrk: left by a writer that stopped while cleaning data.in",
        "note: qslmerge.run: left by a merge that stopped; the next qslmerge settles data.new with it"}, 0},
      {"a slot in use that no record names", {{"data10.dat", slotRecordBytes("vK2Z", 11) + slotRecordBytes("LEAKED", 11)}},
       {"note: data10.dat slot 1: in use, but no record names it"}, 0},
      {"a free slot no record names", {{"data10.dat", slotRecordBytes("vK2Z", 11) + slotRecordBytes("", 11)}}, {}, 0},
      {"an empty text kept the old way", {{"data10.dat", slotRecordBytes("", 11)}},
       {"note: data.K record 0 (K1A): slot A 0 holds an empty text without the empty-text mark"}, 0},
      {"an empty text with its mark", {{"data10.dat", kEmptyMark}}, {}, 0},
      {"a 0-byte index file", {{"data.W", ""}},
       {"note: data.W: holds no whole record, an empty index (compact removes it)"}, 0},
      {"an index file shorter than one record", {{"data.W", "W1A"}},
       {"note: data.W: holds no whole record, an empty index (compact removes it)"}, 0},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that a file one case adds, such as data.W or temp.out,
    // cannot cause a finding in the next.
    qsltest::ScratchDir dir;
    Files files = soundStore();
    // A changed file replaces the sound one of the same name as a whole, or is added if the sound
    // store has none; files not named stay sound.
    for (const auto& [name, bytes] : c.changed) files[name] = bytes;
    for (const auto& [name, bytes] : files) qsltest::writeFile(dir.file(name), bytes);
    auto before = qsltest::folderFiles(dir.path());
    RunResult run = qslstoreIn(dir.path(), {"check"});
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Only the damage and note lines are compared, so a case need not spell out the summary, which
    // differs from case to case. Comparing the whole list also catches an extra finding or a
    // changed order.
    EXPECT_EQ(findings(run.out), c.findings);
    // No writer has run here: check reads without the lock and creates nothing.
    EXPECT_EQ(run.err, "Reading without the writers' lock: " + dir.path() +
                           "/qsl.lock does not exist (a writer may change the store meanwhile).\n");
    // The file names are compared along with the bytes, so a lock file created by check would fail
    // here too.
    EXPECT_EQ(qsltest::folderFiles(dir.path()), before) << "check changed the store";
  }
}

// The folder is missing, not merely empty: a mistyped ORBELDX must end in an error and not in a
// new, empty store. The last expectation makes sure that the run did not create the folder.
TEST_F(QslstoreTest, CheckOfAStoreFolderThatIsMissingSaysSoAndEndsWith3) {
  RunResult run = qslstoreIn(store + "/missing", {"check"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ORBELDX names " + store + "/missing, which does not exist: no program creates the data directory.\n");
  EXPECT_FALSE(qsltest::fileExists(store + "/missing"));
}

// ---- dump ----

TEST_F(QslstoreTest, DumpWritesEveryStationInCallsignOrderAcrossIndexFiles) {
  qsltest::writeFile(store + "/qsl.lock", "");  // as every writer's run leaves it
  // data.V holds V5.. and VK.., which sort around data.VE3's VE3A.
  writeStore({{"data.V", indexRecordBytes("V51A", "950601", "K2X", 'A', 0) + indexRecordBytes("VK2B", "950602", "UNKNOWN", 'A', 1)},
              {"data.VE3", indexRecordBytes("VE3A", "960101", "VE3Z", 'B', 0)},
              {"data.K", indexRecordBytes("K1A", "950601", "K2X", 'A', 2)},
              {"data10.dat", slotRecordBytes("vK2Z", 11) + slotRecordBytes("b", 11) + kEmptyMark},
              {"data20.dat", slotRecordBytes("qvc|QC", 21)}});
  RunResult run = qslstore({"dump"});
  EXPECT_EQ(run.exitCode, 0);
  // The order is by byte: 5 comes before E and E before K, so V51A, VE3A, VK2B. The dump has to go
  // from data.V to data.VE3 and back; writing one index file after the other would put VK2B before
  // VE3A. K1A's slot holds the empty-text mark, which comes out as an empty last field.
  EXPECT_EQ(run.out, qsltest::crlf({"K1A,950601,K2X,", "V51A,950601,K2X,vK2Z", "VE3A,960101,VE3Z,qvc|QC",
                                    "VK2B,950602,UNKNOWN,b"}));
  EXPECT_EQ(run.err, "");
}

// Four stations, each with a different obstacle: K1A has a date of four characters, K1B a text too
// long for a line, K1C a carriage return inside its text, and K1D names slot 7 of a file with two
// slots.
TEST_F(QslstoreTest, DumpSaysWhichStationsItCannotBringOutExactly) {
  qsltest::writeFile(store + "/qsl.lock", "");  // as every writer's run leaves it
  // 250 characters fill a slot of class Y, which is 251 bytes with its length byte. With the 15
  // characters of "K1B,950601,K2X," in front, the line is 265 characters long, over the limit of
  // 255.
  std::string longText(250, 'X');
  writeStore({{"data.K", indexRecordBytes("K1A", "9506", "K2X", 'A', 0) + indexRecordBytes("K1B", "950601", "K2X", 'Y', 0) +
                             indexRecordBytes("K1C", "950601", "K2X", 'A', 1) + indexRecordBytes("K1D", "950601", "K2X", 'A', 7)},
              {"data10.dat", slotRecordBytes("DIRECT", 11) + slotRecordBytes("A\rB", 11)},
              {"data250.dat", slotRecordBytes(longText, 251)}});
  RunResult run = qslstore({"dump"});
  EXPECT_EQ(run.exitCode, 1);
  // K1A and K1B are written although they are reported, since their lines can still be formed. K1C
  // is left out because its carriage return would break the line format, K1D because there is no
  // text to write. Either kind of report makes the exit code 1.
  EXPECT_EQ(run.out, qsltest::crlf({"K1A,9506,K2X,DIRECT", "K1B,950601,K2X," + longText}));
  EXPECT_EQ(run.err,
            "K1A: its fields do not come back the same from an update line\n"
            "K1B: its line is longer than 255 characters; a reader cuts it\n"
            "K1C: its record holds a line end byte; left out\n"
            "K1D: its text cannot be read; left out\n");
}

// The dump serves as a backup here: loaded into an empty folder, it must give a store that answers
// alike and dumps to the same bytes again. The slots may lie differently in the copy, so the files
// themselves are not compared.
TEST_F(QslstoreTest, DumpThenQslloadIntoAnEmptyFolderAnswersEveryCallsignTheSame) {
  std::vector<std::string> callsigns = loadGenerated(store, 3000);
  RunResult dump = qslstore({"dump"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_EQ(dump.err, "");
  // It goes into the scratch folder, which is the working directory of the programs run here, so
  // qslload finds it below by its bare name.
  qsltest::writeFile(scratch.file("backup.txt"), dump.out);
  std::string copy = scratch.file("copy");
  qsltest::makeDir(copy);
  RunResult load = qsltest::runProgram("qslload", {"backup.txt"}, options(copy));
  ASSERT_EQ(load.exitCode, 0);
  // A callsign in neither store, so that the answer for a station not found is compared as well.
  callsigns.push_back("NOSUCH1");
  std::string expected = answers(store, callsigns);
  EXPECT_EQ(answers(copy, callsigns), expected);
  EXPECT_EQ(qslstoreIn(copy, {"dump"}).out, dump.out);
  EXPECT_EQ(qsltest::storeFaults(copy), std::vector<std::string>{});
}

// ---- delete ----

TEST_F(QslstoreTest, DeleteRemovesStationsAndFreesTheirSlots) {
  std::vector<std::string> callsigns = loadGenerated(store, 1000);
  // The store as it was before the delete. The stations that stay are compared with this copy
  // further down, so it must be made before qslstore runs.
  std::string copy = scratch.file("before");
  qsltest::makeDir(copy);
  for (const auto& [name, bytes] : qsltest::folderFiles(store)) qsltest::writeFile(copy + "/" + name, bytes);
  // The same callsign in lower case: delete must find the station all the same and report it as
  // the store spells it.
  std::string lowered = callsigns[10];
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Six words, but four stations: NOSUCH1 is not in the store and the first callsign is given
  // twice. The missing one makes the exit code 1 without keeping the words after it from being
  // handled. Both mentions of the repeated callsign are answered with "removed".
  RunResult run = qslstore({"delete", callsigns[0], callsigns[500], "NOSUCH1", lowered, callsigns[999], callsigns[0]});
  EXPECT_EQ(run.exitCode, 1);  // one not found
  EXPECT_EQ(run.out, callsigns[0] + " removed\n" + callsigns[500] + " removed\nNOSUCH1 not found\n" + callsigns[10] +
                         " removed\n" + callsigns[999] + " removed\n" + callsigns[0] + " removed\n");
  EXPECT_EQ(run.err, "");

  RunResult check = qslstore({"check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(findings(check.out), std::vector<std::string>{});
  // 1000 stations less the four removed leave 996 slots in use. The line break in front ties the
  // number to the start of its line, so that 1996 would not match.
  EXPECT_NE(check.out.find("\n996 slots used, 4 free, "), std::string::npos) << check.out;
  EXPECT_EQ(qslstore({"stats"}).out, check.out);  // no finding: the summary alone
  EXPECT_EQ(qsltest::storeFaults(store), std::vector<std::string>{});

  std::vector<std::string> gone = {callsigns[0], callsigns[10], callsigns[500], callsigns[999]};
  std::vector<std::string> kept;
  for (const std::string& callsign : callsigns)
    if (std::find(gone.begin(), gone.end(), callsign) == gone.end()) kept.push_back(callsign);
  // A folder without a store makes orbeldx give its not-found answer for each callsign, which
  // spares the test from spelling that text out.
  std::string empty = scratch.file("empty");
  qsltest::makeDir(empty);
  EXPECT_EQ(answers(store, gone), answers(empty, gone));  // not found, each
  EXPECT_EQ(answers(store, kept), answers(copy, kept));

  // A second delete of the same stations finds none of them.
  RunResult again = qslstore({"delete", callsigns[0]});
  // Within one run a repeated callsign counts as removed, as seen above; a new run looks at the
  // store as it now is and finds nothing.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, callsigns[0] + " not found\n");
}

// An index file emptied by a delete goes, as does one that compact finds
// empty: no 0-byte index stays for every later writer to trip over.
TEST_F(QslstoreTest, DeleteOfAnIndexFilesLastStationAndCompactLeaveNoEmptyIndex) {
  // W1A is the one station of data.W, so deleting it empties that file. data.G has no bytes at all
  // and data.F only two, less than one record of 31; both count as empty indexes for compact.
  Files files = soundStore();
  files["data.W"] = indexRecordBytes("W1A", "950603", "K2Z", 'A', 1);
  // Appended behind K1A's text, this becomes slot 1 of class A, the one W1A's record names.
  files["data10.dat"] += slotRecordBytes("vW1A", 11);
  files["data.G"] = "";
  files["data.F"] = "F1";
  writeStore(files);
  RunResult run = qslstore({"delete", "W1A"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "W1A removed\n");
  EXPECT_FALSE(qsltest::fileExists(store + "/data.W"));
  // Check takes a temp.out for the trace of a writer that stopped before its commit, so a finished
  // delete must not leave one.
  EXPECT_FALSE(qsltest::fileExists(store + "/temp.out"));

  RunResult compact = qslstore({"compact"});
  EXPECT_EQ(compact.exitCode, 0) << compact.err;
  EXPECT_EQ(compact.err, "");
  EXPECT_FALSE(qsltest::fileExists(store + "/data.G"));
  EXPECT_FALSE(qsltest::fileExists(store + "/data.F"));
  // The slot freed by W1A lay behind K1A's slot 0, so compact can cut it off without moving a
  // text, and K1A's and K1B's records keep their bytes.
  EXPECT_EQ(readFile(store + "/data.K"), files["data.K"]);
  RunResult check = qslstore({"check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(findings(check.out), std::vector<std::string>{});
  EXPECT_NE(check.out.find("2 stations in 1 index file, 62 bytes\n"), std::string::npos) << check.out;
  // The answers of one run are those of separate runs joined together. The scratch folder itself
  // holds no store, only the folder of one, so it supplies the not-found answer for W1A.
  EXPECT_EQ(answers(store, {"K1A", "K1B", "W1A"}), answers(store, {"K1A", "K1B"}) + answers(scratch.path(), {"W1A"}));
}

// K1ABCDEFGH fills the callsign field's 10 characters, and the words given are 12 long and begin
// with it. Were a word cut to the field's width before the search, this station would be removed
// by mistake.
TEST_F(QslstoreTest, DeleteOfAWordLongerThanACallsignRemovesNothing) {
  Files files = soundStore();
  files["data.K"] = indexRecordBytes("K1ABCDEFGH", "950601", "K2X", 'A', 0) + indexRecordBytes("K1B", "950602", "K2Y", 'B', 0);
  writeStore(files);
  auto before = qsltest::folderFiles(store);
  RunResult run = qslstore({"delete", "K1ABCDEFGHIJ", "k1abcdefghij"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "K1ABCDEFGHIJ not found\nk1abcdefghij not found\n");
  auto after = qsltest::folderFiles(store);
  // Delete is a writing command and leaves its lock file even if it removes nothing. The snapshot
  // was taken before the first writer ran, so that file is taken out before the two are compared.
  std::erase_if(after, [](const auto& file) { return file.first == "qsl.lock"; });
  EXPECT_EQ(after, before);
}

// ---- compact ----

TEST_F(QslstoreTest, CompactDropsFreeSlotsAndKeepsEveryAnswer) {
  std::vector<std::string> callsigns = loadGenerated(store, 2000);
  std::vector<std::string> gone;
  // Every third station, 667 of 2000, so that the free slots lie scattered among those in use and
  // compact has texts to move, not just an end to cut.
  for (std::size_t i = 0; i < callsigns.size(); i += 3) gone.push_back(callsigns[i]);
  std::vector<std::string> args = {"delete"};
  args.insert(args.end(), gone.begin(), gone.end());
  ASSERT_EQ(qslstore(args).exitCode, 0);
  // Taken after the delete and before compact, for all the callsigns: compact must neither lose a
  // kept station nor bring back a removed one.
  std::string before = answers(store, callsigns);

  RunResult run = qslstore({"compact"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(answers(store, callsigns), before);
  RunResult check = qslstore({"check"});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(findings(check.out), std::vector<std::string>{});
  EXPECT_NE(check.out.find(" slots used, 0 free, "), std::string::npos);
  for (const auto& [name, bytes] : qsltest::folderFiles(store)) {
    std::optional<qsl::SizeClass> sizeClass;
    // The class of a file is found by comparing its name with the one each letter gives; index
    // files and the lock file match none and are skipped.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      if (qsl::classFileName(*qsl::sizeClassOfLetter(letter)) == name) sizeClass = qsl::sizeClassOfLetter(letter);
    if (!sizeClass) continue;
    // One step per slot, looking at its length byte. An empty text with its mark begins with 0 as
    // well, so this test relies on generated stations whose texts are not empty.
    for (std::size_t at = 0; at < bytes.size(); at += sizeClass->recordSize)
      EXPECT_NE(bytes[at], '\0') << name << " keeps a free slot at " << at / sizeClass->recordSize;
  }
  RunResult again = qslstore({"compact"});
  EXPECT_EQ(again.exitCode, 0);
  // The first run left no free slot, so no text moves and no record needs a new slot number. The
  // line break in front keeps a count such as 10 from matching.
  EXPECT_NE(again.out.find("\n0 index files rewritten\n"), std::string::npos) << again.out;
}

TEST_F(QslstoreTest, CompactRefusesADamagedStoreAndChangesNothing) {
  Files files = soundStore();
  // The two records of the sound store swapped, which breaks the callsign order; the slots they
  // name are still right.
  files["data.K"] = indexRecordBytes("K1B", "950602", "K2Y", 'B', 0) + indexRecordBytes("K1A", "950601", "K2X", 'A', 0);
  // A free slot gives compact something to drop. Without it an unchanged store would not show that
  // compact held back.
  files["data10.dat"] += slotRecordBytes("", 11);
  writeStore(files);
  auto before = qsltest::folderFiles(store);
  RunResult run = qslstore({"compact"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "damage: data.K record 1 (K1A): out of order after K1B\n"
            "qslstore: the store is damaged; nothing compacted (qslstore check names every fault)\n");
  auto after = qsltest::folderFiles(store);
  std::erase_if(after, [](const auto& file) { return file.first == "qsl.lock"; });
  EXPECT_EQ(after, before);
}

// ---- import-dos ----

TEST_F(QslstoreTest, ImportDosBringsInAStoreOfUpperCaseNamesThatThenAnswers) {
  std::string dos = scratch.file("dos");
  qsltest::makeDir(dos);
  for (const auto& [name, bytes] : dosStore()) qsltest::writeFile(dos + "/" + name, bytes);
  // Import only reads the DOS folder; this snapshot is compared with it after the run.
  auto dosBefore = qsltest::folderFiles(dos);

  RunResult run = qslstore({"import-dos", dos});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The K and k callsigns that share DATA.K go to two files, since index names here keep the case
  // of the letter. TEMP.OUT and README.TXT are not brought in and get no line. The total counts
  // four records of 31 bytes, 124, and the class files' 33 and 21: 178. data.in and dxserver.lst
  // are not part of it.
  EXPECT_EQ(run.out,
            "DATA.IN -> data.in: 24 bytes\n"
            "DATA.K -> data.K: 2 records\n"
            "DATA.K -> data.k: 1 record\n"
            "DATA.VE3 -> data.VE3: 1 record\n"
            "DATA10.DAT -> data10.dat: 33 bytes\n"
            "DATA20.DAT -> data20.dat: 21 bytes\n"
            "DxServer.Lst -> dxserver.lst: 7 bytes\n"
            "1 empty text of class A marked as such\n"
            "4 stations in 3 index files, 124 bytes\n"
            "class A data10.dat: 3 slots used, 0 free, 33 bytes\n"
            "class B data20.dat: 1 slot used, 0 free, 21 bytes\n"
            "4 slots used, 0 free, 178 bytes in all\n");
  Files dosFiles = dosStore();
  // The records keep their slot numbers, as the class files are taken over slot by slot. The one
  // slot that changes is A 2: its bare length 0 would pass for a free slot, so the empty-text mark
  // is written there, which fills its 11 bytes exactly.
  Files expected = {
      {"data.K", indexRecordBytes("K1A", "950601", "K2X", 'A', 0) + indexRecordBytes("K1C", "950603", "UNKNOWN", 'A', 2)},
      {"data.k", indexRecordBytes("k1b", "950602", "K2X", 'A', 1)},
      {"data.VE3", dosFiles["DATA.VE3"]},
      {"data10.dat", slotRecordBytes("vK2Z", 11) + slotRecordBytes("d", 11) + kEmptyMark},
      {"data20.dat", dosFiles["DATA20.DAT"]},
      {"data.in", dosFiles["DATA.IN"]},
      {"dxserver.lst", dosFiles["DxServer.Lst"]},
      {"qsl.lock", ""}};
  // The whole folder is compared, so a temporary file left behind or a DOS file that should have
  // been passed over would show up here.
  auto imported = qsltest::folderFiles(store);
  EXPECT_EQ(Files(imported.begin(), imported.end()), expected);
  EXPECT_EQ(qsltest::folderFiles(dos), dosBefore) << "the DOS files changed";

  std::string banner = "ORBELDX 2.3 (c) the QSL route suite's authors";
  const qsltest::AnswerEnds lf = qsltest::AnswerEnds::lf;
  // K1C's answer has no route text: the mark in its slot must not be printed. VE3A's stored
  // "qvc|ON" shows the short forms at work: "qv" becomes "QSL VIA ", "c" the station's own
  // callsign, and the bar a new line.
  EXPECT_EQ(answers(store, {"K1A", "K1C", "VE3A"}),
            qsltest::foundAnswer(banner, "K1A", "950601", "K2X", "VIA K2Z", lf) +
                qsltest::foundAnswer(banner, "K1C", "950603", "UNKNOWN", "", lf) +
                qsltest::foundAnswer(banner, "VE3A", "960101", "VE3Z", "QSL VIA VE3A\nON", lf));
}

TEST_F(QslstoreTest, ImportDosRefusesADataDirectoryThatHoldsAStoreAndChangesNothing) {
  std::string dos = scratch.file("dos");
  qsltest::makeDir(dos);
  for (const auto& [name, bytes] : dosStore()) qsltest::writeFile(dos + "/" + name, bytes);
  struct Refusal {
    Files present;
    std::string err;
  };
  // One file of each kind is enough for a refusal: an index file, a class file even with no bytes
  // in it, or a data.in with updates still waiting.
  const Refusal refusals[] = {
      {{{"data.W", indexRecordBytes("W1A", "950601", "K2X", 'A', 0)}},
       "qslstore: not imported: the data directory already holds data.W; nothing changed\n"},
      {{{"data255.dat", ""}}, "qslstore: not imported: the data directory already holds data255.dat; nothing changed\n"},
      {{{"data.in", "W1AW,950601,K2X,BUREAU\r\n"}},
       "qslstore: not imported: the data directory already holds data.in; nothing changed\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.present.begin()->first);
    qsltest::ScratchDir dir;
    for (const auto& [name, bytes] : refusal.present) qsltest::writeFile(dir.file(name), bytes);
    // Put there beforehand, so that the folder can be compared as a whole after the run, without
    // taking out a lock file the run created.
    qsltest::writeFile(dir.file("qsl.lock"), "");
    auto before = qsltest::folderFiles(dir.path());
    RunResult run = qslstoreIn(dir.path(), {"import-dos", dos});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, refusal.err);
    EXPECT_EQ(qsltest::folderFiles(dir.path()), before);
    EXPECT_FALSE(qsltest::fileExists(dir.file("qslimport.tmp")));
  }
  // The DOS folder as the data directory: on a disk that ignores case, data.K
  // would overwrite DATA.K.
  RunResult itself = qslstoreIn(dos, {"import-dos", dos});
  EXPECT_EQ(itself.exitCode, 1);
  EXPECT_EQ(itself.err, "qslstore: not imported: " + dos + " is the data directory itself; nothing changed\n");
  // No lock file from the run above may stay in the DOS folder when it is used as the source
  // again.
  std::filesystem::remove(dos + "/qsl.lock");
  // Two DOS names for one file of ours.
  qsltest::writeFile(dos + "/data.k", "");
  // The store holds no data yet, so the refusal can come only from the two names that differ in
  // nothing but case.
  RunResult twice = qslstore({"import-dos", dos});
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_EQ(twice.err, "qslstore: not imported: " + dos + " holds both DATA.K and data.k; nothing changed\n");
}

// ---- the command line and the lock ----

TEST_F(QslstoreTest, UsageErrorsExitTwoWithoutTouchingTheStore) {
  // In turn: no command, an unknown one, an argument too many, delete and import-dos without what
  // they need, import-dos with two folders, and an unknown option.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"repair"}, {"check", "extra"}, {"delete"}, {"import-dos"}, {"import-dos", "a", "b"}, {"-x", "check"}};
  for (const auto& args : wrong) {
    // The first case has no words at all, so its first element must not be touched.
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    RunResult run = qslstore(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Usage:  qslstore [OPTION]... COMMAND [ARGUMENT]...\n"), std::string::npos) << run.err;
  }
  // Not even a lock file: the command line is judged before anything in the store is opened for
  // writing.
  EXPECT_EQ(qsltest::folderFiles(store).size(), 0u);
  // Help that was asked for goes to standard output with exit code 0, unlike the usage text after
  // an error, which goes to standard error with 2.
  RunResult help = qslstore({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage:  qslstore [OPTION]... COMMAND [ARGUMENT]...\n")) << help.out;
  EXPECT_NE(help.out.find("  import-dos DIR  "), std::string::npos);
  RunResult version = qslstore({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.starts_with("qslstore ")) << version.out;
}

TEST_F(QslstoreTest, WaitsForAWriterThatHoldsTheLock) {
  writeStore(soundStore());
  // The lock has to be held before stats starts, or stats could finish without ever waiting.
  qsltest::HeldFlock writer(store + "/qsl.lock");
  qsltest::StartedProgram stats("qslstore", {"stats"}, options(store));
  std::string waiting = "Another writer holds " + store + "/qsl.lock: waiting.\n";
  // Once this line has come, stats is known to have reached the lock; looking at its output
  // earlier would prove nothing.
  ASSERT_TRUE(stats.waitForErrorOutput(waiting)) << stats.errorOutputSoFar();
  EXPECT_EQ(stats.outputSoFar(), "") << "nothing read while the lock is held";
  // This must come before finish, which waits for a program that is itself waiting for the lock.
  writer.release();
  RunResult held = stats.finish();
  // The notice appears once, however long the wait, and nothing else follows it on standard error.
  EXPECT_EQ(held.err, waiting);
  EXPECT_NE(held.out.find("2 stations in 1 index file"), std::string::npos) << held.out;
  EXPECT_EQ(held.exitCode, 0);
}

}  // namespace
