#include "load/raw_order.h"

#include "store/update_line.h"

namespace qsl {

bool rawFileIsInOrder(LineReader& reader) {
  Callsign last;
  Line spill;
  bool inOrder = true;
  while (inOrder && !atEndOfLines(reader)) {
    Callsign callsign = callsignOfUpdateLine(readLineView(reader, spill));
    if (callsign.empty()) continue;
    inOrder = compareTexts(callsign, last) >= 0;
    last = callsign;
  }
  rewindLines(reader);
  return inOrder;
}

void holdInMergeOrder(LineReader& reader, const DateText& runDate, HeldRawLines& raw) {
  raw.held = HeldUpdates{};
  DateText latestAccepted = latestAcceptedDate(runDate);
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    UpdateFields fields = parseUpdateLine(line.view(), runDate);
    if (!fields.callsign.empty() && !refuseFutureUpdate(fields, latestAccepted)) holdUpdateLine(raw.held, line, fields);
  }
  orderByCallsign(raw.held);
  raw.lines.clear();
  for (std::size_t begin = 0; begin < raw.held.lines.size();) {
    CallsignGroup group = callsignGroupAt(raw.held, begin);
    raw.lines.push_back(raw.held.text(raw.held.lines[group.latest]));
    begin = group.end;
  }
}

UpdateSource rawUpdateSource(LineReader& reader, const DateText& runDate, HeldRawLines& held) {
  if (rawFileIsInOrder(reader)) return updatesFromFile(reader, true);
  holdInMergeOrder(reader, runDate, held);
  return updatesFromLines(held.lines);
}

}  // namespace qsl
