// Update lines brought into callsign order within a fixed bound of memory, for
// qslmerge's cleaning of "data.in", whatever the file's size.
//
// The lines are held in memory (update_order.h) while they fit the bound, and
// then sorted there: a daily merge touches no file for its ordering. Past the
// bound, each full load is sorted and written to a run file of its own inside
// DataDir ("qslsort.1", "qslsort.2", ...: file_names.h), and the runs are merged
// back, at most kMostRunsMerged at a time (more are first merged into longer
// runs). Either way the lines come out in the same order: by callsign (byte
// order), the lines of one callsign in their file order.
//
// Run files are made afresh for the run (createStoreFileAfresh), removed at its
// end, and any that a stopped run left are removed when the next one begins. They
// are work files only: never synced, never read by any other program.
//
// The bound is kSortMemoryBytes; a test sets another with the environment
// variable QSL_TEST_SORT_BYTES (a number of bytes), so that small files spill too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/text.h"
#include "store/file_names.h"
#include "store/update_line.h"
#include "store/update_order.h"

namespace qsl {

constexpr std::size_t kSortMemoryBytes = std::size_t{32} << 20;
constexpr std::size_t kMostRunsMerged = 64;
constexpr const char* kSortBoundVariable = "QSL_TEST_SORT_BYTES";

// One line in callsign order: its text as read (valid until the next line is
// taken) with its parsed callsign and date.
struct SortedUpdate {
  std::string_view text;
  Callsign callsign;
  DateText date;
};

// One run file read back, record by record.
struct SortRunReader {
  File file;
  std::string buffer;
  std::size_t at = 0;
  std::int64_t nextOffset = 0;
  bool fileEnded = false;
  SortedUpdate current;
};

struct SortedUpdates {
  DataDir dataDir;
  std::size_t memoryBound = kSortMemoryBytes;
  HeldUpdates held;
  std::vector<std::string> runNames;  // in the order of the lines they hold
  unsigned nextRunNumber = 1;
  // Reading back: the held lines in order, or the runs merged.
  bool reading = false;
  std::size_t nextHeld = 0;
  std::vector<std::unique_ptr<SortRunReader>> readers;
  std::vector<std::size_t> heap;  // of readers, the least line on top
  std::size_t lastTaken = SIZE_MAX;
};

// Left-over run files of a stopped run removed; nothing held yet.
void beginSortedUpdates(SortedUpdates& sorted, const DataDir& dataDir);
// One line as read, with the fields parsed from it.
void addSortedUpdate(SortedUpdates& sorted, const Line& line, const UpdateFields& fields);
// Every line added: from here on they are taken in order.
bool nextSortedUpdate(SortedUpdates& sorted, SortedUpdate& update);
// The run files removed; a failure stops the program.
void endSortedUpdates(SortedUpdates& sorted);

// Whether a name is one of the run files.
bool isSortRunName(std::string_view name);

}  // namespace qsl
