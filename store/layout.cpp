/*
 * Converts between the stored bytes of index and slot records and the values the program works
 * with. Size classes are computed from the letter rather than kept in a table, and the other class
 * functions build on that one computation.
 */
#include "store/layout.h"

#include <cstring>
#include <string>

namespace qsl {

std::int32_t slotNumberOf(const IndexRecord& record) {
  std::uint32_t value = 0;
  // Starts at the highest byte: 2C 01 00 00 gives 0x012C, slot 300.
  for (int i = 3; i >= 0; --i) value = (value << 8) | record.slotNumberBytes[i];
  return static_cast<std::int32_t>(value);
}

void setSlotNumber(IndexRecord& record, std::int32_t slot) {
  std::uint32_t value = static_cast<std::uint32_t>(slot);
  for (int i = 0; i < 4; ++i) record.slotNumberBytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::optional<SizeClass> sizeClassOfLetter(char letter) {
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  int n = letter - 'A' + 1;
  // The formula would give the last class 261 bytes, but a one-byte length reaches only 255.
  std::size_t recordSize = n == kClassCount ? 256 : static_cast<std::size_t>(10 * n + 1);
  return SizeClass{letter, recordSize, recordSize - 1};
}

// The result is dereferenced untested, so classIndex must be within 0..25.
SizeClass sizeClassAt(int classIndex) { return *sizeClassOfLetter(static_cast<char>('A' + classIndex)); }

SizeClass sizeClassForLength(std::size_t encodedLength) {
  // Rounds up to tens: length 10 gives class 1, 11 gives 2, and 251 or more ends in class 26.
  std::size_t n = encodedLength == 0 ? 1 : (encodedLength + 9) / 10;
  if (n > static_cast<std::size_t>(kClassCount)) n = kClassCount;
  return sizeClassAt(static_cast<int>(n) - 1);
}

Text<16> classFileName(const SizeClass& sizeClass) {
  return Text<16>("data" + std::to_string(sizeClass.recordSize - 1) + ".dat");
}

void markStoredEmptyText(SlotRecord& slot) {
  slot.bytes[0] = 0;
  std::memcpy(slot.bytes + 1, kStoredEmptyTextMark, sizeof kStoredEmptyTextMark);
}

bool isFreeSlot(const SlotRecord& slot) {
  return slot.bytes[0] == 0 &&
         std::memcmp(slot.bytes + 1, kStoredEmptyTextMark, sizeof kStoredEmptyTextMark) != 0;
}

// The view points into the caller's record and lives no longer than it.
std::string_view slotTextView(const char* record, const SizeClass& sizeClass) {
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[0]), sizeClass.longestText);
  return std::string_view(record + 1, length);
}

QslText slotText(const SlotRecord& slot, const SizeClass& sizeClass) {
  return QslText(slotTextView(reinterpret_cast<const char*>(slot.bytes), sizeClass));
}

}  // namespace qsl
