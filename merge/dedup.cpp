#include "merge/dedup.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/stop.h"
#include "store/update_line.h"

namespace qsl {
namespace {

constexpr std::size_t kShortestUpdateLine = 10;

// The lines that the pass keeps, as read, in one buffer; for each the two
// fields the grouping looks at.
struct HeldLine {
  std::size_t offset;
  std::uint8_t length;
  Callsign callsign;
  DateText date;
};

struct HeldLines {
  std::string bytes;
  std::vector<HeldLine> lines;
  std::string_view text(const HeldLine& line) const { return {bytes.data() + line.offset, line.length}; }
};

HeldLines readUpdateLines(LineReader& reader, const DateText& runDate) {
  HeldLines held;
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    if (line.size() < kShortestUpdateLine) continue;
    UpdateFields fields = parseUpdateLine(line.view(), runDate);
    held.lines.push_back({held.bytes.size(), static_cast<std::uint8_t>(line.size()), fields.callsign, fields.date});
    held.bytes.append(line.view());
  }
  return held;
}

// The line rebuilt from its fields, with one trailing "|" of the info dropped.
Line rebuiltLine(std::string_view asRead, const DateText& runDate) {
  UpdateFields fields = parseUpdateLine(asRead, runDate);
  if (!fields.info.empty() && fields.info[fields.info.size() - 1] == '|') fields.info.cutTo(fields.info.size() - 1);
  return formatUpdateLine(fields);
}

// Writes one line per group of equal callsigns, taking the lines in `order`.
void writeCleanedLines(const HeldLines& held, const std::vector<std::size_t>& order, const DateText& runDate,
                       TextWriter& out) {
  if (order.empty()) {
    writeLine(out, "");
    return;
  }
  for (std::size_t begin = 0; begin < order.size();) {
    const Callsign& callsign = held.lines[order[begin]].callsign;
    std::size_t winner = order[begin];
    std::size_t end = begin + 1;
    for (; end < order.size() && held.lines[order[end]].callsign == callsign; ++end)
      if (compareDates(held.lines[winner].date, held.lines[order[end]].date) < 0) winner = order[end];
    bool lastGroup = end == order.size();
    bool alone = end - begin == 1;
    if (lastGroup && alone) {
      writeLine(out, held.text(held.lines[winner]));  // the last line of its own, as read
    } else if (!callsign.empty()) {
      writeLine(out, rebuiltLine(held.text(held.lines[winner]), runDate).view());
    } else if (lastGroup) {
      writeLine(out, held.text(held.lines[order[end - 1]]));  // only lines without a callsign
    }
    begin = end;
  }
}

}  // namespace

void dedupUpdates(const DataDir& dataDir, const DateText& runDate) {
  StorePath incoming = storePath(dataDir, kIncomingUpdatesFile);
  StorePath work = storePath(dataDir, kDedupWorkFile);
  auto reader = std::make_unique<LineReader>();
  if (incoming.error != 0 || openLineReader(incoming.path.view(), *reader) != 0) return;
  HeldLines held = readUpdateLines(*reader, runDate);
  closeLineReader(*reader);

  std::vector<std::size_t> order(held.lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&held](std::size_t a, std::size_t b) {
    return compareTexts(held.lines[a].callsign, held.lines[b].callsign) < 0;
  });

  if (work.error != 0) stopWithRuntimeError(work.error, "creating", kDedupWorkFile);
  TextWriter out;
  int failure = createTextFile(work.path.view(), out);
  if (failure != 0) stopWithRuntimeError(failure, "creating", work.path.view());
  writeCleanedLines(held, order, runDate, out);
  syncText(out);
  closeText(out);
  renameFile(work.path.view(), incoming.path.view());
  syncDirectoryOf(incoming.path.view());
}

}  // namespace qsl
