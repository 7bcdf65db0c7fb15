// The index merge against stores written byte by byte: inserts, replacements and
// kept records, runs of one PrefixKey that come back, updates in any order, the
// log of applied lines, the reuse mode, and the console line per record written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/merge_screen.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"
#include "store/index_merge.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::indexRecordBytes;
using qsltest::readFile;
using qsltest::slotRecordBytes;

// Ends each line with LF, the last one too, so an empty list gives an empty string.
std::string consoleLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

// GoogleTest builds a new fixture object for each TEST_F, so every test starts with its own
// scratch folder. Merges inside one test share that folder, and a later merge works on the store
// the earlier one left.
class MergeTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  // Holds the output of the latest merge() only; each call overwrites it.
  std::string console;

  std::string file(const std::string& name) const { return readFile(scratch.file(name)); }
  void put(const std::string& name, const std::string& bytes) { qsltest::writeFile(scratch.file(name), bytes); }

  // Merges the lines, held in memory in this order, and keeps the console.
  qsl::MergeState merge(const std::vector<std::string>& lines, qsl::StoreMode mode = qsl::StoreMode::appendOnly,
                        qsl::AppliedLog* log = nullptr) {
    qsl::MergeState state;
    state.dataDir = qsl::DataDir(scratch.path() + "/");
    // A fixed run date keeps the results independent of the day the tests run.
    state.runDate = "950707";
    state.storeMode = mode;
    // Null unless the test passes a log. The test opens that log before the merge and ends it
    // afterwards; merge() does neither.
    state.appliedLog = log;
    qsl::WriterScreenReport report;
    state.report = &report;
    // The views point into the strings of `lines`, so those strings and this vector have to last
    // until the merge is over.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    qsl::UpdateSource source = qsl::updatesFromLines(views);
    source.report = &report;
    qsl::CurrentUpdate first;
    std::string consoleFile = scratch.file("console.txt");
    // File descriptor 1 is redirected below. Output still buffered at this point has to go out
    // first, or it would land in console.txt and be compared as merge output.
    qsl::flushOut();
    // Keeps a second descriptor for the real stdout, from which it is restored after the merge.
    int saved = ::dup(1);
    int into = ::open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(into, 1);
    ::close(into);
    // mergeUpdates() is handed the first update already read, so with no update to read it isn't
    // called and the state keeps its starting values.
    if (qsl::readNextUpdate(source, state.runDate, first)) qsl::mergeUpdates(state, source, first);
    // Has to come before stdout is restored, or the buffered end of the merge's output would go to
    // the real console and be absent from the file.
    qsl::flushOut();
    ::dup2(saved, 1);
    ::close(saved);
    console = readFile(consoleFile);
    ::unlink(consoleFile.c_str());
    state.report = nullptr;  // the report ends here
    return state;
  }

  void expectSoundStore() {
    // storeFaults() gives a list of texts, and a failing test prints them all.
    std::vector<std::string> faults = qsltest::storeFaults(scratch.path());
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  }
};

