/*
 * Keeps the node's memory of its partners in three line files of the DataDir. noteReceivedMail
 * appends what a heard message brought, readNetworkState loads all three files into one
 * NetworkState, and noteForwarded writes the partners back and drops what is settled. Both writers
 * hold the spool lock while they write; the reader takes none. Lines may therefore be appended
 * between the reading and noteForwarded, which is why that one reads the two appended files again
 * instead of writing them from the state.
 */
#include "store/network_state.h"

#include <fcntl.h>

#include <cstdlib>

#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/stop.h"
#include "store/lookup.h"
#include "store/mail_lines.h"
#include "store/node_keys.h"
#include "store/own_files.h"
#include "store/received_updates.h"
#include "platform/text.h"
#include "store/update_line.h"

namespace qsl {
namespace {

// The lines of a file of ours; none when it is not there.
std::vector<std::string> linesOf(const File& folder, std::string_view name, const DataDir& dataDir) {
  // A missing file gives the same as an empty one. Other read failures stop the program here, so
  // the callers have no failure to check.
  std::string bytes;
  int failure = readFileIn(folder, name, bytes, 256 << 20);
  if (failure != kNoError && failure != kFileNotFound)
    stopWithRuntimeError(failure, "reading", storePath(dataDir, name).path.view());
  std::vector<std::string> lines = splitMailLines(bytes);
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  return lines;
}

// The last line is ended too, so that a later append starts on a line of its own.
std::string joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes.append(line).append("\r\n");
  return bytes;
}

// The store's date for the callsign is later than `date`.
bool storeHasNewer(StoreReader& reader, std::string_view callsign, std::string_view date) {
  // False for a callsign without a record and for equal dates: an answer is due only when the
  // store has something later to give.
  Callsign query(callsign);
  IndexRecord found;
  if (!findIndexRecord(reader, query, found)) return false;
  return compareDates(found.date, DateText(date)) > 0;
}

// An entry goes once its update is neither in "data.new" (a later run
// forwards it again) nor younger than a day (it may still wait in the spool
// or "data.in" for its merge).
int pruneReceivedFrom(const File& folder, const DataDir& dataDir, const std::set<std::string>& loggedKeys) {
  std::vector<std::string> entries = linesOf(folder, kReceivedFromFile, dataDir);
  std::size_t before = entries.size();
  std::int64_t dayAgo = secondsNow() - 24 * 60 * 60;
  // In "AA1A BB2B,D 1000" the blanks are at 4 and 11, so the key looked up is "BB2B,D" and the
  // time 1000. A line with fewer than two blanks is dropped.
  std::erase_if(entries, [&](const std::string& line) {
    std::size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string::npos || first == last) return true;
    bool logged = loggedKeys.count(line.substr(first + 1, last - first - 1)) != 0;
    return !logged && std::atoll(line.c_str() + last + 1) < dayAgo;
  });
  // Lines are only ever removed above, so an equal count means the file is unchanged and need not
  // be written.
  if (entries.size() == before) return kNoError;
  return entries.empty() ? removeFileIn(folder, kReceivedFromFile)
                         : replaceFileIn(folder, kReceivedFromFile, joined(entries), 0666);
}

}  // namespace

std::string partnerCallOf(std::string_view senderOrEntry) {
  // For example " aa1a-8.bb" is cut at the dot, then at the hyphen, trimmed and raised to "AA1A".
  // Both files and lookups use this form, so two spellings of one partner must not differ here.
  std::string_view call = senderOrEntry.substr(0, senderOrEntry.find('.'));
  call = call.substr(0, call.find('-'));
  while (!call.empty() && static_cast<unsigned char>(call.front()) <= ' ') call.remove_prefix(1);
  while (!call.empty() && static_cast<unsigned char>(call.back()) <= ' ') call.remove_suffix(1);
  std::string upper(call);
  for (char& c : upper) c = upperCaseLetter(c);
  return upper;
}

