#include "merge/dedup.h"

#include <memory>
#include <string_view>

#include "console/merge_screen.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"
#include "store/index_merge.h"
#include "store/update_line.h"
#include "store/sorted_updates.h"

namespace qsl {
namespace {

constexpr std::size_t kShortestUpdateLine = 10;

// Every line long enough to be an update, lines without a callsign too; none
// dated more than a day ahead, which could otherwise win its group and take the
// station's valid update down with it.
void readUpdateLines(LineReader& reader, const DateText& runDate, SortedUpdates& sorted) {
  DateText latestAccepted = latestAcceptedDate(runDate);
  UpdateFields fields;
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    if (line.size() < kShortestUpdateLine) continue;
    parseUpdateLine(line.view(), runDate, fields);
    if (!fields.callsign.empty() && refuseFutureUpdate(fields, latestAccepted)) continue;
    addSortedUpdate(sorted, line, fields);
  }
}

// The line rebuilt from its fields, with one trailing "|" of the info dropped.
Line rebuiltLine(std::string_view asRead, const DateText& runDate) {
  UpdateFields fields = parseUpdateLine(asRead, runDate);
  if (!fields.info.empty() && fields.info[fields.info.size() - 1] == '|') fields.info.cutTo(fields.info.size() - 1);
  return formatUpdateLine(fields);
}

// The lines of one callsign, as they come in order: the winner (the latest
// date, the first of them on equal dates) and the last line.
struct CallsignGroup {
  Callsign callsign;
  DateText winnerDate;
  std::string winner;
  std::string last;  // kept for a group without a callsign only
  std::size_t count = 0;
};

void beginGroup(CallsignGroup& group, const SortedUpdate& line) {
  group.callsign = line.callsign;
  group.winnerDate = line.date;
  group.winner.assign(line.text);
  group.last.assign(line.text);
  group.count = 1;
}

void addToGroup(CallsignGroup& group, const SortedUpdate& line) {
  ++group.count;
  if (compareDates(line.date, group.winnerDate) > 0) {
    group.winnerDate = line.date;
    group.winner.assign(line.text);
  }
  if (group.callsign.empty()) group.last.assign(line.text);
}

void writeGroup(const CallsignGroup& group, bool lastGroup, const DateText& runDate, TextWriter& out) {
  if (lastGroup && group.count == 1) {
    writeLine(out, group.winner);  // the last line of its own, as read
  } else if (!group.callsign.empty()) {
    writeLine(out, rebuiltLine(group.winner, runDate).view());
  } else if (lastGroup) {
    writeLine(out, group.last);  // only lines without a callsign
  }
}

// Writes one line per group of equal callsigns, the lines ordered by callsign.
void writeCleanedLines(SortedUpdates& sorted, const DateText& runDate, TextWriter& out) {
  SortedUpdate line;
  CallsignGroup group;
  bool any = false;
  while (nextSortedUpdate(sorted, line)) {
    if (any && line.callsign == group.callsign) {
      addToGroup(group, line);
      continue;
    }
    if (any) writeGroup(group, false, runDate, out);
    beginGroup(group, line);
    any = true;
  }
  if (any) writeGroup(group, true, runDate, out);
  else writeLine(out, "");
}

}  // namespace

bool dedupUpdates(const DataDir& dataDir, const DateText& runDate) {
  StorePath incoming = storePath(dataDir, kIncomingUpdatesFile);
  StorePath work = storePath(dataDir, kDedupWorkFile);
  auto reader = std::make_unique<LineReader>();
  // Only a missing data.in is "nothing to merge": any other failure to open it stops.
  int opened = openStoreLines(incoming, *reader);
  if (isNotThere(opened)) return false;
  if (opened != kNoError) stopWithRuntimeError(opened, "opening", incoming.path.view());
  SortedUpdates sorted;
  beginSortedUpdates(sorted, dataDir);
  readUpdateLines(*reader, runDate, sorted);
  closeLineReader(*reader);

  if (work.error != 0) stopWithRuntimeError(work.error, "creating", kDedupWorkFile);
  TextWriter out;
  int failure = createStoreTextAfresh(work, out);
  if (failure != 0) stopWithRuntimeError(failure, "creating", work.path.view());
  writeCleanedLines(sorted, runDate, out);
  syncText(out);
  closeText(out);
  endSortedUpdates(sorted);
  return true;
}

}  // namespace qsl