TEST_F(MergeTest, UpdatesInAnyOrderGiveAnOrderedIndexWithEachCallsignOnce) {
  qsl::AppliedLog log;
  qsl::openAppliedLog(qsl::DataDir(scratch.path() + "/"), log);
  qsl::MergeState state = merge({"K3C,950101,,ONE", "K1A,950101,,TWO", "K2B,950101,,THREE", "K1A,950601,,FOUR",
                                 "K1A,950601,,FIVE", "K2B,940101,,SIX", "VE3A,950101,,X", "K0Z,950101,,SEVEN"},
                                qsl::StoreMode::appendOnly, &log);
  qsl::endAppliedLog(log);
  // Eight lines go in and six are applied: FIVE has the same date as the K1A record that FOUR
  // left, and SIX is older than the K2B record.
  EXPECT_EQ(state.appliedCount, 6u);
  // Each update that is not after the last callsign written starts a new run.
  EXPECT_EQ(console, consoleLines({"K3C", "K1A", "K2B", "K3C", "K1A", "K2B", "K3C", "K1A", "K2B", "K3C", "VE3A",
                                   "K0Z", "K1A", "K2B", "K3C"}));
  // The last argument is the slot in data10.dat. Slots are handed out in order of application, not
  // of callsign: K3C came first and has 0, K0Z came last and has 5.
  EXPECT_EQ(file("data.K"), indexRecordBytes("K0Z", "950101", "UNKNOWN", 'A', 5) +
                                indexRecordBytes("K1A", "950601", "UNKNOWN", 'A', 3) +
                                indexRecordBytes("K2B", "950101", "UNKNOWN", 'A', 2) +
                                indexRecordBytes("K3C", "950101", "UNKNOWN", 'A', 0));
  EXPECT_EQ(file("data.VE3"), indexRecordBytes("VE3A", "950101", "UNKNOWN", 'A', 4));
  // Slot 1 held TWO until FOUR replaced it from slot 3. It is now 11 zero bytes, and in this
  // append-only mode VE3A and K0Z still go to the end, as slots 4 and 5.
  EXPECT_EQ(file("data10.dat"), slotRecordBytes("ONE", 11) + std::string(11, '\0') + slotRecordBytes("THREE", 11) +
                                    slotRecordBytes("FOUR", 11) + slotRecordBytes("X", 11) +
                                    slotRecordBytes("SEVEN", 11));
  // The log keeps the order of the input and leaves out FIVE and SIX, which were not applied.
  EXPECT_EQ(file("data.new"), "K3C,950101,,ONE\r\nK1A,950101,,TWO\r\nK2B,950101,,THREE\r\nK1A,950601,,FOUR\r\n"
                              "VE3A,950101,,X\r\nK0Z,950101,,SEVEN\r\n");
  expectSoundStore();
}

TEST_F(MergeTest, ARunOfAKeyThatComesBackMergesIntoTheIndexAsTheFirstRunLeftIt) {
  put("data.V", indexRecordBytes("V8X", "940101", "QQ1", 'A', 0));
  put("data10.dat", slotRecordBytes("b", 11));
  qsl::MergeState state = merge({"V51A,950101,QQ2,DIRECT", "VE3A,950101,QQ2,DIRECT", "VK1A,950101,QQ2,DIRECT"});
  EXPECT_EQ(state.appliedCount, 3u);
  // V51A sorts before V8X because '5' is below '8'. VE3A belongs to another index file and ends
  // the first run, so VK1A opens data.V again and both of its records are written a second time.
  EXPECT_EQ(console, consoleLines({"V51A", "V8X", "VE3A", "V51A", "V8X", "VK1A"}));
  EXPECT_EQ(file("data.V"), indexRecordBytes("V51A", "950101", "QQ2", 'A', 1) +
                                indexRecordBytes("V8X", "940101", "QQ1", 'A', 0) +
                                indexRecordBytes("VK1A", "950101", "QQ2", 'A', 3));
  // data.V and data.VE3 draw on the same slots: V51A took 1, VE3A 2 and VK1A 3.
  EXPECT_EQ(file("data.VE3"), indexRecordBytes("VE3A", "950101", "QQ2", 'A', 2));
  expectSoundStore();
}

struct EndCase {
  const char* what;
  std::vector<std::string> updates;
  // The callsigns expected in order, kept records included. Each case fits in a single run, so the
  // same list serves for the console and for the index.
  std::vector<std::string> written;
  unsigned applied;
};

TEST_F(MergeTest, TheLastUpdateAndTheLastRecordEndTheRunInEitherOrder) {
  std::vector<EndCase> cases = {
      {"same callsign, later", {"K5E,950601,,d"}, {"K1A", "K5E"}, 1},
      {"same callsign, equal date", {"K5E,950101,,d"}, {"K1A", "K5E"}, 0},
      {"same callsign, earlier", {"K5E,941231,,d"}, {"K1A", "K5E"}, 0},
      {"update last", {"K9I,950101,,d"}, {"K1A", "K5E", "K9I"}, 1},
      {"record last", {"K3C,950101,,d"}, {"K1A", "K3C", "K5E"}, 1},
      {"before the first", {"K0,950101,,d"}, {"K0", "K1A", "K5E"}, 1},
      {"first and last", {"K1A,950601,,d", "K5E,950601,,d"}, {"K1A", "K5E"}, 2},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one scratch folder, so both store files are written again to undo the merge
    // of the case before.
    put("data.K", indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) + indexRecordBytes("K5E", "950101", "QQ1", 'A', 1));
    put("data10.dat", slotRecordBytes("b", 11) + slotRecordBytes("k", 11));
    qsl::MergeState state = merge(c.updates);
    EXPECT_EQ(state.appliedCount, c.applied);
    EXPECT_EQ(console, consoleLines(c.written));
    std::vector<std::string> stored;
    for (const qsltest::StoredRecord& record : qsltest::indexRecords(scratch.file("data.K")))
      stored.push_back(record.callsign);
    EXPECT_EQ(stored, c.written);
    expectSoundStore();
  }
}

