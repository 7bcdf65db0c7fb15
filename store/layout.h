// The layout of the store's files: the 31-byte index record, the 26 size classes
// and their slot records. Records are plain sequences of fixed size, without a
// header; multi-byte numbers are little-endian.
//
// Index files "data." + PrefixKey hold IndexRecords in ascending byte order of
// callsign, one record per callsign. Class files hold SlotRecords: byte 0 the
// text length L, then L bytes of encoded text. L = 0 is a free slot, unless the
// ten bytes after it hold kStoredEmptyTextMark: then the slot holds an empty text
// (readers see an empty text either way; only slot allocation tells them apart,
// and a free slot of any older store, whatever its other bytes, stays free
// unless those ten bytes happen to match the mark exactly).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text.h"

namespace qsl {

struct IndexRecord {
  Callsign callsign;        // offset 0: length 0..10, then 10 bytes
  DateText date;            // offset 11: length 0..6, then 6 bytes (YYMMDD)
  ByText by;                // offset 18: length 0..7, then 7 bytes
  char classLetter = 'A';   // offset 26: 'A'..'Z'
  std::uint8_t slotNumberBytes[4] = {0, 0, 0, 0};  // offset 27: 32-bit signed, little-endian
};
static_assert(sizeof(IndexRecord) == 31, "an index record is 31 bytes on disk");
constexpr std::size_t kIndexRecordSize = sizeof(IndexRecord);

std::int32_t slotNumberOf(const IndexRecord& record);
void setSlotNumber(IndexRecord& record, std::int32_t slot);

// Size classes: letter n (A = 1 .. Y = 25) is "data" + 10n + ".dat" with records
// of 10n + 1 bytes; Z is "data255.dat" with records of 256 bytes.
constexpr int kClassCount = 26;
constexpr std::size_t kLongestSlotRecord = 256;

struct SizeClass {
  char letter;              // 'A'..'Z'
  std::size_t recordSize;   // 11 .. 256
  std::size_t longestText;  // recordSize - 1
};

std::optional<SizeClass> sizeClassOfLetter(char letter);  // none outside A..Z
SizeClass sizeClassAt(int classIndex);                    // 0 .. kClassCount - 1: A .. Z
SizeClass sizeClassForLength(std::size_t encodedLength);  // the first class that holds it
Text<16> classFileName(const SizeClass& sizeClass);        // "data10.dat" .. "data255.dat"

// A slot record in memory: room for the largest class; only recordSize bytes of
// it are read or written.
struct SlotRecord {
  std::uint8_t bytes[kLongestSlotRecord] = {};
};

// The length byte 0 with these ten bytes after it marks a stored empty text. An
// empty text always goes to class A, whose records have exactly ten bytes after
// the length byte.
constexpr char kStoredEmptyTextMark[10] = {'\x1A', 'E', 'M', 'P', 'T', 'Y', ' ', 'Q', 'S', 'L'};
void markStoredEmptyText(SlotRecord& slot);      // length 0 and the mark
bool isFreeSlot(const SlotRecord& slot);          // length 0 without the mark

// The text of a slot; a length byte above the record's size minus 1 is read as
// the record's size minus 1, so a reader never looks past its record.
QslText slotText(const SlotRecord& slot, const SizeClass& sizeClass);
// The same text in place, in a slot record's bytes.
std::string_view slotTextView(const char* record, const SizeClass& sizeClass);

}  // namespace qsl
