#include "merge/forward.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "platform/format.h"
#include "console/screen.h"
#include "merge/import_file.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "store/codec.h"
#include "store/server_list.h"
#include "store/update_line.h"

namespace qsl {
namespace {

constexpr std::size_t kUpdatesPerMessage = 41;

// A file of the forwarding that exists but cannot be opened stops the run with
// the run-time error report, "data.new" kept for a later run. False when the
// file does not exist.
bool foundForForwarding(int openFailure, const DataDir& dataDir, std::string_view name) {
  if (openFailure == kFileNotFound) return false;
  if (openFailure != kNoError) {
    StorePath path = storePath(dataDir, name);
    stopWithRuntimeError(openFailure, "opening", path.error == kNoError ? path.path.view() : name);
  }
  return true;
}

void appendLine(std::string& text, std::string_view line) { text.append(line).append("\r\n"); }

void appendDataLine(std::string& text, std::string_view line) {
  appendLine(text, guardedBodyLine(line));
}

// BEGIN DATA, the callsign line, the info's lines, END DATA and an empty line.
void appendUpdateBlock(std::string& body, std::string_view loggedLine, const DateText& runDate) {
  UpdateFields update = parseUpdateLine(loggedLine, runDate);
  decodeQslText(update.info, update.callsign);
  appendLine(body, "BEGIN DATA");
  std::string callsignLine(update.callsign.view());
  callsignLine.append(",").append(update.date.view()).append(",").append(update.by.view());
  appendDataLine(body, callsignLine);
  std::string_view info = update.info.view();
  for (std::size_t bar = info.find('|'); bar != std::string_view::npos; bar = info.find('|')) {
    appendDataLine(body, info.substr(0, bar));
    info.remove_prefix(bar + 1);
  }
  if (!info.empty()) appendDataLine(body, info);
  appendLine(body, "END DATA");
  appendLine(body, "");
}

// The message bodies, the same for every server: up to 41 update blocks, then /EX.
std::vector<std::string> messageBodies(LineReader& log, const DateText& runDate) {
  std::vector<std::string> bodies;
  std::string body;
  std::size_t updates = 0;
  while (!atEndOfLines(log)) {
    if (updates == kUpdatesPerMessage) {
      appendLine(body, "/EX");
      bodies.push_back(std::move(body));
      body.clear();
      updates = 0;
    }
    appendUpdateBlock(body, readLine(log).view(), runDate);
    ++updates;
  }
  appendLine(body, "/EX");
  bodies.push_back(std::move(body));
  return bodies;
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

}  // namespace

int forwardUpdates(const DataDir& dataDir, const DateText& runDate, const FbbConfig& fbb) {
  std::vector<ServerEntry> servers;
  if (!foundForForwarding(readServerList(dataDir, servers), dataDir, kServerListFile)) return 0;

  StorePath logPath = storePath(dataDir, kAppliedLogFile);
  auto log = std::make_unique<LineReader>();
  int opened = openStoreLines(logPath, *log);
  if (!foundForForwarding(opened, dataDir, kAppliedLogFile)) return 0;
  if (atEndOfLines(*log)) {
    closeLineReader(*log);
    removeStoreFileOrStop(logPath);
    return 0;
  }
  std::vector<std::string> bodies = messageBodies(*log, runDate);
  closeLineReader(*log);
  if (servers.empty()) return 0;

  ImportAppend import;
  if (!beginImportAppend(fbb.mailImportPath.view(), import)) {
    screenLine(format(messages::kImportLocked, {{"lock", import.lockPath}}));
    return kExitImportLocked;
  }
  for (const ServerEntry& server : servers) {
    std::string header = messageHeader(server, fbb.bbsCall);
    for (const std::string& body : bodies) {
      appendImportText(import, header);
      appendImportText(import, body);
    }
  }
  endImportAppend(import);
  return 0;
}

}  // namespace qsl