// A replaced record's slot is free on disk after the merge, and only the next
// merge hands it out: until then a reader may still hold the old record.
TEST_F(MergeTest, TheReuseModeFillsFreeSlotsFreesReplacedOnesAfterTheMergeAndKeepsStoredEmptyTexts) {
  put("data.K", indexRecordBytes("K1A", "950101", "QQ1", 'A', 0) + indexRecordBytes("K2B", "950101", "QQ1", 'A', 1));
  put("data10.dat", slotRecordBytes("b", 11) + slotRecordBytes("d", 11) + std::string(11, '\0'));
  qsl::MergeState state =
      merge({"K1A,950601,,PIRATE", "K3C,950601,,DIRECT", "K4D,950601,,BUREAU", "K5E,950601,,"},
            qsl::StoreMode::freeSlotReuse);
  EXPECT_EQ(state.appliedCount, 4u);
  // Eleven bytes, a full slot: a zero byte, 0x1A and nine letters. The literal is split because
  // the E of EMPTY would otherwise be read as part of the hex escape.
  std::string storedEmpty = std::string(1, '\0') + "\x1A" "EMPTY QSL";
  // K1A's new text takes the free slot 2 and the other three are appended as 3, 4 and 5. Slot 0,
  // which K1A left, is zeroed but not reused by K3C, though that update comes later in the same
  // merge.
  EXPECT_EQ(file("data10.dat"), std::string(11, '\0') + slotRecordBytes("d", 11) + slotRecordBytes("p", 11) +
                                    slotRecordBytes("d", 11) + slotRecordBytes("b", 11) + storedEmpty);
  EXPECT_EQ(file("data.K"), indexRecordBytes("K1A", "950601", "UNKNOWN", 'A', 2) +
                                indexRecordBytes("K2B", "950101", "QQ1", 'A', 1) +
                                indexRecordBytes("K3C", "950601", "UNKNOWN", 'A', 3) +
                                indexRecordBytes("K4D", "950601", "UNKNOWN", 'A', 4) +
                                indexRecordBytes("K5E", "950601", "UNKNOWN", 'A', 5));
  // The next merge takes the freed slot 0; the stored empty text is not free.
  merge({"K6F,950601,,PIRATE", "K7G,950601,,PIRATE"}, qsl::StoreMode::freeSlotReuse);
  std::vector<qsltest::StoredRecord> records = qsltest::indexRecords(scratch.file("data.K"));
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[5].slot, 0);
  // Slot 5 starts with a zero byte but isn't all zeros, so K7G passes over it and is appended as
  // slot 6.
  EXPECT_EQ(records[6].slot, 6);
  expectSoundStore();
}

TEST_F(MergeTest, AFileSourceIsReadOnFromItsPositionAndAdjacentRepeatsCanBeResolved) {
  put("updates.txt", "K1A,950101,,ONE\r\nK2B,950101,,TWO\r\nK2B,950301,,THREE\r\n\r\nK2B,950201,,FOUR\r\n");
  for (bool latestOnly : {false, true}) {
    SCOPED_TRACE(latestOnly);
    qsl::LineReader* reader = new qsl::LineReader;
    ASSERT_EQ(qsl::openLineReader(scratch.file("updates.txt"), *reader), 0);
    // The reader is opened anew for each pass, so both modes read the file from its start.
    qsl::UpdateSource source = qsl::updatesFromFile(*reader, latestOnly);
    std::vector<std::string> seen;
    qsl::CurrentUpdate update;
    while (qsl::readNextUpdate(source, "950707", update)) seen.push_back(update.line.str());
    qsl::closeLineReader(*reader);
    delete reader;
    std::vector<std::string> expected = {"K1A,950101,,ONE", "K2B,950101,,TWO", "K2B,950301,,THREE",
                                         "K2B,950201,,FOUR"};
    // The three K2B lines count as adjacent despite the blank line between them. The one dated
    // 950301 wins, though 950201 comes last.
    if (latestOnly) expected = {"K1A,950101,,ONE", "K2B,950301,,THREE"};
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
