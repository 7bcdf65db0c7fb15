/*
 * Turns the bytes of an ADIF log into tables of fields and records, answers lookups on them, and
 * splices edits into the bytes on the way out. The scan in readAdifLog stops at each "<", lets
 * readTag classify what stands there, and jumps past a field's data. Fields of successive records
 * share one vector, and each <EOR> closes a record as a span of it. The lookups cut views out of
 * the same bytes, so the caller's buffer must outlive the log and every view taken from it.
 */
#include "via/adif.h"

#include <cstdio>

#include "console/messages.h"
#include "platform/format.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {


char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Control bytes other than tab, line feed, form feed and carriage return do
// not stand in a text log.
bool isBinaryByte(char c) {
  // Unsigned, since a plain char may be signed: bytes from 128 up would then be negative and count
  // as binary.
  auto b = static_cast<unsigned char>(c);
  return b < 32 && b != '\t' && b != '\n' && b != '\f' && b != '\r';
}

std::string binaryByteMessage(char c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return format(messages::kAdifBinary, {{"byte", hex}});
}

bool isNameByte(char c) { return static_cast<unsigned char>(c) > 32 && c != ':' && c != '<' && c != '>'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }

enum class TagKind { field, endOfRecord, endOfHeader, notATag };

// Any early return of readTag leaves kind at notATag, and then end and the other members mean
// nothing.
struct Tag {
  TagKind kind = TagKind::notATag;
  std::size_t end = 0;  // after the ">"
  std::string_view name;
  bool typed = false;
  std::size_t length = 0;
  bool lengthOverflows = false;
};

// The tag that begins at bytes[at] == '<'.
Tag readTag(std::string_view bytes, std::size_t at) {
  Tag tag;
  std::size_t p = at + 1;
  while (p < bytes.size() && isNameByte(bytes[p])) ++p;
  tag.name = bytes.substr(at + 1, p - at - 1);
  // The limit of 255 also lets the name's size fit the 8-bit AdifField::nameLength.
  if (tag.name.empty() || tag.name.size() > kLongestAdifName || p >= bytes.size()) return tag;
  if (bytes[p] == '>') {
    tag.end = p + 1;
    // These count only without a colon: <EOR:3> goes on below and becomes a field named EOR.
    if (sameName(tag.name, "EOR")) tag.kind = TagKind::endOfRecord;
    else if (sameName(tag.name, "EOH")) tag.kind = TagKind::endOfHeader;
    return tag;
  }
  if (bytes[p] != ':') return tag;
  std::size_t digits = ++p;
  while (p < bytes.size() && isDigit(bytes[p])) {
    // Tested before multiplying, so length stops growing. In a log of 100 bytes, 12345 is read as
    // 1, 12, 123; the 4 then sets the flag, and the remaining digits are only skipped.
    if (tag.length > bytes.size()) tag.lengthOverflows = true;  // past any log already
    else tag.length = tag.length * 10 + static_cast<std::size_t>(bytes[p] - '0');
    ++p;
  }
  if (p == digits || p >= bytes.size()) return tag;
  if (bytes[p] == ':') {
    ++p;
    if (p >= bytes.size() || !isLetter(bytes[p])) return tag;
    tag.typed = true;
    if (++p >= bytes.size()) return tag;
  }
  if (bytes[p] != '>') return tag;
  tag.end = p + 1;
  tag.kind = TagKind::field;
  return tag;
}

}  // namespace

