// A stored station as an update line (callsign "," date "," by "," info, the
// info in its stored encoded form), and whether loading that line brings the
// station back the same: same callsign, date and supplier, and a text that the
// readers show the same (the loader encodes the info again).
#pragma once

#include <string>

#include "store/layout.h"
#include "platform/text.h"

namespace qsl {

enum class LineFidelity {
  exact,
  lineTooLong,      // over 255 characters: a reader cuts it (written all the same)
  fieldsChange,     // date, supplier or shown text come back otherwise (written all the same)
  callsignChanges,  // empty, or holds a comma: it would load as another station (left out)
  lineEndInText,    // a CR, LF or Ctrl-Z in a field would end the line early (left out)
};

struct StationLine {
  std::string line;  // without its line end
  LineFidelity fidelity = LineFidelity::exact;
};

StationLine stationLine(const IndexRecord& record, const QslText& storedText);

bool lineIsWritten(LineFidelity fidelity);

}  // namespace qsl
