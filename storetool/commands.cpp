/*
 * Runs the commands on the store and turns their results into printed lines and an exit code. main
 * finds a row of the table through findStoreCommand, checks the argument count against it and
 * calls its function with the words after the name, so the functions use their arguments without
 * counting them again. Results go to standard output and complaints through messageLine to
 * standard error, which keeps a redirected dump free of messages.
 */
#include "storetool/commands.h"

#include <limits>
#include <optional>
#include <vector>

#include "console/messages.h"
#include "platform/plural.h"
#include "platform/format.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/exit_codes.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "store/check.h"
#include "store/compact.h"
#include "store/delete_stations.h"
#include "store/dos_import.h"
#include "store/node_keys.h"
#include "store/station_line.h"
#include "store/station_order.h"

namespace qsl {
namespace {

void outLine(std::string_view line) {
  writeOut(line);
  writeOut("\n");
}

// Only the damage count decides: a finding not counted there is still printed but leaves the code
// at kExitDone.
int exitCodeOf(const CheckOutcome& outcome) { return outcome.damage > 0 ? kExitStoreFindings : kExitDone; }

// Every finding, then the summary.
CheckOutcome reportCheck(const DataDir& dataDir) {
  CheckOutcome outcome = checkStore(dataDir, [](const Finding& finding) { outLine(finding.line); });
  writeOut(summaryText(outcome.summary));
  return outcome;
}

int runCheck(const DataDir& dataDir, std::span<const std::string>) { return exitCodeOf(reportCheck(dataDir)); }

int runStats(const DataDir& dataDir, std::span<const std::string>) {
  writeOut(summaryText(storeSummary(dataDir)));
  return 0;
}

// The node's public key, for its partners' "partners.keys"; the pair is made
// on first use.
int runKey(const DataDir& dataDir, std::span<const std::string>) {
  NodeKey key;
  NodeKeyResult loaded = loadNodeKey(dataDir, key);
  switch (loaded.outcome) {
    case NodeKeyOutcome::ready:
    case NodeKeyOutcome::created: outLine(publicKeyText(key)); return 0;
    case NodeKeyOutcome::unreadable: stopWithRuntimeError(loaded.error, "reading", loaded.path);
    case NodeKeyOutcome::exposed:
      messageLine(format(messages::kQslstoreKeyExposed, {{"path", loaded.path}}));
      return 1;
    case NodeKeyOutcome::damaged:
      messageLine(format(messages::kQslstoreKeyDamaged, {{"path", loaded.path}}));
      return 1;
  }
  return 1;
}

std::string_view fidelityMessage(LineFidelity fidelity) {
  switch (fidelity) {
    case LineFidelity::lineTooLong: return messages::kDumpLineTooLong;
    case LineFidelity::fieldsChange: return messages::kDumpFieldsChange;
    case LineFidelity::callsignChanges: return messages::kDumpCallsignChanges;
    case LineFidelity::lineEndInText: return messages::kDumpLineBreakInText;
    case LineFidelity::exact: break;
  }
  return {};
}

int runDump(const DataDir& dataDir, std::span<const std::string>) {
  ClassReaders readers;
  bool allExact = true;
  // A return inside this callback leaves only the current station; allExact carries the trouble
  // past the walk to the exit code.
  forEachStation(dataDir, [&](const IndexRecord& record) {
    std::optional<QslText> text = storedText(dataDir, readers, record);
    if (!text) {
      messageLine(format(messages::kDumpTextUnreadable, {{"callsign", shownBytes(record.callsign.view())}}));
      allExact = false;
      return;
    }
    StationLine station = stationLine(record, *text);
    if (station.fidelity != LineFidelity::exact) {
      messageLine(format(fidelityMessage(station.fidelity), {{"callsign", shownBytes(record.callsign.view())}}));
      allExact = false;
    }
    // An inexact station has had its message by now; lineIsWritten decides whether its line goes
    // out as well.
    if (!lineIsWritten(station.fidelity)) return;
    writeOut(station.line);
    writeOut("\r\n");
  });
  closeClassReaders(readers);
  flushOut();
  return allExact ? kExitDone : kExitStoreFindings;
}

int runCompact(const DataDir& dataDir, std::span<const std::string>) {
  CompactOutcome outcome = compactStore(dataDir, [](const Finding& finding) { messageLine(finding.line); });
  if (outcome.refused) {
    messageLine(messages::kQslstoreDamagedNoCompact);
    return kExitStoreFindings;
  }
  for (int i = 0; i < kClassCount; ++i) {
    // The per-class arrays and sizeClassAt share the index i; a class without a file gets no line.
    if (!outcome.check.summary.classes[i].filePresent) continue;
    SizeClass sizeClass = sizeClassAt(i);
    std::string slots = format(forCount(outcome.slotsBefore[i], messages::kSlot, messages::kSlots),
                               {{"count", outcome.slotsBefore[i]}});
    std::string texts = format(forCount(outcome.moved[i], messages::kText, messages::kTexts), {{"count", outcome.moved[i]}});
    outLine(format(messages::kQslstoreClassCompacted, {{"letter", std::string_view(&sizeClass.letter, 1)},
                                                      {"file", classFileName(sizeClass).view()},
                                                      {"slots", slots},
                                                      {"after", outcome.slotsAfter[i]},
                                                      {"texts", texts}}));
  }
  outLine(format(forCount(outcome.indexFilesRewritten, messages::kQslstoreIndexFileRewritten,
                          messages::kQslstoreIndexFilesRewritten),
                 {{"count", outcome.indexFilesRewritten}}));
  return 0;
}

int runDelete(const DataDir& dataDir, std::span<const std::string> arguments) {
  // Each callsign as given; one not found so is looked for once more in upper
  // case, the form the readers answer for. A word longer than a callsign names
  // no station (cut, it could name another one): it is not found.
  std::vector<Callsign> asGiven, upperCased;
  for (const std::string& word : arguments) {
    // Too long a word becomes an empty callsign. Its upper-case form is empty too, so the second
    // pass below skips it as unchanged.
    Callsign callsign(word.size() > Callsign::capacity ? std::string_view() : std::string_view(word));
    asGiven.push_back(callsign);
    // Changes callsign itself, so the form as given has to be stored first.
    upperCaseInPlace(callsign);
    upperCased.push_back(callsign);
  }
  std::vector<bool> removed = deleteStations(dataDir, asGiven);
  std::vector<Callsign> second;
  // secondOf[k] is the position among the arguments of second[k]. For "W1AW qq2ab", both stored in
  // upper case, the first pass gives {true, false}; second then holds QQ2AB and secondOf holds 1,
  // so removedSecond[0] sets removed[1].
  std::vector<std::size_t> secondOf;
  for (std::size_t i = 0; i < asGiven.size(); ++i) {
    if (removed[i] || upperCased[i] == asGiven[i]) continue;
    second.push_back(upperCased[i]);
    secondOf.push_back(i);
  }
  std::vector<bool> removedSecond = deleteStations(dataDir, second);
  // Points at the spelling that was removed. The pointers reach into asGiven and upperCased, so
  // neither vector may grow from here on.
  std::vector<const Callsign*> shown(asGiven.size());
  for (std::size_t i = 0; i < asGiven.size(); ++i) shown[i] = &asGiven[i];
  for (std::size_t k = 0; k < second.size(); ++k)
    if (removedSecond[k]) {
      removed[secondOf[k]] = true;
      shown[secondOf[k]] = &upperCased[secondOf[k]];
    }
  bool allRemoved = true;
  for (std::size_t i = 0; i < asGiven.size(); ++i) {
    // A word not found is shown from the arguments, since its Callsign is empty when the word was
    // too long.
    std::string_view name = removed[i] ? shown[i]->view() : std::string_view(arguments[i]);
    outLine(format(removed[i] ? messages::kQslstoreRemoved : messages::kQslstoreNotFound, {{"callsign", shownBytes(name)}}));
    allRemoved = allRemoved && removed[i];
  }
  return allRemoved ? kExitDone : kExitStoreFindings;
}

int runImportDos(const DataDir& dataDir, std::span<const std::string> arguments) {
  DosImport outcome = importDosStore(dataDir, arguments[0]);
  if (outcome.refused) {
    messageLine(format(messages::kQslstoreImportRefused, {{"reason", shownBytes(outcome.refusal)}}));
    return kExitStoreFindings;
  }
  if (outcome.finishedEarlierRun) outLine(messages::kQslstoreImportFinished);
  for (const std::string& line : outcome.copied) outLine(shownBytes(line));
  if (outcome.emptyTextsMarked > 0)
    outLine(format(forCount(outcome.emptyTextsMarked, messages::kQslstoreEmptyTextMarked, messages::kQslstoreEmptyTextsMarked),
                   {{"count", outcome.emptyTextsMarked}}));
  // The store is checked after an import that was not refused, and damage found there sets the
  // exit code even though the copying went through.
  return exitCodeOf(reportCheck(dataDir));
}

// As an upper bound it lets through any number of arguments, since no size can exceed it.
constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
// Each row gives name, function, least and most arguments, and writes. main goes by the last one
// to choose between the writer lock with stop signals caught and the shared reader lock.
constexpr StoreCommandDef kCommands[] = {
    {"check", runCheck, 0, 0, false},           {"dump", runDump, 0, 0, false},
    {"compact", runCompact, 0, 0, true},        {"delete", runDelete, 1, kAny, true},
    {"import-dos", runImportDos, 1, 1, true},   {"stats", runStats, 0, 0, false},
    {"key", runKey, 0, 0, false},
};

}  // namespace

void messageLine(std::string_view line) {
  writeErr(line);
  writeErr("\n");
}

// main installs this for writing commands only. SIGTERM, number 15, gives exit code 128 + 15 =
// 143.
void stopOnSignal(int signalNumber) {
  messageLine(format(messages::kInterrupted, {{"signal", signalNumber}}));
  endProgram(kExitAfterSignal + signalNumber);
}

// The name must match exactly, case included. The pointer leads into the constant table, so it
// stays valid for the whole run.
const StoreCommandDef* findStoreCommand(std::string_view name) {
  for (const StoreCommandDef& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

}  // namespace qsl
