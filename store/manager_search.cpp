#include "store/manager_search.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/parallel.h"
#include "platform/stop.h"
#include "platform/folder.h"
#include "store/codec.h"
#include "store/index_file.h"
#include "store/layout.h"
#include "store/lookup.h"
#include "store/store_files.h"

namespace qsl {
namespace {

constexpr std::string_view kViaWord = "VIA";
constexpr std::size_t kClassReadChunk = 1 << 20;

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// One index file as the scan holds it: mapped where the system can, else read
// into memory; open until the end, for the check that it still stands under
// its name once the texts have been read.
void openScannedIndex(const DataDir& dataDir, const PrefixKey& key, std::vector<IndexFile>& indexes) {
  IndexFile index;
  int failure = openIndexFile(dataDir, key, IndexAccess::inMemory, index);
  if (isNotThere(failure)) return;  // as a lookup: not found
  if (failure != kNoError) stopOnIndexOpenFailure(index, failure);
  indexes.push_back(std::move(index));
}

// False when a writer has put a new index in the place of one that was read:
// a slot named by the old one may hold another station's text by now.
bool closeIndexesStillNamed(std::vector<IndexFile>& indexes) {
  bool allStand = true;
  for (IndexFile& index : indexes) {
    if (!indexStillStands(index)) allStand = false;
    closeIndexFile(index);
  }
  return allStand;
}

// How an expansion can bring a piece of the manager's callsign into a decoded
// route: lying inside the callsign or holding it, or overlapping its end (the
// expansion's first k bytes are the callsign's last k: the byte before the
// expansion must then be the callsign's byte before those) or its start (the
// expansion's last k bytes are the callsign's first k: the byte after it must
// be the callsign's next). Bit k of a mask stands for k bytes.
struct Overlap {
  bool anywhere = false;
  std::uint32_t atEnd = 0;
  std::uint32_t atStart = 0;
  bool any() const { return anywhere || atEnd != 0 || atStart != 0; }
};

Overlap overlapOf(std::string_view expansion, std::string_view manager) {
  Overlap overlap;
  if (expansion.empty()) return overlap;
  overlap.anywhere =
      manager.find(expansion) != std::string_view::npos || expansion.find(manager) != std::string_view::npos;
  for (std::size_t k = 1; k < expansion.size() && k < manager.size(); ++k) {
    if (expansion.substr(0, k) == manager.substr(manager.size() - k)) overlap.atEnd |= std::uint32_t{1} << k;
    if (expansion.substr(expansion.size() - k) == manager.substr(0, k)) overlap.atStart |= std::uint32_t{1} << k;
  }
  return overlap;
}

// What the decoders put for each code; the callsign code c is each station's own.
struct ManagerClues {
  std::string_view manager;
  std::string_view expansion[26];
  bool isCode[26] = {};
  Overlap overlap[26];
};

ManagerClues cluesFor(std::string_view manager, std::vector<QslText>& expansions) {
  ManagerClues clues;
  clues.manager = manager;
  constexpr std::string_view kCodes = "abdekpqv";
  expansions.resize(kCodes.size());
  for (std::size_t k = 0; k < kCodes.size(); ++k) {
    char code = kCodes[k];
    expansions[k] = QslText(std::string_view(&code, 1));
    decodeQslText(expansions[k], Callsign());
    clues.expansion[code - 'a'] = expansions[k].view();
    clues.isCode[code - 'a'] = true;
    clues.overlap[code - 'a'] = overlapOf(expansions[k].view(), manager);
  }
  clues.isCode['c' - 'a'] = true;
  return clues;
}

// The first or last byte that an encoded byte decodes to; -1 when it decodes
// to nothing (the code c of an empty callsign).
int decodedEdge(char encodedByte, std::string_view callsign, const ManagerClues& clues, bool last) {
  if (encodedByte < 'a' || encodedByte > 'z' || !clues.isCode[encodedByte - 'a'])
    return static_cast<unsigned char>(encodedByte);
  std::string_view put = encodedByte == 'c' ? callsign : clues.expansion[encodedByte - 'a'];
  if (put.empty()) return -1;
  return static_cast<unsigned char>(last ? put.back() : put.front());
}

// False only when the decoded route cannot hold the manager's callsign: it is
// not in the stored text as it stands, and no code there can bring a piece of
// it with the bytes that stand beside the code. Exact whatever the decoding,
// since it only puts expansions in the place of codes, and its cut to 255
// characters only takes away.
bool mayNameManager(std::string_view encoded, const IndexRecord& record, const ManagerClues& clues) {
  const std::string_view manager = clues.manager;
  const char first = manager[0];
  std::string_view callsign;
  Overlap callsignOverlap;
  bool callsignLooked = false, callsignOverlapLooked = false;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == first) {
      std::size_t k = 1;
      while (k < manager.size() && i + k < encoded.size() && encoded[i + k] == manager[k]) ++k;
      if (k == manager.size()) return true;
      continue;
    }
    if (c < 'a' || c > 'z' || !clues.isCode[c - 'a']) continue;
    if (!callsignLooked) {  // the callsign is needed for c and for the bytes beside a code
      callsignLooked = true;
      callsign = record.callsign.view();
      callsign = callsign.substr(0, callsign.find('\0'));  // as trimKey cuts it
      for (char k : callsign)
        if (k >= 'a' && k <= 'z') return true;  // such a callsign makes codes of its own
    }
    if (c == 'c' && !callsignOverlapLooked) {
      callsignOverlapLooked = true;
      callsignOverlap = overlapOf(callsign, manager);
    }
    const Overlap& overlap = c == 'c' ? callsignOverlap : clues.overlap[c - 'a'];
    if (!overlap.any()) continue;
    if (overlap.anywhere) return true;
    int before = i > 0 ? decodedEdge(encoded[i - 1], callsign, clues, true) : -2;
    int after = i + 1 < encoded.size() ? decodedEdge(encoded[i + 1], callsign, clues, false) : -2;
    if (before == -1 || after == -1) return true;  // the byte beside lies further off: no judgement here
    for (std::size_t k = 1; k < manager.size(); ++k) {
      if ((overlap.atEnd >> k & 1) && before == static_cast<unsigned char>(manager[manager.size() - k - 1]))
        return true;
      if ((overlap.atStart >> k & 1) && after == static_cast<unsigned char>(manager[k])) return true;
    }
  }
  return false;
}

