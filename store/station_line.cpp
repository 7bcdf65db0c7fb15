/*
 * Builds a record's update line and judges it by taking the loader's steps on it: parse, encode
 * the info, compare with the record. The info comes from storedText, which reads the record's slot
 * in a class file that is opened on first use; closeClassReaders ends the pass.
 */
#include "store/station_line.h"

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/stop.h"
#include "store/codec.h"
#include "store/slots.h"
#include "store/update_line.h"

namespace qsl {

StationLine stationLine(const IndexRecord& record, const QslText& storedText) {
  StationLine result;
  result.line = record.callsign.str() + "," + record.date.str() + "," + record.by.str() + "," + storedText.str();
  // The tests run from the gravest outcome down and the first hit returns, so an overlong line
  // that also holds a line end is left out. The parser ends the callsign at the first comma:
  // "K1,A" would load as "K1".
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
  // An empty supplier fails here too, as it parses back as "UNKNOWN".
  bool fieldsSame = !record.date.empty() && loaded.callsign == record.callsign && loaded.date == record.date &&
                    loaded.by == record.by;
  QslText shownBefore = storedText;
  encodeQslText(loaded.info, loaded.callsign);
  // Encodings that differ in bytes may still show the same text, so a mismatch is settled on the
  // decoded forms. Decoding works in place, hence the copy.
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

std::optional<QslText> storedText(const DataDir& dataDir, ClassReaders& readers, const IndexRecord& record) {
  std::optional<SizeClass> sizeClass = sizeClassOfLetter(record.classLetter);
  std::int32_t slot = slotNumberOf(record);
  if (!sizeClass || slot < 0) return std::nullopt;
  int i = sizeClass->letter - 'A';
  File& file = readers.files[i];
  // One attempt for each class: when the file is absent, later records get no text without another
  // open.
  if (!readers.tried[i]) {
    readers.tried[i] = true;
    StorePath path = storePath(dataDir, classFileName(*sizeClass).view());
    int failure = openStoreFile(path, Access::read, file);
    if (failure != kNoError && failure != kFileNotFound)
      stopWithRuntimeError(failure, "opening", shownStoreName(dataDir, classFileName(*sizeClass).view()));
  }
  if (!isOpen(file)) return std::nullopt;
  SlotRecord slotRecord;
  // Slots count from 0: with records of 100 bytes, slot 3 would start at byte 300. A short read
  // gives no text.
  std::int64_t offset = static_cast<std::int64_t>(slot) * static_cast<std::int64_t>(sizeClass->recordSize);
  if (readBytesAt(file, offset, slotRecord.bytes, sizeClass->recordSize) != sizeClass->recordSize) return std::nullopt;
  return slotText(slotRecord, *sizeClass);
}

void closeClassReaders(ClassReaders& readers) {
  for (File& file : readers.files)
    if (isOpen(file)) closeFile(file);
}

}  // namespace qsl
