#include "merge/dedup.h"

#include <memory>
#include <string_view>

#include "platform/file.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"
#include "store/index_merge.h"
#include "store/update_line.h"
#include "store/update_order.h"

namespace qsl {
namespace {

constexpr std::size_t kShortestUpdateLine = 10;

// Every line long enough to be an update, lines without a callsign too; none
// dated more than a day ahead, which could otherwise win its group and take the
// station's valid update down with it.
HeldUpdates readUpdateLines(LineReader& reader, const DateText& runDate) {
  HeldUpdates held;
  DateText latestAccepted = latestAcceptedDate(runDate);
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    if (line.size() < kShortestUpdateLine) continue;
    UpdateFields fields = parseUpdateLine(line.view(), runDate);
    if (!fields.callsign.empty() && refuseFutureUpdate(fields, latestAccepted)) continue;
    holdUpdateLine(held, line, fields);
  }
  return held;
}

// The line rebuilt from its fields, with one trailing "|" of the info dropped.
Line rebuiltLine(std::string_view asRead, const DateText& runDate) {
  UpdateFields fields = parseUpdateLine(asRead, runDate);
  if (!fields.info.empty() && fields.info[fields.info.size() - 1] == '|') fields.info.cutTo(fields.info.size() - 1);
  return formatUpdateLine(fields);
}

// Writes one line per group of equal callsigns, the lines ordered by callsign.
void writeCleanedLines(const HeldUpdates& held, const DateText& runDate, TextWriter& out) {
  if (held.lines.empty()) {
    writeLine(out, "");
    return;
  }
  for (std::size_t begin = 0; begin < held.lines.size();) {
    CallsignGroup group = callsignGroupAt(held, begin);
    std::string_view winner = held.text(held.lines[group.latest]);
    bool lastGroup = group.end == held.lines.size();
    bool alone = group.end - group.begin == 1;
    if (lastGroup && alone) {
      writeLine(out, winner);  // the last line of its own, as read
    } else if (!held.lines[begin].callsign.empty()) {
      writeLine(out, rebuiltLine(winner, runDate).view());
    } else if (lastGroup) {
      writeLine(out, held.text(held.lines[group.end - 1]));  // only lines without a callsign
    }
    begin = group.end;
  }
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
  HeldUpdates held = readUpdateLines(*reader, runDate);
  closeLineReader(*reader);
  orderByCallsign(held);

  if (work.error != 0) stopWithRuntimeError(work.error, "creating", kDedupWorkFile);
  TextWriter out;
  int failure = createStoreTextAfresh(work, out);
  if (failure != 0) stopWithRuntimeError(failure, "creating", work.path.view());
  writeCleanedLines(held, runDate, out);
  syncText(out);
  closeText(out);
  return true;
}

}  // namespace qsl