struct SlotVisit {
  std::int32_t slot;
  const IndexRecord* record;
};

// The visits in the order of their slots: one bucket a slot, since a slot is
// named by one record in a sound store; a sort when two records name one.
void putInSlotOrder(std::vector<SlotVisit>& visits) {
  std::int32_t highest = 0;
  for (const SlotVisit& visit : visits) highest = std::max(highest, visit.slot);
  std::vector<const IndexRecord*> bySlot(static_cast<std::size_t>(highest) + 1, nullptr);
  for (const SlotVisit& visit : visits) {
    const IndexRecord*& place = bySlot[static_cast<std::size_t>(visit.slot)];
    if (place != nullptr) {
      std::sort(visits.begin(), visits.end(), [](const SlotVisit& a, const SlotVisit& b) { return a.slot < b.slot; });
      return;
    }
    place = visit.record;
  }
  std::size_t k = 0;
  for (std::size_t slot = 0; slot < bySlot.size(); ++slot)
    if (bySlot[slot] != nullptr) visits[k++] = {static_cast<std::int32_t>(slot), bySlot[slot]};
}

// A stretch of one class's visits in slot order, the piece of the scan that
// a thread takes at a time; what it finds, and whether a visit lay past the
// end of the class file (the visits after it do too).
struct ScanPiece {
  int letter = 0;
  std::size_t begin = 0, end = 0;
  std::vector<ManagedStation> found;
  bool slotPastEnd = false;
};

// Pieces small enough to share a scan out evenly, large enough that each
// reads its class file in long runs.
constexpr std::size_t kVisitsPerPiece = 16384;
constexpr std::size_t kMostScanThreads = 8;

