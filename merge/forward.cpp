#include "merge/forward.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "platform/plural.h"
#include "platform/format.h"
#include "console/screen.h"
#include "merge/import_file.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/line_reader.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "store/codec.h"
#include "store/mail_lines.h"
#include "store/network_settings.h"
#include "store/network_state.h"
#include "store/node_keys.h"
#include "store/server_list.h"
#include "store/station_line.h"
#include "store/station_order.h"
#include "store/update_line.h"

namespace qsl {
namespace {

constexpr std::size_t kUpdatesPerMessage = 41;

// A "data.new" that exists but cannot be opened stops the run with the run-time
// error report naming it, the file kept for a later run. False when it does not
// exist.
bool foundForForwarding(int openFailure, const DataDir& dataDir) {
  if (openFailure == kFileNotFound) return false;
  if (openFailure != kNoError)
    stopWithRuntimeError(openFailure, "opening", shownStoreName(dataDir, kAppliedLogFile));
  return true;
}

void appendLine(std::string& text, std::string_view line) { text.append(line).append("\r\n"); }

// One update as it travels: its fields as parsed, the info in plain words.
struct Outgoing {
  UpdateFields fields;
  std::string receivedKey;  // "CALLSIGN,DATE", as received.from names it
};

// A receiver takes a date of exactly six bytes without "/" and a supplier of
// 1 to 7 bytes (partner_mail.h): another date would come back otherwise.
bool canTravel(const UpdateFields& update) {
  return !update.callsign.empty() && update.date.size() == DateText::capacity && !update.date.contains('/') &&
         !update.by.empty();
}

Outgoing outgoingOf(std::string_view updateLine, const DateText& runDate) {
  Outgoing update;
  update.fields = parseUpdateLine(updateLine, runDate);
  update.receivedKey = update.fields.callsign.str() + "," + update.fields.date.str();
  decodeQslText(update.fields.info, update.fields.callsign);
  return update;
}

// BEGIN DATA, the callsign line, the info's lines, END DATA and an empty line.
void appendUpdateBlock(std::vector<std::string>& lines, const UpdateFields& update) {
  lines.emplace_back(kBeginDataLine);
  std::string callsignLine(update.callsign.view());
  callsignLine.append(",").append(update.date.view()).append(",").append(update.by.view());
  lines.push_back(lineForMail(callsignLine));
  for (std::string& line : infoLinesForMail(update.info.view())) lines.push_back(std::move(line));
  lines.emplace_back(kEndDataLine);
  lines.emplace_back("");
}

// The four header lines of every message to one server.
std::string messageHeader(const ServerEntry& server, const BbsCall& bbsCall) {
  std::string destination = "SP DX @ ";
  destination.append(server.view()).append(" < ").append(bbsCall.view());
  std::string header;
  appendLine(header, destination);
  appendLine(header, messages::kMailSubject);
  appendLine(header, messages::kMailProgramLine);
  appendLine(header, "");
  return header;
}

// A whole message: the header, the blocks, the signature over them, "/EX".
std::string signedMessage(const std::string& header, const std::vector<std::string>& blockLines,
                          const NodeKey& key, const BbsCall& bbsCall) {
  std::string time = signingTimeNow();
  std::vector<std::string> covered(blockLines.begin(), blockLines.end() - 1);  // up to the last END DATA
  std::string signature = signatureOf(key, signedText(bbsCall.view(), time, covered));
  std::string message = header;
  for (const std::string& line : blockLines) appendLine(message, line);
  appendLine(message, std::string(kSignatureLineTag) + bbsCall.str() + " " + time);
  appendLine(message, std::string(kSignatureFirstHalfTag) + signature.substr(0, signature.size() / 2));
  appendLine(message, std::string(kSignatureSecondHalfTag) + signature.substr(signature.size() / 2));
  appendLine(message, "/EX");
  return message;
}

// The node's key; a key that is there but cannot be used stops the run with
// nothing forwarded, "data.new" kept: mail never goes out unsigned.
NodeKey nodeKeyForSigning(const DataDir& dataDir) {
  NodeKey key;
  NodeKeyResult loaded = loadNodeKey(dataDir, key);
  switch (loaded.outcome) {
    case NodeKeyOutcome::ready:
    case NodeKeyOutcome::created: return key;
    case NodeKeyOutcome::unreadable: stopWithRuntimeError(loaded.error, "reading", loaded.path);
    case NodeKeyOutcome::exposed:
      screenLine(format(messages::kNodeKeyExposed, {{"path", loaded.path}}));
      break;
    case NodeKeyOutcome::damaged:
      screenLine(format(messages::kNodeKeyDamaged, {{"path", loaded.path}}));
      break;
  }
  endProgram(kExitNodeKeyUnusable);
}

// The stations the answers and the new partners' shares need, in one walk of
// the store: answers by callsign, each catching-up partner's next share after
// the last callsign it has. A partner whose share reaches the store's end is
// complete.
struct StoreShares {
  std::map<std::string, Outgoing> answers;                   // by callsign
  std::map<std::string, std::vector<Outgoing>> newPartner;   // by partner
  std::map<std::string, bool> reachedEnd;                    // by partner
};

StoreShares sharesFromStore(const DataDir& dataDir, const DateText& runDate, const NetworkState& state,
                            std::size_t sharePerRun) {
  StoreShares shares;
  std::set<std::string> wanted;
  for (const auto& [partner, callsigns] : state.answersDue) wanted.insert(callsigns.begin(), callsigns.end());
  for (const auto& [partner, last] : state.catchingUp) shares.reachedEnd[partner] = true;
  if (wanted.empty() && state.catchingUp.empty()) return shares;
  ClassReaders readers;
  forEachStation(dataDir, [&](const IndexRecord& record) {
    std::string callsign = record.callsign.str();
    bool answer = wanted.count(callsign) != 0;
    bool share = false;
    for (const auto& [partner, last] : state.catchingUp)
      if (callsign > last && shares.newPartner[partner].size() <= sharePerRun) share = true;
    if (!answer && !share) return;
    std::optional<QslText> text = storedText(dataDir, readers, record);
    if (!text) return;
    StationLine station = stationLine(record, *text);
    if (!lineIsWritten(station.fidelity)) return;
    Outgoing update = outgoingOf(station.line, runDate);
    if (answer) shares.answers[callsign] = update;
    for (const auto& [partner, last] : state.catchingUp) {
      std::vector<Outgoing>& taken = shares.newPartner[partner];
      if (callsign <= last) continue;
      if (taken.size() == sharePerRun) {
        shares.reachedEnd[partner] = false;  // one more than the share: there is more
        continue;
      }
      if (taken.size() < sharePerRun) taken.push_back(update);
    }
  });
  closeClassReaders(readers);
  return shares;
}

// The updates for one partner: every logged one it did not send us, the
// answers due to it, its share of the store when it is new.
std::vector<const Outgoing*> updatesFor(const std::string& partner, const std::vector<Outgoing>& logged,
                                        const NetworkState& state, const StoreShares& shares,
                                        std::vector<std::pair<std::string, std::string>>& answersSent) {
  std::vector<const Outgoing*> updates;
  for (const Outgoing& update : logged)
    if (state.receivedFrom.count(partner + " " + update.receivedKey) == 0) updates.push_back(&update);
  auto due = state.answersDue.find(partner);
  if (due != state.answersDue.end())
    for (const std::string& callsign : due->second) {
      answersSent.emplace_back(partner, callsign);
      auto answer = shares.answers.find(callsign);
      if (answer != shares.answers.end()) updates.push_back(&answer->second);
    }
  auto share = shares.newPartner.find(partner);
  if (share != shares.newPartner.end())
    for (const Outgoing& update : share->second) updates.push_back(&update);
  return updates;
}

// The partners as "partners.state" will name them after this run.
void advancePartners(NetworkState& state, const std::vector<std::string>& partners, const StoreShares& shares) {
  NetworkState next = state;
  next.complete.clear();
  next.catchingUp.clear();
  for (const std::string& partner : partners) {
    if (!state.stateFound || state.complete.count(partner)) {
      next.complete.insert(partner);
      continue;
    }
    auto share = shares.newPartner.find(partner);
    bool started = state.catchingUp.count(partner) != 0;
    if (started && shares.reachedEnd.at(partner)) {
      next.complete.insert(partner);
    } else if (started && share != shares.newPartner.end() && !share->second.empty()) {
      next.catchingUp[partner] = share->second.back().fields.callsign.str();
    } else {
      next.catchingUp[partner] = started ? state.catchingUp.at(partner) : "";
    }
  }
  state = next;
}

std::vector<Outgoing> loggedUpdates(LineReader& log, const DateText& runDate, std::size_t& cannotTravel) {
  std::vector<Outgoing> logged;
  while (!atEndOfLines(log)) {
    Outgoing update = outgoingOf(readLine(log).view(), runDate);
    if (canTravel(update.fields)) {
      logged.push_back(std::move(update));
    } else {
      ++cannotTravel;
    }
  }
  return logged;
}

}  // namespace

int forwardUpdates(const DataDir& dataDir, const DateText& runDate, const FbbConfig& fbb) {
  std::vector<ServerEntry> servers;
  if (!readServerListOrStop(dataDir, servers)) return 0;

  std::vector<Outgoing> logged;
  std::size_t cannotTravel = 0;
  StorePath logPath = storePath(dataDir, kAppliedLogFile);
  auto log = std::make_unique<LineReader>();
  int opened = openStoreLines(logPath, *log);
  if (foundForForwarding(opened, dataDir)) {
    bool empty = atEndOfLines(*log);
    logged = loggedUpdates(*log, runDate, cannotTravel);
    closeLineReader(*log);
    if (empty) removeStoreFileOrStop(logPath);
  }
  if (cannotTravel > 0)
    screenLine(format(messages::kCannotTravel,
                      {{"updates", format(forCount(cannotTravel, messages::kUpdate, messages::kUpdates),
                                          {{"count", cannotTravel}})}}));
  if (servers.empty()) return 0;

  NetworkState state = readNetworkState(dataDir);
  std::vector<std::string> partners;
  for (const ServerEntry& server : servers) partners.push_back(partnerCallOf(server.view()));
  for (const std::string& partner : partners)
    if (state.stateFound && !state.complete.count(partner) && !state.catchingUp.count(partner))
      state.catchingUp[partner] = "";  // new: its share starts with this run
  NetworkSettings settings = readNetworkSettings(dataDir);
  StoreShares shares =
      sharesFromStore(dataDir, runDate, state, static_cast<std::size_t>(settings.newPartnerUpdatesPerRun));

  std::vector<std::pair<std::string, std::string>> answersSent;
  std::vector<std::string> mail;
  std::vector<std::string> reports;
  std::unique_ptr<NodeKey> key;
  for (std::size_t s = 0; s < servers.size(); ++s) {
    std::vector<const Outgoing*> updates = updatesFor(partners[s], logged, state, shares, answersSent);
    if (updates.empty()) continue;
    if (!key) key = std::make_unique<NodeKey>(nodeKeyForSigning(dataDir));
    std::string header = messageHeader(servers[s], fbb.bbsCall);
    std::size_t messageCount = 0;
    for (std::size_t first = 0; first < updates.size(); first += kUpdatesPerMessage) {
      std::vector<std::string> blockLines;
      for (std::size_t i = first; i < updates.size() && i < first + kUpdatesPerMessage; ++i)
        appendUpdateBlock(blockLines, updates[i]->fields);
      mail.push_back(signedMessage(header, blockLines, *key, fbb.bbsCall));
      ++messageCount;
    }
    std::string updateCount =
        format(forCount(updates.size(), messages::kUpdate, messages::kUpdates), {{"count", updates.size()}});
    std::string messageWords =
        format(forCount(messageCount, messages::kMessage, messages::kMessages), {{"count", messageCount}});
    reports.push_back(
        format(messages::kSentToPartner, {{"partner", partners[s]}, {"updates", updateCount}, {"messages", messageWords}}));
  }

  if (!mail.empty()) {
    ImportAppend import;
    if (!beginImportAppend(fbb.mailImportPath.view(), import)) {
      screenLine(format(messages::kImportLocked, {{"lock", import.lockPath}}));
      return kExitImportLocked;
    }
    for (const std::string& message : mail) appendImportText(import, message);
    endImportAppend(import);
  }
  for (const std::string& report : reports) screenLine(report);
  advancePartners(state, partners, shares);
  std::set<std::string> loggedKeys;
  for (const Outgoing& update : logged) loggedKeys.insert(update.receivedKey);
  int failure = noteForwarded(dataDir, state, answersSent, loggedKeys);
  if (failure != kNoError) stopWithRuntimeError(failure, "writing", storePath(dataDir, kPartnersStateFile).path.view());
  return 0;
}

}  // namespace qsl
