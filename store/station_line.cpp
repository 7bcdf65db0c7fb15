#include "store/station_line.h"

#include "platform/file.h"
#include "platform/line_reader.h"
#include "store/codec.h"
#include "store/update_line.h"

namespace qsl {

StationLine stationLine(const IndexRecord& record, const QslText& storedText) {
  StationLine result;
  result.line = record.callsign.str() + "," + record.date.str() + "," + record.by.str() + "," + storedText.str();
  if (record.callsign.empty() || record.callsign.contains(',')) {
    result.fidelity = LineFidelity::callsignChanges;
    return result;
  }
  for (char c : result.line)
    if (endsTextLine(c)) {
      result.fidelity = LineFidelity::lineEndInText;
      return result;
    }
  if (result.line.size() > Line::capacity) {
    result.fidelity = LineFidelity::lineTooLong;
    return result;
  }
  // An empty date is filled in with the run's date: no run date can keep it empty.
  UpdateFields loaded = parseUpdateLine(result.line, DateText("000000"));
  bool fieldsSame = !record.date.empty() && loaded.callsign == record.callsign && loaded.date == record.date &&
                    loaded.by == record.by;
  QslText shownBefore = storedText;
  encodeQslText(loaded.info, loaded.callsign);
  if (fieldsSame && loaded.info != shownBefore) {
    decodeQslTextForDisplay(shownBefore, record.callsign);
    decodeQslTextForDisplay(loaded.info, record.callsign);
    fieldsSame = loaded.info == shownBefore;
  }
  if (!fieldsSame) result.fidelity = LineFidelity::fieldsChange;
  return result;
}

bool lineIsWritten(LineFidelity fidelity) {
  return fidelity != LineFidelity::callsignChanges && fidelity != LineFidelity::lineEndInText;
}

}  // namespace qsl