void scanPiece(File& classFile, const SizeClass& sizeClass, const std::vector<SlotVisit>& visits,
               const ManagerClues& clues, ScanPiece& piece, std::vector<char>& chunk) {
  const std::int64_t size = static_cast<std::int64_t>(sizeClass.recordSize);
  const std::int64_t slotsInFile = classFile.sizeWhenOpened / size;
  const std::int64_t chunkSlots = std::max<std::int64_t>(1, kClassReadChunk / sizeClass.recordSize);
  const std::int64_t lastSlot = visits[piece.end - 1].slot;
  std::int64_t chunkFirst = 0, chunkCount = 0;
  for (std::size_t v = piece.begin; v < piece.end; ++v) {
    const SlotVisit& visit = visits[v];
    if (visit.slot >= slotsInFile) {
      piece.slotPastEnd = true;
      break;  // the slots after it lie past the end too
    }
    if (visit.slot < chunkFirst || visit.slot >= chunkFirst + chunkCount) {
      chunkFirst = visit.slot;
      chunkCount = std::min(chunkSlots, std::min(lastSlot, slotsInFile - 1) - chunkFirst + 1);  // no further than the piece
      chunk.resize(static_cast<std::size_t>(chunkCount * size));
      readBytesAt(classFile, chunkFirst * size, chunk.data(), chunk.size());
    }
    std::string_view encoded = slotTextView(chunk.data() + (visit.slot - chunkFirst) * size, sizeClass);
    if (!mayNameManager(encoded, *visit.record, clues)) continue;
    Callsign callsign = trimKey(visit.record->callsign);
    QslText text(encoded);
    decodeQslText(text, callsign);
    if (!routeNamesManager(text.view(), clues.manager)) continue;
    ManagedStation station{callsign, visit.record->date, text};
    station.firstLine.cutTo(text.view().find('|'));
    piece.found.push_back(station);
  }
}

// Every class's visits read, shared out over a few threads; what they find in
// the order of class and slot, as one thread reading the classes in turn
// would find it. slotPastEnd names the first class file, in class order, that
// a visit lay past the end of: the scan stops on it only when the index that
// named it still stands.
std::vector<ManagedStation> visitClasses(const DataDir& dataDir, std::vector<SlotVisit> (&visits)[kClassCount],
                                         const ManagerClues& clues, std::string& slotPastEnd) {
  File classFiles[kClassCount];
  std::vector<ScanPiece> pieces;
  for (int letter = 0; letter < kClassCount; ++letter) {
    if (visits[letter].empty()) continue;
    SizeClass sizeClass = sizeClassAt(letter);
    int failure = openStoreFile(storePath(dataDir, classFileName(sizeClass).view()), Access::read, classFiles[letter]);
    if (isNotThere(failure)) continue;  // no texts of this class: as a lookup
    if (failure != kNoError) stopWithRuntimeError(failure, "opening", classFiles[letter].name);
    for (std::size_t begin = 0; begin < visits[letter].size(); begin += kVisitsPerPiece) {
      ScanPiece piece;
      piece.letter = letter;
      piece.begin = begin;
      piece.end = std::min(visits[letter].size(), begin + kVisitsPerPiece);
      pieces.push_back(std::move(piece));
    }
  }
  std::atomic<int> nextClass{0};
  runSideBySide(sharesFor(kClassCount, 1, kMostScanThreads), [&] {
    for (int letter = nextClass++; letter < kClassCount; letter = nextClass++)
      if (isOpen(classFiles[letter])) putInSlotOrder(visits[letter]);
  });
  std::atomic<std::size_t> nextPiece{0};
  runSideBySide(std::min(pieces.size(), sharesFor(pieces.size(), 1, kMostScanThreads)), [&] {
    std::vector<char> chunk;
    for (std::size_t p = nextPiece++; p < pieces.size(); p = nextPiece++) {
      ScanPiece& piece = pieces[p];
      scanPiece(classFiles[piece.letter], sizeClassAt(piece.letter),
                visits[piece.letter], clues, piece, chunk);
    }
  });
  std::vector<ManagedStation> found;
  std::vector<bool> pastEnd(kClassCount, false);
  for (ScanPiece& piece : pieces) {
    if (pastEnd[piece.letter]) continue;  // a visit before these lay past the end already
    found.insert(found.end(), piece.found.begin(), piece.found.end());
    if (piece.slotPastEnd) {
      pastEnd[piece.letter] = true;
      if (slotPastEnd.empty()) slotPastEnd = classFiles[piece.letter].name;
    }
  }
  for (File& classFile : classFiles)
    if (isOpen(classFile)) closeFile(classFile);
  return found;
}

}  // namespace

