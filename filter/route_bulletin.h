// What qslfilter does with one message FBB shows it: a bulletin (type "B") to
// a recipient of DataDir "qslfilter.lst" ("QSL" when there is no list) is
// copied into the bulletin spool (store/bulletin_spool.h) within the caps of
// "qsl.conf"; everything else is left alone. One line on standard error says
// what became of a route bulletin; nothing ever goes to standard output (FBB
// sends it to the channel) and nothing here stops the program.
#pragma once

#include <string_view>

#include "store/file_names.h"

namespace qsl {

struct FilteredMessage {
  std::string_view bodyFile;  // $1: the body, CR LF lines
  std::string_view type;      // $2: "P", "B", ...
  std::string_view sender;    // $3
  std::string_view recipient; // $4: a bulletin's "to"
};

constexpr std::string_view kDefaultRouteRecipient = "QSL";

void spoolWhenARouteBulletin(const DataDir& dataDir, const FilteredMessage& message);

}  // namespace qsl
