#include "store/update_order.h"

#include <algorithm>

namespace qsl {

void holdUpdateLine(HeldUpdates& held, const Line& line, const UpdateFields& fields) {
  held.lines.push_back({held.bytes.size(), static_cast<std::uint8_t>(line.size()), fields.callsign, fields.date});
  held.bytes.append(line.view());
}

void orderByCallsign(HeldUpdates& held) {
  // The offset breaks ties in file order: a stable order without a stable sort's buffer.
  std::sort(held.lines.begin(), held.lines.end(), [](const HeldUpdate& a, const HeldUpdate& b) {
    int order = compareTexts(a.callsign, b.callsign);
    return order < 0 || (order == 0 && a.offset < b.offset);
  });
}

}  // namespace qsl