bool routeNamesManager(std::string_view route, std::string_view manager) {
  if (manager.empty()) return false;
  for (std::size_t at = route.find(kViaWord); at != std::string_view::npos; at = route.find(kViaWord, at + 1)) {
    if (at > 0 && isLetterOrDigit(route[at - 1])) continue;
    std::size_t call = at + kViaWord.size();
    if (call >= route.size() || route[call] != ' ') continue;
    while (call < route.size() && route[call] == ' ') ++call;
    if (route.substr(call, manager.size()) != manager) continue;
    std::size_t after = call + manager.size();
    if (after == route.size() || (!isLetterOrDigit(route[after]) && route[after] != '/')) return true;
  }
  return false;
}

namespace {

std::vector<ManagedStation> scanOnce(const DataDir& dataDir, const Callsign& manager, bool& indexesStood,
                                     std::string& slotPastEnd) {
  std::vector<std::string> names = storeFileNames(dataDir);
  std::vector<IndexFile> indexes;
  for (const std::string& name : names)
    if (std::optional<PrefixKey> key = indexFileKey(name)) openScannedIndex(dataDir, *key, indexes);
  // Each class's visits counted first, so that each list is made once at its size.
  std::size_t visitCount[kClassCount] = {};
  for (const IndexFile& index : indexes) {
    const IndexRecord* records = indexRecords(index);
    for (std::int64_t k = 0; k < index.recordCount; ++k)
      if (char letter = records[k].classLetter; letter >= 'A' && letter <= 'Z') ++visitCount[letter - 'A'];
  }
  std::vector<SlotVisit> visits[kClassCount];
  for (int letter = 0; letter < kClassCount; ++letter) visits[letter].reserve(visitCount[letter]);
  for (const IndexFile& index : indexes) {
    const IndexRecord* records = indexRecords(index);
    for (std::int64_t k = 0; k < index.recordCount; ++k) {
      std::optional<SizeClass> sizeClass = sizeClassOfLetter(records[k].classLetter);
      std::int32_t slot = slotNumberOf(records[k]);
      if (sizeClass && slot >= 0) visits[sizeClass->letter - 'A'].push_back({slot, &records[k]});
    }
  }
  std::vector<ManagedStation> found;
  std::vector<QslText> expansions;
  ManagerClues clues = cluesFor(manager.view(), expansions);
  if (!clues.manager.empty()) found = visitClasses(dataDir, visits, clues, slotPastEnd);
  indexesStood = closeIndexesStillNamed(indexes);
  return found;
}

}  // namespace

std::vector<ManagedStation> findStationsManagedBy(const DataDir& dataDir, const Callsign& manager) {
  bool indexesStood = false;
  std::vector<ManagedStation> found;
  std::string slotPastEnd;
  while (!indexesStood) {
    slotPastEnd.clear();
    found = scanOnce(dataDir, manager, indexesStood, slotPastEnd);
  }
  if (!slotPastEnd.empty()) stopWithRuntimeError(kReadError, "reading", slotPastEnd);  // as its lookup stops
  std::sort(found.begin(), found.end(), [](const ManagedStation& a, const ManagedStation& b) {
    return compareTexts(a.callsign, b.callsign) < 0;
  });
  return found;
}

}  // namespace qsl