std::optional<AdifError> readAdifLog(std::string_view bytes, AdifLog& log) {
  log = AdifLog{};
  log.bytes = bytes;
  if (bytes.size() >= UINT32_MAX) return AdifError{0, std::string(messages::kAdifTooLarge)};
  // Room for as many fields and records as the log can hold, so that they are
  // never moved while they grow; memory the log does not fill is never touched.
  log.fields.reserve(bytes.size() / 5 + 1);
  // The shortest field, <A:0>, and <EOR> take 5 bytes each: 100 bytes hold at most 20 of either,
  // and 21 are reserved.
  log.records.reserve(bytes.size() / 5 + 1);
  // Free text may stand before <EOH> when the log does not open with a tag.
  bool freeTextHeader = !bytes.empty() && bytes[0] != '<';
  bool headerPossible = true;  // until the first <EOR> or <EOH>
  AdifRecord record;
  std::size_t p = 0;
  while (p < bytes.size()) {
    char c = bytes[p];
    // Only ends the scan: the checks after the loop still refuse a record left open here.
    if (c == kCtrlZ) break;
    if (isBinaryByte(c)) return AdifError{p, binaryByteMessage(c)};
    if (c != '<') {
      ++p;
      continue;
    }
    Tag tag = readTag(bytes, p);
    switch (tag.kind) {
      case TagKind::notATag:
        if (freeTextHeader && headerPossible) {
          // One byte only, so that a real tag right after this "<" is still found.
          ++p;
          continue;
        }
        return AdifError{p, std::string(messages::kAdifNotATag)};
      case TagKind::endOfHeader:
        if (!headerPossible) return AdifError{p, std::string(messages::kAdifLateHeaderEnd)};
        headerPossible = false;
        log.headerEnd = tag.end;
        // No <EOR> has come yet, so firstField is 0 and this empties the vector.
        log.fields.resize(record.firstField);  // they were the header's
        p = tag.end;
        continue;
      case TagKind::endOfRecord:
        headerPossible = false;
        record.endTagStart = static_cast<std::uint32_t>(p);
        record.fieldCount = static_cast<std::uint32_t>(log.fields.size() - record.firstField);
        log.records.push_back(record);
        // The next record starts where this one ended; two <EOR> in a row give a record of no
        // fields.
        record = AdifRecord{static_cast<std::uint32_t>(log.fields.size()), 0, 0};
        p = tag.end;
        continue;
      case TagKind::field:
        break;
    }
    // Compared with what is left, so that no sum can wrap: with 8 bytes after the tag, length 8
    // passes and 9 fails.
    if (tag.lengthOverflows || tag.length > bytes.size() - tag.end)
      return AdifError{p, format(messages::kAdifPastEnd, {{"field", tag.name}})};
    AdifField field{static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(tag.end),
                    static_cast<std::uint32_t>(tag.end + tag.length), static_cast<std::uint8_t>(tag.name.size()),
                    static_cast<std::uint8_t>(tag.typed ? 1 : 0)};
    // The scan jumps over the data, so its bytes are checked here; a Ctrl-Z inside a field is an
    // error, not the end of the log.
    for (std::size_t d = field.dataStart; d < field.dataEnd; ++d)
      if (isBinaryByte(bytes[d]) || bytes[d] == kCtrlZ) return AdifError{d, binaryByteMessage(bytes[d])};
    log.fields.push_back(field);
    p = field.dataEnd;
  }
  // Fields past the last closed record belong to one that never ended; the error points at the
  // first of them.
  if (log.fields.size() > record.firstField)
    return AdifError{log.fields[record.firstField].tagStart,
                     std::string(headerPossible && freeTextHeader ? messages::kAdifNoHeaderEnd
                                                                  : messages::kAdifNoRecordEnd)};
  // A log that is empty or begins with Ctrl-Z leaves p at 0 and passes with no records.
  if (headerPossible && freeTextHeader && log.records.empty() && p > 0)
    return AdifError{0, std::string(messages::kAdifNoTags)};
  return std::nullopt;
}

const AdifField* findAdifField(const AdifLog& log, const AdifRecord& record, std::string_view name) {
  for (std::uint32_t k = 0; k < record.fieldCount; ++k) {
    const AdifField& field = log.fields[record.firstField + k];
    if (fieldIsNamed(log, field, name)) return &field;
  }
  return nullptr;
}

bool fieldIsNamed(const AdifLog& log, const AdifField& field, std::string_view name) {
  return field.nameLength == name.size() && sameName(fieldName(log, field), name);
}

std::string_view fieldName(const AdifLog& log, const AdifField& field) {
  return log.bytes.substr(field.tagStart + 1, field.nameLength);
}

std::string_view fieldType(const AdifLog& log, const AdifField& field) {
  // The letter stands just before the ">": in <CALL:4:S> the data starts at offset 10 and the S is
  // at 8.
  return field.typeLength == 0 ? std::string_view() : log.bytes.substr(field.dataStart - 2, 1);
}

std::string_view fieldData(const AdifLog& log, const AdifField& field) {
  return log.bytes.substr(field.dataStart, field.dataEnd - field.dataStart);
}

std::string adifDataSpecifier(std::string_view name, std::string_view type, std::string_view data) {
  std::string out = "<";
  out.append(name).append(":").append(std::to_string(data.size()));
  if (!type.empty()) out.append(":").append(type);
  out.append(">").append(data);
  return out;
}

void writeAdifWithEdits(std::string_view bytes, const std::vector<AdifEdit>& edits,
                        void (*write)(std::string_view piece)) {
  std::size_t at = 0;
  for (const AdifEdit& edit : edits) {
    // Edits [1,3) to "X" on "abcdef" write "a", "X", "def"; equal from and to insert. Out of
    // order, this unsigned difference would wrap.
    write(bytes.substr(at, edit.from - at));
    write(edit.with);
    at = edit.to;
  }
  write(bytes.substr(at));
}

}  // namespace qsl
