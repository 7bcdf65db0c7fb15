/*
 * Puts updates into callsign order within a memory bound, by an external merge sort. Added lines
 * are held in memory until growing would pass the bound, then written in order as a numbered run
 * file. The first read settles the source: the held lines alone if no run was written, else a
 * merge of the runs through a heap of readers. All lines must therefore be added before the first
 * read, and the sort must be ended to delete its run files.
 */
#include "store/sorted_updates.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"
#include "platform/error_numbers.h"
#include "platform/stop.h"

namespace qsl {

namespace {
constexpr std::size_t kRunBufferBytes = std::size_t{64} << 10;
// A record: the callsign, the date and the line, each after its length byte.
constexpr std::size_t kLongestRecord = 3 + Callsign::capacity + DateText::capacity + Line::capacity;
constexpr std::size_t kFirstBytes = 1024;
constexpr std::size_t kFirstLines = 32;

std::string runName(unsigned number) { return std::string(kSortRunPrefix) + std::to_string(number); }

StorePath runPath(const DataDir& dataDir, std::string_view name) {
  StorePath path = storePath(dataDir, name);
  if (path.error != kNoError) stopWithRuntimeError(path.error, "creating", name);
  return path;
}

// A run file being written.
struct RunWriter {
  File file;
  std::string pending;
};

void flushRun(RunWriter& writer) {
  if (int failure = writeBytesReporting(writer.file, writer.pending); failure != kNoError)
    stopWithRuntimeError(failure, "writing", writer.file.name);
  writer.pending.clear();
}

template <std::size_t N>
void putText(std::string& to, const Text<N>& text) {
  // The length goes first, so "QQ5BBS" is stored as a byte 6 and six characters; readRunRecord
  // takes the fields apart in the order putRecord wrote them.
  to.push_back(static_cast<char>(text.size()));
  to.append(text.view());
}

void putRecord(RunWriter& writer, std::string_view text, const Callsign& callsign, const DateText& date) {
  putText(writer.pending, callsign);
  putText(writer.pending, date);
  writer.pending.push_back(static_cast<char>(text.size()));
  writer.pending.append(text);
  if (writer.pending.size() >= kRunBufferBytes) flushRun(writer);
}

// A new run file, named after the runs before it.
std::string openRun(SortedUpdates& sorted, RunWriter& writer) {
  std::string name = runName(sorted.nextRunNumber++);
  StorePath path = runPath(sorted.dataDir, name);
  if (int failure = createStoreFileAfresh(path, writer.file); failure != kNoError)
    stopWithRuntimeError(failure, "creating", path.path.view());
  // putRecord flushes as soon as 64 KiB are reached, so the buffer never holds more than just
  // under that plus one record, and this one reservation lasts for the whole run.
  writer.pending.reserve(kRunBufferBytes + kLongestRecord);
  return name;
}

void closeRun(RunWriter& writer) {
  // The last records, short of a full buffer, are still only in memory; closing without this flush
  // would lose them.
  flushRun(writer);
  closeFile(writer.file);
}

void removeRun(const DataDir& dataDir, std::string_view name) {
  StorePath path = runPath(dataDir, name);
  if (int failure = removeStoreFile(path); failure != kNoError && failure != kFileNotFound)
    stopWithRuntimeError(failure, "deleting", path.path.view());
}

// At least one whole record in the buffer, unless the file has ended.
void refill(SortRunReader& reader) {
  std::size_t left = reader.buffer.size() - reader.at;
  if (reader.fileEnded || left >= kLongestRecord) return;
  // The unread tail moves to the front and the file is read in behind it: with 10 bytes left,
  // 65526 are asked for. This moves the buffer's contents, so a view into it does not outlast the
  // next refill.
  reader.buffer.erase(0, reader.at);
  reader.at = 0;
  reader.buffer.resize(kRunBufferBytes);
  std::size_t got = 0;
  int failure = readBytesAtReporting(reader.file, reader.nextOffset, reader.buffer.data() + left,
                                     kRunBufferBytes - left, got);
  if (failure != kNoError) stopWithRuntimeError(failure, "reading", reader.file.name);
  // Fewer bytes than asked for mean the end of the file, after which the buffer is drained without
  // further reads.
  reader.fileEnded = got < kRunBufferBytes - left;
  reader.nextOffset += static_cast<std::int64_t>(got);
  reader.buffer.resize(left + got);
}

// The next record as the current line; false at the file's end. A record cut
// short (the file shrank since it was written) is a read error.
bool readRunRecord(SortRunReader& reader) {
  refill(reader);
  const std::string& bytes = reader.buffer;
  if (reader.at == bytes.size()) return false;
  std::size_t at = reader.at;
  auto field = [&](std::string_view& value) {
    if (at >= bytes.size()) stopWithRuntimeError(kReadError, "reading", reader.file.name);
    // Through unsigned char, as a length of 200 in a signed char would be -56 and turn into a huge
    // size.
    std::size_t length = static_cast<unsigned char>(bytes[at++]);
    if (bytes.size() - at < length) stopWithRuntimeError(kReadError, "reading", reader.file.name);
    value = std::string_view(bytes.data() + at, length);
    at += length;
  };
  std::string_view callsign, date, text;
  field(callsign);
  field(date);
  field(text);
  reader.current.callsign.assign(callsign);
  reader.current.date.assign(date);
  reader.current.text = text;
  reader.at = at;
  return true;
}

// Whether reader a's line comes after reader b's: by callsign, then by run (the
// runs stand in file order).
struct LaterLine {
  const std::vector<std::unique_ptr<SortRunReader>>* readers;
  bool operator()(std::size_t a, std::size_t b) const {
    int order = compareTexts((*readers)[a]->current.callsign, (*readers)[b]->current.callsign);
    // The standard heap functions keep the greatest element in front, so "later" stands in for
    // "less" to bring the earliest line there. If readers 0 and 2 hold the same callsign, reader 0
    // comes out first.
    return order > 0 || (order == 0 && a > b);
  }
};

void pushReader(SortedUpdates& sorted, std::size_t index) {
  // The heap holds reader indexes and compares their current lines, so a reader must not advance
  // while its index is in the heap.
  sorted.heap.push_back(index);
  std::push_heap(sorted.heap.begin(), sorted.heap.end(), LaterLine{&sorted.readers});
}

void openReaders(SortedUpdates& sorted, const std::vector<std::string>& names) {
  sorted.readers.clear();
  sorted.heap.clear();
  // SIZE_MAX means that no line has been handed out yet, so no reader has to advance.
  sorted.lastTaken = SIZE_MAX;
  for (const std::string& name : names) {
    auto reader = std::make_unique<SortRunReader>();
    StorePath path = runPath(sorted.dataDir, name);
    if (int failure = openStoreFile(path, Access::read, reader->file); failure != kNoError)
      stopWithRuntimeError(failure, "opening", path.path.view());
    reader->buffer.reserve(kRunBufferBytes);
    sorted.readers.push_back(std::move(reader));
  }
  for (std::size_t i = 0; i < sorted.readers.size(); ++i)
    if (readRunRecord(*sorted.readers[i])) pushReader(sorted, i);
}

bool nextMergedLine(SortedUpdates& sorted, SortedUpdate& update) {
  // The reader of the line handed out last advances only now, not when its line was taken: its
  // buffer stays unchanged while the caller uses that line. A reader at its end is not pushed
  // again and so drops out of the merge.
  if (sorted.lastTaken != SIZE_MAX && readRunRecord(*sorted.readers[sorted.lastTaken]))
    pushReader(sorted, sorted.lastTaken);
  sorted.lastTaken = SIZE_MAX;
  if (sorted.heap.empty()) return false;
  std::pop_heap(sorted.heap.begin(), sorted.heap.end(), LaterLine{&sorted.readers});
  sorted.lastTaken = sorted.heap.back();
  sorted.heap.pop_back();
  update = sorted.readers[sorted.lastTaken]->current;
  return true;
}

void closeReaders(SortedUpdates& sorted, const std::vector<std::string>& names) {
  for (auto& reader : sorted.readers) closeFile(reader->file);
  sorted.readers.clear();
  sorted.heap.clear();
  for (const std::string& name : names) removeRun(sorted.dataDir, name);
}

// The lines held, in order, as the next run.
void spillHeld(SortedUpdates& sorted) {
  orderByCallsign(sorted.held);
  RunWriter writer;
  sorted.runNames.push_back(openRun(sorted, writer));
  for (const HeldUpdate& line : sorted.held.lines) putRecord(writer, sorted.held.text(line), line.callsign, line.date);
  closeRun(writer);
  sorted.held.lines.clear();
  sorted.held.bytes.clear();
}

// The first kMostRunsMerged runs merged into one, which takes their place.
void mergeFirstRuns(SortedUpdates& sorted) {
  std::vector<std::string> first(sorted.runNames.begin(), sorted.runNames.begin() + kMostRunsMerged);
  RunWriter writer;
  std::string merged = openRun(sorted, writer);
  openReaders(sorted, first);
  SortedUpdate update;
  while (nextMergedLine(sorted, update)) putRecord(writer, update.text, update.callsign, update.date);
  // The merged run is written out and closed before its sources are deleted; a failed write stops
  // the program with them still there.
  closeRun(writer);
  closeReaders(sorted, first);
  sorted.runNames.erase(sorted.runNames.begin(), sorted.runNames.begin() + kMostRunsMerged);
  // It goes in front because it holds the oldest lines, and position decides between equal
  // callsigns. If four runs were merged at a time, runs 0 to 5 would become 6, 4, 5.
  sorted.runNames.insert(sorted.runNames.begin(), merged);
}

void startReading(SortedUpdates& sorted) {
  sorted.reading = true;
  if (sorted.runNames.empty()) {
    orderByCallsign(sorted.held);
    return;
  }
  // Once one run exists, the remaining lines must become a run too, as the merge reads only from
  // files. Being the newest, it stands last.
  if (!sorted.held.lines.empty()) spillHeld(sorted);
  sorted.held = HeldUpdates{};  // its memory given back for the merge
  while (sorted.runNames.size() > kMostRunsMerged) mergeFirstRuns(sorted);
  openReaders(sorted, sorted.runNames);
}

std::size_t boundFromEnvironment() {
  std::optional<std::string_view> value = environmentValue(kSortBoundVariable);
  if (!value || value->empty()) return kSortMemoryBytes;
  std::string digits(*value);
  char* end = nullptr;
  unsigned long long bound = std::strtoull(digits.c_str(), &end, 10);
  // A value with anything after the digits, such as "5000x", or a zero gives the default bound.
  return *end == '\0' && bound > 0 ? static_cast<std::size_t>(bound) : kSortMemoryBytes;
}

std::size_t grownCapacity(std::size_t capacity, std::size_t needed, std::size_t first) {
  // A capacity of 1024 with 1100 needed gives 2048; with 3000 needed, doubling is too little and
  // 3000 is taken.
  return std::max({capacity * 2, needed, first});
}

}  // namespace

bool isSortRunName(std::string_view name) {
  // The bare prefix is refused here, since all_of is true for an empty number.
  if (!name.starts_with(kSortRunPrefix) || name.size() == kSortRunPrefix.size()) return false;
  std::string_view number = name.substr(kSortRunPrefix.size());
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void beginSortedUpdates(SortedUpdates& sorted, const DataDir& dataDir) {
  sorted.dataDir = dataDir;
  sorted.memoryBound = boundFromEnvironment();
  if (dataDir.folder == nullptr) return;
  std::vector<FolderEntry> entries;
  if (int failure = listFolder(*dataDir.folder, entries); failure != kNoError)
    stopWithRuntimeError(failure, "reading", dataDir.empty() ? "." : dataDir.view());
  // Run files left from an earlier use are deleted before new ones are made. This takes every run
  // name in the folder, so two sorts must not share it at the same time.
  for (const FolderEntry& entry : entries)
    if (isSortRunName(entry.name)) removeRun(dataDir, entry.name);
}

// The held lines and their index grow by doubling, each step checked against
// the bound with the old buffer still beside the new one; a step that would
// pass it writes the held lines out as a run instead, and the buffers are used
// again as they are.
void addSortedUpdate(SortedUpdates& sorted, const Line& line, const UpdateFields& fields) {
  HeldUpdates& held = sorted.held;
  std::size_t bytesNeeded = held.bytes.size() + line.size();
  bool bytesFull = bytesNeeded > held.bytes.capacity();
  bool linesFull = held.lines.size() == held.lines.capacity();
  if (bytesFull || linesFull) {
    std::size_t bytesCapacity = bytesFull ? grownCapacity(held.bytes.capacity(), bytesNeeded, kFirstBytes) : 0;
    std::size_t linesCapacity = linesFull ? grownCapacity(held.lines.capacity(), 0, kFirstLines) : 0;
    std::size_t inUse = held.bytes.capacity() + held.lines.capacity() * sizeof(HeldUpdate);
    // A buffer that does not grow adds 0. Growing the bytes from 1024 to 2048 counts as 3072, as
    // both exist during the copy.
    std::size_t afterGrowth = inUse + bytesCapacity + linesCapacity * sizeof(HeldUpdate);
    // With no line held there is nothing to write out, so the buffers grow even past the bound;
    // otherwise a very small bound would produce empty runs.
    if (afterGrowth > sorted.memoryBound && !held.lines.empty()) {
      spillHeld(sorted);
    } else {
      if (bytesFull) held.bytes.reserve(bytesCapacity);
      if (linesFull) held.lines.reserve(linesCapacity);
    }
  }
  holdUpdateLine(held, line, fields);
}

bool nextSortedUpdate(SortedUpdates& sorted, SortedUpdate& update) {
  if (!sorted.reading) startReading(sorted);
  if (!sorted.runNames.empty()) return nextMergedLine(sorted, update);
  if (sorted.nextHeld >= sorted.held.lines.size()) return false;
  const HeldUpdate& line = sorted.held.lines[sorted.nextHeld++];
  update.text = sorted.held.text(line);
  update.callsign = line.callsign;
  update.date = line.date;
  return true;
}

void endSortedUpdates(SortedUpdates& sorted) {
  // This also serves a sort given up early: if reading never began there are no readers to close,
  // but the run files are still deleted.
  closeReaders(sorted, sorted.runNames);
  sorted.runNames.clear();
  sorted.held = HeldUpdates{};
}

}  // namespace qsl
