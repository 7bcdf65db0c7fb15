#include "load/raw_order.h"

#include <algorithm>
#include <cstdint>

#include "store/update_line.h"

namespace qsl {

bool rawFileIsInOrder(LineReader& reader) {
  Callsign last;
  bool inOrder = true;
  while (inOrder && !atEndOfLines(reader)) {
    Line line = readLine(reader);
    Callsign callsign = callsignOfUpdateLine(line.view());
    if (callsign.empty()) continue;
    inOrder = compareTexts(callsign, last) >= 0;
    last = callsign;
  }
  rewindLines(reader);
  return inOrder;
}

void holdInMergeOrder(LineReader& reader, const DateText& runDate, HeldRawLines& held) {
  struct Key {
    Callsign callsign;
    DateText date;
    std::uint8_t length;
    std::size_t offset;
  };
  std::vector<Key> keys;
  held.bytes.clear();
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    UpdateFields fields = parseUpdateLine(line.view(), runDate);
    if (fields.callsign.empty()) continue;
    keys.push_back(Key{fields.callsign, fields.date, static_cast<std::uint8_t>(line.size()), held.bytes.size()});
    held.bytes.append(line.view());
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return compareTexts(a.callsign, b.callsign) < 0; });
  held.lines.clear();
  for (std::size_t first = 0; first < keys.size();) {
    std::size_t latest = first, next = first + 1;
    for (; next < keys.size() && keys[next].callsign == keys[first].callsign; ++next)
      if (compareDates(keys[next].date, keys[latest].date) > 0) latest = next;
    held.lines.emplace_back(held.bytes.data() + keys[latest].offset, keys[latest].length);
    first = next;
  }
}

UpdateSource rawUpdateSource(LineReader& reader, const DateText& runDate, HeldRawLines& held) {
  if (rawFileIsInOrder(reader)) return updatesFromFile(reader, true);
  holdInMergeOrder(reader, runDate, held);
  return updatesFromLines(held.lines);
}

}  // namespace qsl
