// Update lines held in memory and brought into callsign order, for the passes
// that must see every line of one callsign together (sorted_updates.h, which
// bounds what is held): qslload with a raw file out of order, and qslmerge's
// cleaning of "data.in".
//
// The lines are kept as read in one buffer, each with its parsed callsign and
// date; they are ordered by callsign (byte order, stable: lines of one callsign
// keep their file order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "store/update_line.h"

namespace qsl {

struct HeldUpdate {
  std::size_t offset;  // in HeldUpdates::bytes
  std::uint8_t length;
  Callsign callsign;
  DateText date;
};

struct HeldUpdates {
  std::string bytes;
  std::vector<HeldUpdate> lines;
  std::string_view text(const HeldUpdate& line) const { return {bytes.data() + line.offset, line.length}; }
};

// Keeps one line as read, with the callsign and date parsed from it.
void holdUpdateLine(HeldUpdates& held, const Line& line, const UpdateFields& fields);

void orderByCallsign(HeldUpdates& held);


}  // namespace qsl
