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

#include "platform/text.h"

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

// Where the reading of a bulletin stands between two lines.
enum class BulletinPlace { outside, callsignNext, body };
struct BulletinCursor {
  BulletinPlace place = BulletinPlace::outside;
  BulletinBlock block;  // the block being read
  Line line;            // each body line, upper-cased: filled anew, never cleared first
};

// What a stretch of lines gave: the blocks that give an update line, in order,
// each as its callsign and its text (a length byte, then the characters); and
// the first header line among them, with the number of those blocks before the
// block that holds it (from that block on, its supplier and date hold).
struct BulletinYield {
  std::string blocks;
  std::size_t blocksBeforeHeader = 0;
  FeedRunState header;  // headerSeen once the stretch held a header line
};

// Takes one line as read: opens, fills or closes a block; a closed block that
// gives an update line goes to the yield.
void takeBulletinLine(std::string_view line, BulletinCursor& cursor, BulletinYield& yield);
// The end of the bulletin closes the block being read (after an opening line,
// one with an empty callsign).
void endBulletin(BulletinCursor& cursor, BulletinYield& yield);

// Where lines can be cut into stretches read on their own, each from outside
// any block: the end of the last line of the text that is sure to leave
// outside a block, a closing line that cannot be a callsign line (the line
// before it opens no block). 0 when there is none. The text begins at a line's start.
std::size_t endOfLastClosedBlock(std::string_view text);

void parseHeaderLine(Line line, HeaderForm form, FeedRunState& state);

// day "-" MON "-" year at the start of the line, as year (two digits), month
// (two digits when a known name) and day (as written), cut to 6 characters.
// Whatever stands there is taken; missing positions give nothing.
DateText convertHeaderDate(std::string_view line);

// A callsign holding "." or "*" names no station: its block gives no line.
bool blockGivesUpdateLine(const BulletinBlock& block);

// callsign "," date "," by "," text, without the line end, not cut: up to 281
// characters (readers of update lines keep the first 255). Into `line`.
void makeUpdateLine(std::string_view callsign, std::string_view text, const FeedRunState& state, std::string& line);

}  // namespace qsl
