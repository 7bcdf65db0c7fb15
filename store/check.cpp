/*
 * Checks a store by matching its index records with the slots they name, and sums it up.
 * checkStore opens the class files and sizes a bit set for each, then passes over the index files,
 * where checkRecord sets the bit of each slot named. Only after that can findUnnamedSlots look for
 * used slots without a bit. Findings go through report to the caller's sink. The bit sets can be
 * handed out; countSlotBits then prepares them for setBefore and nthClearSlot.
 */
#include "store/check.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/plural.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/record_buffer.h"
#include "platform/stop.h"
#include "store/index_file.h"
#include "store/lookup.h"
#include "store/store_files.h"

namespace qsl {
namespace {

// Must stay a multiple of 64, as the counting code steps through a block in whole words.
constexpr std::int64_t kBitsPerBlock = 512;
// An upper bound for one read; findUnnamedSlots rounds it down to whole records.
constexpr std::size_t kScanBlockBytes = 1 << 18;

// The length byte and the ten bytes that may hold the empty-text mark.
constexpr std::size_t kSlotHeadBytes = 1 + sizeof kStoredEmptyTextMark;

// slots counts whole records only. used grows once per bit set, so it equals the number of set
// bits.
struct ClassState {
  SizeClass sizeClass{};
  StorePath path;
  File file;
  std::int64_t slots = 0;
  std::int64_t used = 0;
};

// The state one check shares among its steps. sink is a reference, so the caller's sink must live
// as long as the check.
struct Checker {
  const FindingSink& sink;
  CheckOutcome outcome;
  ClassState classes[kClassCount];
  NamedSlots named;
};

// A letter of 0 and a slot of -1 mean that the finding concerns no particular slot. The finding is
// counted before the sink sees it.
void report(Checker& checker, Severity severity, Problem problem, std::string text, char letter = 0,
            std::int32_t slot = -1) {
  Finding finding;
  finding.severity = severity;
  finding.problem = problem;
  finding.classLetter = letter;
  finding.slotNumber = slot;
  finding.line = (severity == Severity::damage ? "damage: " : "note: ") + text;
  if (severity == Severity::damage) ++checker.outcome.damage;
  else ++checker.outcome.notes;
  checker.sink(finding);
}

// Does no range check, unlike isSet: the slot must already be known to lie inside the file.
void setBit(SlotBits& bits, std::int64_t slot) { bits.words[slot / 64] |= std::uint64_t{1} << (slot % 64); }

// The remainder after the whole records: 1000 bytes of 300-byte records leave 100.
std::string partialRecordText(std::string_view name, std::int64_t size, std::size_t recordSize) {
  return std::string(name) + ": " + std::to_string(size % static_cast<std::int64_t>(recordSize)) +
         " bytes of a partial record at its end";
}

void openClassFiles(Checker& checker, const DataDir& dataDir, const StoreFiles& files) {
  for (int i = 0; i < kClassCount; ++i) {
    ClassState& state = checker.classes[i];
    state.sizeClass = sizeClassAt(i);
    SlotBits& bits = checker.named.classes[i];
    // A class without a file keeps this empty set and 0 slots, so checkRecord reports any slot
    // named in it as outside the file.
    bits = SlotBits{};
    if (!files.classFilePresent[i]) continue;
    state.path = storePath(dataDir, classFileName(state.sizeClass).view());
    int failure = openStoreFile(state.path, Access::read, state.file);
    if (failure != kNoError) stopWithRuntimeError(failure, "opening", shownStoreName(dataDir, classFileName(state.sizeClass).view()));
    std::int64_t size = state.file.sizeWhenOpened;
    state.slots = size / static_cast<std::int64_t>(state.sizeClass.recordSize);
    // An append cut short (a full disk) leaves it; no record names it, and the
    // next append writes over it.
    if (size % static_cast<std::int64_t>(state.sizeClass.recordSize) != 0)
      report(checker, Severity::note, Problem::partialRecord,
             partialRecordText(classFileName(state.sizeClass).view(), size, state.sizeClass.recordSize));
    bits.slots = state.slots;
    // Rounded up to whole words: 64 slots take one word, 65 take two.
    bits.words.assign(static_cast<std::size_t>((state.slots + 63) / 64), 0);
    ClassSummary& summary = checker.outcome.summary.classes[i];
    summary.filePresent = true;
    summary.slots = state.slots;
    summary.bytes = size;
  }
}

// N is the field's width, so a length byte of 11 in a field of 10 is too long.
template <std::size_t N>
bool fieldTooLong(const Text<N>& field) { return field.lengthByte > N; }

// One record can give several findings. Faults in its fields don't end the check; it returns early
// only where the slot can't be looked up or is already taken.
void checkRecord(Checker& checker, const IndexFileName& file, std::int64_t number, const IndexRecord& record,
                 const IndexRecord* previous) {
  // Made only for a finding: most records have none.
  auto shown = [&] {
    return file.name + " record " + std::to_string(number) + " (" + shownBytes(record.callsign.view()) + ")";
  };
  if (fieldTooLong(record.callsign) || fieldTooLong(record.date) || fieldTooLong(record.by))
    report(checker, Severity::damage, Problem::fieldTooLong, shown() + ": a length byte over its field's width");
  // Null for a file's first record. Order is therefore checked within one file, not from one file
  // to the next.
  if (previous != nullptr) {
    int order = compareTexts(previous->callsign, record.callsign);
    if (order == 0) report(checker, Severity::damage, Problem::duplicated, shown() + ": the callsign of the record before it");
    else if (order > 0) report(checker, Severity::damage, Problem::outOfOrder, shown() + ": out of order after " + shownBytes(previous->callsign.view()));
  }
  // The callsign alone decides the file, so a record in the wrong one would be missed by a search
  // that starts from its key.
  PrefixKey key = prefixKeyFor(record.callsign);
  if (key != file.key)
    report(checker, Severity::damage, Problem::wrongIndexFile, shown() + ": belongs in data." + shownBytes(key.view()));
  std::optional<SizeClass> sizeClass = sizeClassOfLetter(record.classLetter);
  if (!sizeClass) {
    report(checker, Severity::damage, Problem::badClassLetter,
           shown() + ": class letter " + shownBytes(std::string_view(&record.classLetter, 1)) + " is not one of A to Z");
    // Without a class there is no file or record size to go on with.
    return;
  }
  char letter = sizeClass->letter;
  std::int32_t slot = slotNumberOf(record);
  auto slotShown = [&] { return std::string(1, letter) + " " + std::to_string(slot); };
  ClassState& state = checker.classes[letter - 'A'];
  // Slots count from 0, so a number equal to state.slots is already outside. A slot in the partial
  // record at the end is outside too.
  if (slot < 0 || slot >= state.slots) {
    report(checker, Severity::damage, Problem::slotOutsideFile,
           shown() + ": slot " + slotShown() + " is outside " + classFileName(*sizeClass).str(), letter, slot);
    return;
  }
  SlotBits& bits = checker.named.classes[letter - 'A'];
  // Returns before used is raised, so two records on one slot count as one slot in use.
  if (isSet(bits, slot)) {
    report(checker, Severity::damage, Problem::slotNamedTwice,
           shown() + ": slot " + slotShown() + " is named by another record too", letter, slot);
    return;
  }
  // Set before the slot is read, so even a slot that proves free or damaged counts as named and
  // isn't reported again by findUnnamedSlots.
  setBit(bits, slot);
  ++state.used;
  SlotRecord head;
  // Widened before multiplying, since an offset can exceed 32 bits: slot 3000000 with 1000-byte
  // records starts at 3000000000. The range was checked above, so a short read is a read error and
  // stops the run.
  if (readBytesAt(state.file, static_cast<std::int64_t>(slot) * static_cast<std::int64_t>(sizeClass->recordSize),
                  head.bytes, kSlotHeadBytes) != kSlotHeadBytes)
    stopWithRuntimeError(kReadError, "reading", state.file.name);
  if (head.bytes[0] > sizeClass->longestText)
    report(checker, Severity::damage, Problem::slotLengthTooLong,
           shown() + ": slot " + slotShown() + " has the length " + std::to_string(head.bytes[0]) + ", more than its class holds",
           letter, slot);
  if (isFreeSlot(head)) {
    // In class A an empty text stored without its mark looks just like a free slot, so the record
    // may be sound and this is only a note. In the other classes it is damage.
    if (letter == 'A')
      report(checker, Severity::note, Problem::unmarkedEmptyText,
             shown() + ": slot " + slotShown() + " holds an empty text without the empty-text mark", letter, slot);
    else
      report(checker, Severity::damage, Problem::namesFreeSlot, shown() + ": slot " + slotShown() + " is free", letter, slot);
  }
}

void checkIndexFile(Checker& checker, const DataDir& dataDir, const IndexFileName& file) {
  IndexFile index;
  if (int failure = openIndexFileNamed(dataDir, file.name, IndexAccess::pass, index); failure != kNoError)
    stopWithRuntimeError(failure, "opening", file.name);
  std::int64_t bytes = index.file.sizeWhenOpened;
  StoreSummary& summary = checker.outcome.summary;
  ++summary.indexFiles;
  summary.indexBytes += bytes;
  // Less than one record is reported as an empty index, even with some bytes present, and so not
  // as a partial record as well.
  if (bytes < static_cast<std::int64_t>(kIndexRecordSize))
    report(checker, Severity::note, Problem::emptyIndexFile,
           file.name + ": holds no whole record, an empty index (compact removes it)");
  else if (bytes % static_cast<std::int64_t>(kIndexRecordSize) != 0)
    report(checker, Severity::damage, Problem::partialRecord, partialRecordText(file.name, bytes, kIndexRecordSize));
  IndexRecord records[2];
  std::int64_t number = 0;
  while (readNextIndexRecord(index, records[number % 2])) {
    // The two buffers take turns, so the previous record survives the next read without a copy:
    // record 2 goes into records[0] while record 1 still stands in records[1].
    checkRecord(checker, file, number, records[number % 2], number == 0 ? nullptr : &records[(number + 1) % 2]);
    ++number;
  }
  // Counts each whole record read, those with findings included.
  summary.stations += number;
  closeIndexFile(index);
}

// Slots in use that no record names: what a stop between storing a text and
// committing its index record leaks. Free slots are counted, not reported.
void findUnnamedSlots(Checker& checker, int classIndex) {
  ClassState& state = checker.classes[classIndex];
  const SlotBits& bits = checker.named.classes[classIndex];
  std::size_t recordSize = state.sizeClass.recordSize;
  // Holds whole records only, so none straddles two reads: with 1000-byte records 262144 becomes
  // 262000.
  std::string block(kScanBlockBytes / recordSize * recordSize, '\0');
  SlotRecord head;
  for (std::int64_t first = 0; first < state.slots;) {
    // The last read is shortened to the slots left, so a partial record behind them is not
    // touched.
    std::int64_t records = std::min<std::int64_t>(state.slots - first, static_cast<std::int64_t>(block.size() / recordSize));
    std::size_t bytes = static_cast<std::size_t>(records) * recordSize;
    if (readBytesAt(state.file, first * static_cast<std::int64_t>(recordSize), block.data(), bytes) != bytes)
      stopWithRuntimeError(kReadError, "reading", state.file.name);
    for (std::int64_t r = 0; r < records; ++r) {
      std::int64_t slot = first + r;
      if (isSet(bits, slot)) continue;
      // Only the head is copied; it is all that the free-slot test needs.
      std::memcpy(head.bytes, block.data() + r * static_cast<std::int64_t>(recordSize), kSlotHeadBytes);
      if (isFreeSlot(head)) continue;
      report(checker, Severity::note, Problem::unnamedSlot,
             classFileName(state.sizeClass).str() + " slot " + std::to_string(slot) + ": in use, but no record names it",
             state.sizeClass.letter, static_cast<std::int32_t>(slot));
    }
    first += records;
  }
}

}  // namespace

// A slot outside the set, negative ones included, gives false rather than a read past the words.
bool isSet(const SlotBits& bits, std::int64_t slot) {
  return slot >= 0 && slot < bits.slots && ((bits.words[slot / 64] >> (slot % 64)) & 1) != 0;
}

// Run this after the last setBit and before setBefore or nthClearSlot; bits set later are missing
// from the counts.
void countSlotBits(SlotBits& bits) {
  std::int64_t blocks = (bits.slots + kBitsPerBlock - 1) / kBitsPerBlock;
  // One entry more than there are blocks, the last holding the total. 1000 slots make 2 blocks and
  // 3 entries; with 512 slots, setBefore(512) reads the extra one.
  bits.setBeforeBlock.assign(static_cast<std::size_t>(blocks) + 1, 0);
  std::uint32_t count = 0;
  for (std::size_t w = 0; w < bits.words.size(); ++w) {
    if (w % (kBitsPerBlock / 64) == 0) bits.setBeforeBlock[w / (kBitsPerBlock / 64)] = count;
    count += static_cast<std::uint32_t>(std::popcount(bits.words[w]));
  }
  bits.setBeforeBlock[static_cast<std::size_t>(blocks)] = count;
}

// Counts the set bits below slot, leaving slot itself out; slot may run from 0 up to bits.slots.
// For 600 it takes the stored count for slots 0 to 511, the whole word for 512 to 575 and the low
// 24 bits of the next word.
std::int64_t setBefore(const SlotBits& bits, std::int64_t slot) {
  std::int64_t block = slot / kBitsPerBlock;
  std::int64_t count = bits.setBeforeBlock[static_cast<std::size_t>(block)];
  for (std::int64_t w = block * (kBitsPerBlock / 64); w < slot / 64; ++w)
    count += std::popcount(bits.words[static_cast<std::size_t>(w)]);
  // Skipped on a word boundary, where no bits are left to count and the word may not exist: with
  // 64 slots and slot 64 there is no words[1].
  if (slot % 64 != 0)
    count += std::popcount(bits.words[static_cast<std::size_t>(slot / 64)] & ((std::uint64_t{1} << (slot % 64)) - 1));
  return count;
}

// n counts from 0. With no slots, or no more than n of them clear, the result is -1.
std::int64_t nthClearSlot(const SlotBits& bits, std::int64_t n) {
  // The last block with fewer than n + 1 clear slots before it.
  std::int64_t lo = 0, hi = static_cast<std::int64_t>(bits.setBeforeBlock.size()) - 2;
  // Clear slots are those before the block less the set ones. The figure never falls from block to
  // block, which is what lets the search halve the range.
  auto clearBefore = [&](std::int64_t block) { return block * kBitsPerBlock - bits.setBeforeBlock[static_cast<std::size_t>(block)]; };
  while (lo < hi) {
    // Rounded up, because lo = mid would otherwise stand still once hi is lo + 1.
    std::int64_t mid = (lo + hi + 1) / 2;
    if (clearBefore(mid) <= n) lo = mid;
    else hi = mid - 1;
  }
  // With 500 of the first 512 slots set, 12 are clear there: n = 11 stays in block 0 with 11 to
  // pass over, while n = 12 starts block 1 with none.
  std::int64_t left = n - clearBefore(lo);
  for (std::int64_t slot = lo * kBitsPerBlock; slot < bits.slots; ++slot) {
    if (isSet(bits, slot)) continue;
    if (left == 0) return slot;
    --left;
  }
  return -1;
}

CheckOutcome checkStore(const DataDir& dataDir, const FindingSink& sink, NamedSlots* named) {
  Checker checker{sink, {}, {}, {}};
  StoreFiles files = findStoreFiles(dataDir);
  // Left-over files are notes, not damage: they hold nothing the index names.
  if (files.tempIndexLeft)
    report(checker, Severity::note, Problem::leftOverFile, std::string(kTempIndexFile) + ": left by a writer that stopped before its commit");
  if (files.secondTempIndexLeft)
    report(checker, Severity::note, Problem::leftOverFile, std::string(kSecondTempIndexFile) + ": left by a writer that stopped before its commit");
  if (files.dedupWorkLeft)
    report(checker, Severity::note, Problem::leftOverFile, std::string(kDedupWorkFile) + ": left by a writer that stopped while cleaning data.in");
  if (files.appliedLogMarkLeft)
    report(checker, Severity::note, Problem::leftOverFile,
           std::string(kAppliedLogMarkFile) + ": left by a merge that stopped; the next qslmerge settles data.new with it");
  openClassFiles(checker, dataDir, files);
  // Each index file must be done before the scan below, or slots named by a later file would be
  // reported as unnamed.
  for (const IndexFileName& file : files.indexFiles) checkIndexFile(checker, dataDir, file);
  for (int i = 0; i < kClassCount; ++i) {
    ClassState& state = checker.classes[i];
    // A class without a file was never opened and has no slots to scan.
    if (!isOpen(state.file)) continue;
    findUnnamedSlots(checker, i);
    checker.outcome.summary.classes[i].used = state.used;
    closeFile(state.file);
  }
  // Moved out only now, since the scan above still needed the bits. The per-block counts are not
  // filled in; a caller who wants them runs countSlotBits.
  if (named != nullptr) *named = std::move(checker.named);
  return checker.outcome;
}

// Counts without checking and reports no findings. used is the number of records with a class's
// letter, not of distinct slots, so in a damaged store it can exceed slots.
StoreSummary storeSummary(const DataDir& dataDir) {
  StoreSummary summary;
  StoreFiles files = findStoreFiles(dataDir);
  for (int i = 0; i < kClassCount; ++i) {
    if (!files.classFilePresent[i]) continue;
    SizeClass sizeClass = sizeClassAt(i);
    StorePath path = storePath(dataDir, classFileName(sizeClass).view());
    File file;
    int failure = openStoreFile(path, Access::read, file);
    if (failure != kNoError) stopWithRuntimeError(failure, "opening", shownStoreName(dataDir, classFileName(sizeClass).view()));
    ClassSummary& of = summary.classes[i];
    of.filePresent = true;
    of.bytes = file.sizeWhenOpened;
    of.slots = file.sizeWhenOpened / static_cast<std::int64_t>(sizeClass.recordSize);
    closeFile(file);
  }
  for (const IndexFileName& name : files.indexFiles) {
    IndexFile index;
    if (int failure = openIndexFileNamed(dataDir, name.name, IndexAccess::pass, index); failure != kNoError)
      stopWithRuntimeError(failure, "opening", name.name);
    ++summary.indexFiles;
    summary.indexBytes += index.file.sizeWhenOpened;
    IndexRecord record;
    while (readNextIndexRecord(index, record)) {
      ++summary.stations;
      std::optional<SizeClass> sizeClass = sizeClassOfLetter(record.classLetter);
      // A record with a bad class letter counts as a station but adds to no class.
      if (sizeClass) ++summary.classes[sizeClass->letter - 'A'].used;
    }
    closeIndexFile(index);
  }
  return summary;
}

std::string summaryText(const StoreSummary& summary) {
  std::string text = counted(summary.stations, "station", "stations") + " in " +
                     counted(summary.indexFiles, "index file", "index files") + ", " +
                     counted(summary.indexBytes, "byte", "bytes") + "\n";
  // bytes starts with the index files, so the closing line covers them as well as the class files.
  std::int64_t used = 0, free = 0, bytes = summary.indexBytes;
  for (int i = 0; i < kClassCount; ++i) {
    const ClassSummary& of = summary.classes[i];
    if (!of.filePresent) continue;
    SizeClass sizeClass = sizeClassAt(i);
    // Held at 0, because 12 records on 10 slots would otherwise show -2 free.
    std::int64_t freeHere = std::max<std::int64_t>(0, of.slots - of.used);
    text += "class " + std::string(1, sizeClass.letter) + " " + classFileName(sizeClass).str() + ": " +
            counted(of.used, "slot", "slots") + " used, " + std::to_string(freeHere) + " free, " +
            counted(of.bytes, "byte", "bytes") + "\n";
    used += of.used;
    free += freeHere;
    bytes += of.bytes;
  }
  text += counted(used, "slot", "slots") + " used, " + std::to_string(free) + " free, " +
          counted(bytes, "byte", "bytes") + " in all\n";
  return text;
}

std::string shownBytes(std::string_view bytes) {
  std::string shown;
  for (char c : bytes) {
    // Without the cast a byte such as C4 could be negative and print as FFFFFFC4 instead of two
    // digits.
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) {
      shown.push_back(c);
    } else {
      // Room for the four characters of an escape, such as \x07, and the closing zero.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace qsl
