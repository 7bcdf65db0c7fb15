// Slot allocation against class files written byte by byte: the class of a
// text, appends, the reuse mode's choice of slot (checked against a scan from
// record 0 at every store), stored empty texts, and when a free record is written.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/slots.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::readFile;
using qsltest::slotRecordBytes;

const std::string kStoredEmpty = std::string(1, '\0') + "\x1A" "EMPTY QSL";

class SlotsTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  qsl::SlotStore store;

  void begin(qsl::StoreMode mode) { qsl::beginSlotStore(store, qsl::DataDir(scratch.path() + "/"), mode); }
  qsl::StoredSlot put(const std::string& text, const std::string& callsign = "QQ1A") {
    qsl::QslText held(text);
    return qsl::storeQslText(store, qsl::Callsign(callsign), held);
  }
  std::string file(const std::string& name) const { return readFile(scratch.file(name)); }
  void write(const std::string& name, const std::string& bytes) { qsltest::writeFile(scratch.file(name), bytes); }
};

std::string digits(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

TEST_F(SlotsTest, ATextGoesToTheFirstClassThatHoldsItsEncodedLength) {
  struct Case {
    std::size_t length;
    char letter;
    std::int32_t slot;
  };
  std::vector<Case> cases = {{0, 'A', 0},   {1, 'A', 1},   {10, 'A', 2},  {11, 'B', 0},  {20, 'B', 1},
                             {21, 'C', 0},  {250, 'Y', 0}, {241, 'Y', 1}, {251, 'Z', 0}, {255, 'Z', 1}};
  begin(qsl::StoreMode::appendOnly);
  for (const Case& c : cases) {
    qsl::StoredSlot stored = put(digits(c.length));
    EXPECT_EQ(stored.classLetter, c.letter) << c.length;
    EXPECT_EQ(stored.slotNumber, c.slot) << c.length;
  }
  qsl::endSlotStore(store);
  EXPECT_EQ(file("data10.dat"), kStoredEmpty + slotRecordBytes(digits(1), 11) + slotRecordBytes(digits(10), 11));
  EXPECT_EQ(file("data20.dat"), slotRecordBytes(digits(11), 21) + slotRecordBytes(digits(20), 21));
  EXPECT_EQ(file("data250.dat"), slotRecordBytes(digits(250), 251) + slotRecordBytes(digits(241), 251));
  EXPECT_EQ(file("data255.dat"), slotRecordBytes(digits(251), 256) + slotRecordBytes(digits(255), 256));
  EXPECT_FALSE(qsltest::fileExists(scratch.file("data260.dat")));
}

TEST_F(SlotsTest, TheTextIsEncodedInPlaceBeforeItsClassIsChosen) {
  begin(qsl::StoreMode::appendOnly);
  qsl::QslText text("QSL VIA QQ1A OR BUREAU");  // 22 characters, 7 encoded
  qsl::StoredSlot stored = qsl::storeQslText(store, qsl::Callsign("QQ1A"), text);
  EXPECT_EQ(text.str(), "qvc OR b");
  EXPECT_EQ(stored.classLetter, 'A');
  qsl::endSlotStore(store);
  EXPECT_EQ(file("data10.dat"), slotRecordBytes("qvc OR b", 11));
}

// Class C fixture: texts at 0, 1, 2, 4, 8; free at 3 and 7; 5 holds a stored
// empty text; 6 has length 0 and other bytes that are not the mark: free.
std::string classCFixture() {
  std::string bytes;
  for (int r = 0; r < 9; ++r) {
    if (r == 3 || r == 7) bytes += std::string(31, '\0');
    else if (r == 5) bytes += kStoredEmpty + std::string(20, '\0');
    else if (r == 6) bytes += std::string(1, '\0') + std::string(30, 'x');
    else bytes += slotRecordBytes(digits(21 + r), 31);
  }
  return bytes;
}

TEST_F(SlotsTest, TheReuseModeFillsTheLowestFreeSlotsThenAppends) {
  write("data30.dat", classCFixture());
  begin(qsl::StoreMode::freeSlotReuse);
  std::vector<std::int32_t> slots;
  for (int i = 0; i < 5; ++i) slots.push_back(put("ABCDEFGHIJKLMNOPQRSTUVWXY" + std::to_string(i)).slotNumber);
  EXPECT_EQ(slots, (std::vector<std::int32_t>{3, 6, 7, 9, 10}));
  qsl::endSlotStore(store);
  std::string bytes = file("data30.dat");
  EXPECT_EQ(bytes.substr(5 * 31, 31), kStoredEmpty + std::string(20, '\0'));
  EXPECT_EQ(bytes.substr(6 * 31, 31), slotRecordBytes("ABCDEFGHIJKLMNOPQRSTUVWXY1", 31));
  EXPECT_EQ(bytes.size(), 11u * 31);
}

TEST_F(SlotsTest, TheAppendOnlyModeGrowsTheFileWhateverIsFree) {
  write("data30.dat", classCFixture());
  begin(qsl::StoreMode::appendOnly);
  EXPECT_EQ(put(digits(25)).slotNumber, 9);
  qsl::freeSlot(store, 'C', 1);
  EXPECT_EQ(put(digits(25)).slotNumber, 10);
  qsl::endSlotStore(store);
  EXPECT_EQ(file("data30.dat").size(), 11u * 31);
}

// A slot this writer freed may still be named by an index record a reader has
// just read: the writer never hands it out again; the next writer finds it free.
TEST_F(SlotsTest, ASlotFreedByThisWriterIsHandedOutOnlyByTheNext) {
  std::string bytes;
  for (int r = 0; r < 6; ++r) bytes += slotRecordBytes(digits(21 + r), 31);
  bytes.replace(5 * 31, 31, std::string(31, '\0'));  // free on disk from the start
  write("data30.dat", bytes);
  begin(qsl::StoreMode::freeSlotReuse);
  qsl::freeSlot(store, 'C', 4);
  EXPECT_EQ(put(digits(30)).slotNumber, 5);
  EXPECT_EQ(put(digits(30)).slotNumber, 6);
  qsl::freeSlot(store, 'C', 2);
  qsl::freeSlot(store, 'C', 6);  // a slot appended by this writer, still in the buffer
  qsl::writeFreedSlots(store);   // the commit that dropped their records
  EXPECT_EQ(put(digits(29)).slotNumber, 7);
  qsl::endSlotStore(store);
  std::string after = file("data30.dat");
  ASSERT_EQ(after.size(), 8u * 31);
  for (int slot : {2, 4, 6}) EXPECT_EQ(after.substr(slot * 31, 31), std::string(31, '\0')) << slot;
  EXPECT_EQ(after.substr(5 * 31, 31), slotRecordBytes(digits(30), 31));

  begin(qsl::StoreMode::freeSlotReuse);
  std::vector<std::int32_t> slots;
  for (int i = 0; i < 4; ++i) slots.push_back(put(digits(25)).slotNumber);
  EXPECT_EQ(slots, (std::vector<std::int32_t>{2, 4, 6, 8}));
  qsl::endSlotStore(store);
}

TEST_F(SlotsTest, AFreeRecordIsWrittenOnlyAfterTheCommit) {
  std::string bytes = slotRecordBytes("b", 11) + slotRecordBytes("d", 11) + slotRecordBytes("k", 11);
  write("data10.dat", bytes);
  begin(qsl::StoreMode::freeSlotReuse);
  qsl::freeSlot(store, 'A', 1);
  qsl::freeSlot(store, 'A', 2);
  EXPECT_EQ(put("p").slotNumber, 3);
  qsl::syncSlotStore(store);
  // Until the commit the old index may still name both slots: their texts stay.
  EXPECT_EQ(file("data10.dat"), bytes + slotRecordBytes("p", 11));
  qsl::writeFreedSlots(store);
  qsl::endSlotStore(store);
  EXPECT_EQ(file("data10.dat"), slotRecordBytes("b", 11) + std::string(22, '\0') + slotRecordBytes("p", 11));
}

TEST_F(SlotsTest, FreeingASlotThatNamesNoTextChangesNothing) {
  std::string bytes = slotRecordBytes("b", 11) + slotRecordBytes("d", 11);
  write("data10.dat", bytes);
  begin(qsl::StoreMode::freeSlotReuse);
  for (char letter : {'@', '[', 'a', '\0'}) qsl::freeSlot(store, letter, 0);
  qsl::freeSlot(store, 'A', -1);
  qsl::freeSlot(store, 'A', 2);
  qsl::freeSlot(store, 'A', 1 << 30);
  EXPECT_EQ(put("v").slotNumber, 2);
  qsl::endSlotStore(store);
  EXPECT_EQ(file("data10.dat"), bytes + slotRecordBytes("v", 11));
  EXPECT_EQ(qsltest::folderFiles(scratch.path()).size(), 1u);
}

TEST_F(SlotsTest, FreeingInAMissingClassFileStopsWithError2) {
  begin(qsl::StoreMode::appendOnly);
  EXPECT_EXIT(qsl::freeSlot(store, 'D', 0), ::testing::ExitedWithCode(2),
              "Runtime error 2 at opening " + scratch.path() + "/data40.dat\\.");
}

// The reuse mode against the record-by-record scan: every store must get the
// slot that a scan from record 0 would find, counting as free only the slots
// that were free when the writer began (a slot it freed stays taken until the
// writer ends, and is free on disk afterwards).
TEST_F(SlotsTest, TheReuseModeHandsOutWhatAScanFromRecordZeroWouldFind) {
  enum State { kFree, kText, kEmptyText, kFreedNow };
  std::mt19937 random(3);
  std::vector<State> model;
  std::string bytes;
  for (int r = 0; r < 300; ++r) {
    State state = static_cast<State>(random() % 3);
    model.push_back(state);
    bytes += state == kFree ? std::string(11, '\0') : state == kText ? slotRecordBytes("b", 11) : kStoredEmpty;
  }
  write("data10.dat", bytes);
  begin(qsl::StoreMode::freeSlotReuse);
  for (int step = 0; step < 3000; ++step) {
    if (random() % 2 == 0) {
      std::int32_t slot = static_cast<std::int32_t>(random() % (model.size() + 5));
      qsl::freeSlot(store, 'A', slot);
      if (slot < static_cast<std::int32_t>(model.size())) model[slot] = kFreedNow;
    } else {
      bool empty = random() % 4 == 0;
      std::size_t scan = 0;
      while (scan < model.size() && model[scan] != kFree) ++scan;
      if (scan == model.size()) model.push_back(kFree);
      model[scan] = empty ? kEmptyText : kText;
      ASSERT_EQ(put(empty ? "" : "d").slotNumber, static_cast<std::int32_t>(scan)) << "step " << step;
    }
    if (step % 500 == 0) qsl::writeFreedSlots(store);  // a commit now and then
  }
  qsl::endSlotStore(store);
  std::string after = file("data10.dat");
  ASSERT_EQ(after.size(), model.size() * 11);
  for (std::size_t r = 0; r < model.size(); ++r) {
    std::string record = after.substr(r * 11, 11);
    if (model[r] == kText) {
      EXPECT_TRUE(record == slotRecordBytes("d", 11) || record == slotRecordBytes("b", 11)) << r;
    } else {
      EXPECT_EQ(record, model[r] == kEmptyText ? kStoredEmpty : std::string(11, '\0')) << r;
    }
  }
}

}  // namespace