int noteReceivedMail(const DataDir& dataDir, const PartnerMail& mail) {
  if (!mailIsHeard(mail.trust) || mail.updates.empty()) return kNoError;
  std::string partner = partnerCallOf(mail.sender);
  std::string received, answers;
  StoreReader reader;
  openStoreReader(reader, dataDir);
  for (const auto& [callsign, date] : mail.updates) {
    received.append(partner).append(" ").append(callsign).append(",").append(date).append(" ");
    received.append(std::to_string(secondsNow())).append("\r\n");
    if (storeHasNewer(reader, callsign, date)) answers.append(partner).append(" ").append(callsign).append("\r\n");
  }
  // The store is looked up before the lock is taken, so the lock is held for the two appends
  // alone.
  closeStoreReader(reader);
  HeldLock lock;
  if (!takeSpoolLockBriefly(dataDir, lock)) return kAccessDenied;
  AppendFailure failure = appendStoreLines(storePath(dataDir, kReceivedFromFile), received);
  // Answers are written only once the received lines held; the first failure is the one returned.
  if (failure.error == kNoError && !answers.empty())
    failure = appendStoreLines(storePath(dataDir, kAnswersDueFile), answers);
  releaseLock(lock);
  return failure.error;
}

NetworkState readNetworkState(const DataDir& dataDir) {
  NetworkState state;
  File folder;
  int failure = openDataDirFolder(dataDir, folder);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", dataDir.view());
  // The seconds are cut off, so the same update noted twice from one partner becomes a single
  // entry.
  for (const std::string& line : linesOf(folder, kReceivedFromFile, dataDir))
    state.receivedFrom.insert(line.substr(0, line.rfind(' ')));
  for (const std::string& line : linesOf(folder, kAnswersDueFile, dataDir)) {
    std::size_t blank = line.find(' ');
    if (blank != std::string::npos) state.answersDue[line.substr(0, blank)].insert(line.substr(blank + 1));
  }
  File probe;
  // linesOf gives no lines for a missing and for an empty file alike, so the file's presence needs
  // a probe of its own.
  state.stateFound = openFileIn(folder, kPartnersStateFile, O_RDONLY, 0, probe) == kNoError;
  if (state.stateFound) closeFileReporting(probe);
  for (const std::string& line : linesOf(folder, kPartnersStateFile, dataDir)) {
    std::size_t comma = line.find(',');
    if (comma == std::string::npos) {
      state.complete.insert(line);
    } else {
      // "AA1A,BB2B" gives AA1A the last callsign BB2B; "AA1A," gives it an empty one, meaning none
      // yet.
      state.catchingUp[line.substr(0, comma)] = line.substr(comma + 1);
    }
  }
  closeFileReporting(folder);
  return state;
}

int noteForwarded(const DataDir& dataDir, const NetworkState& state,
                  const std::vector<std::pair<std::string, std::string>>& answersSent,
                  const std::set<std::string>& loggedKeys) {
  std::vector<std::string> partners;
  for (const std::string& partner : state.complete) partners.push_back(partner);
  for (const auto& [partner, last] : state.catchingUp) partners.push_back(partner + "," + last);
  HeldLock lock;
  if (!takeSpoolLockBriefly(dataDir, lock)) return kAccessDenied;
  File folder;
  int failure = openDataDirFolder(dataDir, folder);
  // Written even when no partner is listed, unlike the other two files, which are removed when
  // empty: the presence of this one has a meaning to readNetworkState.
  if (failure == kNoError) failure = replaceFileIn(folder, kPartnersStateFile, joined(partners), 0666);
  if (failure == kNoError && !answersSent.empty()) {
    std::set<std::string> sent;
    // Built just as the lines of the file are, since the match below is on the whole line.
    for (const auto& [partner, callsign] : answersSent) sent.insert(partner + " " + callsign);
    std::vector<std::string> due = linesOf(folder, kAnswersDueFile, dataDir);
    std::erase_if(due, [&sent](const std::string& line) { return sent.count(line) != 0; });
    failure = due.empty() ? removeFileIn(folder, kAnswersDueFile)
                          : replaceFileIn(folder, kAnswersDueFile, joined(due), 0666);
  }
  if (failure == kNoError) failure = pruneReceivedFrom(folder, dataDir, loggedKeys);
  if (isOpen(folder)) closeFileReporting(folder);
  releaseLock(lock);
  return failure;
}

}  // namespace qsl
