/*
 * Loads the partner list into the caller's vector and decides whether a mail's sender is among its
 * entries. Nothing is kept here between the two steps, so a changed file counts only after another
 * read.
 */
#include "store/server_list.h"

#include <memory>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {

constexpr std::size_t kShortestServerEntry = 2;

std::string_view withoutBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperCaseLetter(a[i]) != upperCaseLetter(b[i])) return false;
  return true;
}

}  // namespace

int readServerList(const DataDir& dataDir, std::vector<ServerEntry>& servers) {
  StorePath list = storePath(dataDir, kServerListFile);
  auto reader = std::make_unique<LineReader>();
  int failure = openStoreLines(list, *reader);
  if (failure != kNoError) return failure;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    // Entries are appended: what servers held before the call stays in front of them.
    if (line.size() >= kShortestServerEntry) servers.push_back(ServerEntry(line));
  }
  closeLineReader(*reader);
  return kNoError;
}

bool isPartner(const std::vector<ServerEntry>& servers, std::string_view senderCallsign) {
  std::string_view sender = senderCallsign.substr(0, senderCallsign.find('-'));
  // A sender such as "-3" leaves nothing before its dash; without this return it would match an
  // entry whose own callsign part is empty, such as ".EU".
  if (sender.empty()) return false;
  for (const ServerEntry& entry : servers) {
    std::string_view call = entry.view();
    call = withoutBlanks(call.substr(0, call.find('.')));
    if (sameLetters(call, sender)) return true;
  }
  return false;
}

}  // namespace qsl
