// The ADIF log (.adi) as qslvia reads and writes it: an optional header ended
// by <EOH>, then records of data-specifiers <NAME:LENGTH> or <NAME:LENGTH:T>,
// each record ended by <EOR>. Tag names are matched in any case; a length
// counts the bytes of the data after the ">", which may hold "<", ">" and line
// ends.
//
// A log is read whole and checked before anything is written. The reader keeps
// only offsets into the log's bytes, so a writer passes every byte through that
// it does not change: the header, the text between fields, field order, unknown
// and application fields, the case of every name.
//
// Header: the text up to an <EOH> that comes before the first <EOR>. A log that
// does not begin with "<" has a header of free text, in which a "<" that starts
// no tag is text. Text before the first tag of a log without <EOH> (a byte-order
// mark, a title) passes through as the text between fields does.
//
// A Ctrl-Z between fields ends the log, as it ends the suite's text files: the
// bytes from it on pass through unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsl {

// Offsets into the log's bytes: a log holds less than 4 GiB. Small records,
// since a contest log holds tens of thousands of fields.
struct AdifField {
  std::uint32_t tagStart = 0;   // the "<"; the name follows it
  std::uint32_t dataStart = 0;  // after the ">"
  std::uint32_t dataEnd = 0;    // dataStart + length
  std::uint8_t nameLength = 0;
  std::uint8_t typeLength = 0;  // 1 with a type letter, else 0
};

struct AdifRecord {
  std::uint32_t firstField = 0;  // in AdifLog::fields
  std::uint32_t fieldCount = 0;
  std::uint32_t endTagStart = 0;  // the "<" of its <EOR>
};

struct AdifLog {
  std::string_view bytes;
  std::size_t headerEnd = 0;  // after <EOH>; 0 without a header
  std::vector<AdifField> fields;  // of every record, in order
  std::vector<AdifRecord> records;
};

// A field name longer than this is not read as one.
constexpr std::size_t kLongestAdifName = 255;

struct AdifError {
  std::size_t offset = 0;  // of the byte where the log goes wrong, counted from 0
  std::string what;
};

// The records of a log, or the first fault in it: binary bytes, a tag that is
// not ADIF, a field longer than the rest of the log, a record without <EOR>, a
// log of 4 GiB or more.
std::optional<AdifError> readAdifLog(std::string_view bytes, AdifLog& log);

// The first field of the record with this name, in any case; null when none.
const AdifField* findAdifField(const AdifLog& log, const AdifRecord& record, std::string_view name);
bool fieldIsNamed(const AdifLog& log, const AdifField& field, std::string_view name);  // in any case
std::string_view fieldName(const AdifLog& log, const AdifField& field);  // as written
std::string_view fieldType(const AdifLog& log, const AdifField& field);  // the letter as written, or empty
std::string_view fieldData(const AdifLog& log, const AdifField& field);

// "<" + name + ":" + byte count [+ ":" + type] + ">" + data.
std::string adifDataSpecifier(std::string_view name, std::string_view type, std::string_view data);

// A change to a log: the bytes [from, to) become `with`.
struct AdifEdit {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string with;
};
// The log with its edits, given in ascending order and not overlapping, every
// other byte as it stands, handed piece by piece to `write`.
void writeAdifWithEdits(std::string_view bytes, const std::vector<AdifEdit>& edits,
                        void (*write)(std::string_view piece));

}  // namespace qsl
