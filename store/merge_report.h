// What the index merge has to say as it goes, handed to the program that
// shows it in its own words: the store itself writes nothing to the screen and
// ends no program.
//
// The merge says a line per index record written (its callsign), a line for an
// update it passes over (a date too far ahead, a callsign that can name no
// index file), and a storage failure that ends the run (a class file the system
// refuses, a temporary index that did not close). Its lines go out in order
// through ShownLines: straight to the program, or, while a commit is on its way
// to the disk, held by the merge and handed over once that commit has held.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"
#include "store/update_line.h"

namespace qsl {

enum class StorageFailureKind {
  directoryFull,      // a class file the system refused to open (5)
  diskReadError,      // ... that could not be read (100)
  diskFull,           // ... for which there was no room (101)
  notProperlyClosed,  // a temporary index whose close failed
};
struct StorageFailure {
  StorageFailureKind kind = StorageFailureKind::directoryFull;
  int errorNumber = 0;  // the run's exit code
};

struct MergeReport {
  bool recordLinesShown = true;     // false: a quiet run, the messages only
  std::string_view lineEnd = "\n";  // what ends each line on the program's screen

  virtual ~MergeReport() = default;
  virtual std::string futureDateLine(const UpdateFields& fields) const = 0;
  virtual std::string skippedCallsignLine(const Callsign& callsign) const = 0;
  // Lines as they are shown, each already ended.
  virtual void show(std::string_view endedLines) = 0;
  // Shows the failure and ends the program with its error number.
  [[noreturn]] virtual void endOnStorageFailure(const StorageFailure& failure) = 0;
};

// The merge's lines on their way to the report, in order.
struct ShownLines {
  MergeReport* report = nullptr;  // null: nothing is shown
  bool holding = false;           // while a commit is on its way
  std::string held;               // the lines shown meanwhile, each ended
};

inline bool recordLinesShown(const ShownLines& shown) {
  return shown.report != nullptr && shown.report->recordLinesShown;
}
// Lines already ended (record lines of many records at once).
inline void showEndedLines(ShownLines& shown, std::string_view lines) {
  if (shown.report == nullptr || lines.empty()) return;
  if (shown.holding) shown.held.append(lines);
  else shown.report->show(lines);
}
inline void showLine(ShownLines& shown, std::string_view line) {
  if (shown.report == nullptr) return;
  if (shown.holding) {
    shown.held.append(line).append(shown.report->lineEnd);
  } else {
    std::string ended(line);
    shown.report->show(ended.append(shown.report->lineEnd));
  }
}
inline void showRecordLine(ShownLines& shown, std::string_view callsign) {
  if (recordLinesShown(shown)) showLine(shown, callsign);
}

}  // namespace qsl
