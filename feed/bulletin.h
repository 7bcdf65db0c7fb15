// The bulletin reader of qslfeed: QSL-route bulletins as they arrive by packet
// radio, turned into one update line per block.
//
// A block opens with a line whose first four characters are "UPD/" (as written,
// before any change of case). The next line, whatever it holds, gives the
// callsign: its first 10 characters as they stand. Body lines follow, each
// upper-cased, up to and including the first that begins "**/EXIT", or up to
// the end of the file. Body lines are, tested in this order: separators (ten
// hyphens), header lines ("UPDATED BY " and "DE D"), empty lines, stray opening
// lines ("UPD/"), end markers ("**/E"), and information lines: only these last
// are cleaned, encoded and added to the block's text, each followed by "|".
//
// The supplier and the date come from the first header line of the whole run
// and stay for every block after it; later header lines are only dropped.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "store/text.h"

namespace qsl {

// Lives for the whole run: set once, by the first header line.
struct FeedRunState {
  ByText by;
  DateText date;
  bool headerSeen = false;
};

struct BulletinBlock {
  Callsign callsign;  // as written: no change of case, no trimming
  QslText text;       // encoded information lines, each followed by "|", cut to 255
};

enum class HeaderForm { updatedBy, deD };

// The opening line "UPD/", compared as written.
bool opensBlock(std::string_view line);

// Reads one block, its opening line just read: the callsign line, then the
// body lines. The first header line of the run sets the run state.
BulletinBlock readBulletinBlock(LineReader& bulletin, FeedRunState& state);

// An upper-cased header line, its form's prefix still in front. Supplier and
// date end before a "," that the line may hold, so that they stay one field each.
void parseHeaderLine(Line line, HeaderForm form, FeedRunState& state);

// day "-" MON "-" year at the start of the line, as year (two digits), month
// (two digits when a known name) and day (as written), cut to 6 characters.
// Whatever stands there is taken; missing positions give nothing.
DateText convertHeaderDate(std::string_view line);

// A callsign holding "." or "*" names no station: its block gives no line.
bool blockGivesUpdateLine(const BulletinBlock& block);

// callsign "," date "," by "," text, without the line end, not cut: up to 281
// characters (readers of update lines keep the first 255).
std::string updateLineOf(const BulletinBlock& block, const FeedRunState& state);

}  // namespace qsl
