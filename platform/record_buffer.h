// Records read or written from the first to the last in large blocks: a file of
// fixed-size records passed through once (an index file while it is merged, its
// successor "temp.out"). Failures stop the program as every record operation
// does (file.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"

namespace qsl {

struct RecordReader {
  File* file = nullptr;
  std::size_t recordSize = 0;
  std::int64_t recordCount = 0;  // whole records in the file when reading began
  std::int64_t nextRecord = 0;
  std::string block;
  std::size_t blockPosition = 0;
};

// Reads whole records only: a trailing partial record is never read.
void beginRecordReader(RecordReader& reader, File& file, std::size_t recordSize);
// Copies the next record; false after the last one.
bool readNextRecord(RecordReader& reader, void* into);
// The records after the last one read that are already in memory, in place
// (valid until the next read), and how many; skipRecords takes `count` of them
// as read.
const char* recordsInMemory(const RecordReader& reader, std::size_t& count);
void skipRecords(RecordReader& reader, std::size_t count);

struct RecordWriter {
  File* file = nullptr;
  std::size_t recordSize = 0;
  std::int64_t recordsOnDisk = 0;
  std::string pending;
};

// Appends from record 0 of an empty file.
void beginRecordWriter(RecordWriter& writer, File& file, std::size_t recordSize);
void appendRecord(RecordWriter& writer, const void* record);
void appendRecords(RecordWriter& writer, const void* records, std::size_t count);
void flushRecords(RecordWriter& writer);

}  // namespace qsl
