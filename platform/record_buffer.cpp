/*
 * Passes fixed-size records through a block in memory, so that a file is read or written in a few
 * large calls. A reader refills its block when blockPosition reaches the end; between refills,
 * records are copied out singly or used in place and then skipped. A writer gathers records in
 * pending and writes them when a block is full. The caller ends with flushRecords, since nothing
 * else here writes a last part that is smaller than a block.
 */
#include "platform/record_buffer.h"

#include <algorithm>

#include "platform/error_numbers.h"
#include "platform/stop.h"

namespace qsl {
namespace {
constexpr std::size_t kBlockBytes = 1 << 18;
}

void beginRecordReader(RecordReader& reader, File& file, std::size_t recordSize) {
  reader.file = &file;
  reader.recordSize = recordSize;
  reader.recordCount = recordCount(file, recordSize);
  reader.nextRecord = 0;
  reader.block.clear();
  reader.blockPosition = 0;
}

bool readNextRecord(RecordReader& reader, void* into) {
  if (reader.blockPosition == reader.block.size()) {
    std::int64_t left = reader.recordCount - reader.nextRecord;
    if (left <= 0) return false;
    // Whole records only, so that none straddles two blocks: 100-byte records come 2621 to a
    // block, and a record larger than the block is read alone.
    std::int64_t perBlock = static_cast<std::int64_t>(std::max<std::size_t>(1, kBlockBytes / reader.recordSize));
    std::size_t records = static_cast<std::size_t>(std::min(left, perBlock));
    reader.block.resize(records * reader.recordSize);
    std::int64_t offset = reader.nextRecord * static_cast<std::int64_t>(reader.recordSize);
    // Records are never taken away from a file while it is read: one that ends
    // early has been cut, or a read came back short, and is never its end.
    if (readBytesAt(*reader.file, offset, reader.block.data(), reader.block.size()) != reader.block.size())
      stopWithRuntimeError(kReadError, "reading", reader.file->name);
    reader.blockPosition = 0;
  }
  std::copy_n(reader.block.data() + reader.blockPosition, reader.recordSize, static_cast<char*>(into));
  reader.blockPosition += reader.recordSize;
  ++reader.nextRecord;
  return true;
}

const char* recordsInMemory(const RecordReader& reader, std::size_t& count) {
  // Gives 0 before the first readNextRecord and whenever the block is used up; only readNextRecord
  // fills it again.
  count = (reader.block.size() - reader.blockPosition) / std::max<std::size_t>(1, reader.recordSize);
  return reader.block.data() + reader.blockPosition;
}

void skipRecords(RecordReader& reader, std::size_t count) {
  // count must be at most what recordsInMemory gave: readNextRecord refills only when
  // blockPosition equals the block's size exactly.
  reader.blockPosition += count * reader.recordSize;
  reader.nextRecord += static_cast<std::int64_t>(count);
}

void beginRecordWriter(RecordWriter& writer, File& file, std::size_t recordSize) {
  writer.file = &file;
  writer.recordSize = recordSize;
  writer.recordsOnDisk = 0;
  writer.pending.clear();
  // Room for one record past the limit, because appendRecord flushes only after adding.
  writer.pending.reserve(kBlockBytes + recordSize);
}

void appendRecord(RecordWriter& writer, const void* record) {
  writer.pending.append(static_cast<const char*>(record), writer.recordSize);
  if (writer.pending.size() >= kBlockBytes) flushRecords(writer);
}

void appendRecords(RecordWriter& writer, const void* records, std::size_t count) {
  writer.pending.append(static_cast<const char*>(records), count * writer.recordSize);
  if (writer.pending.size() >= kBlockBytes) flushRecords(writer);
}

void flushRecords(RecordWriter& writer) {
  if (writer.pending.empty()) return;
  std::int64_t offset = writer.recordsOnDisk * static_cast<std::int64_t>(writer.recordSize);
  writeBytesAt(*writer.file, offset, writer.pending.data(), writer.pending.size());
  // Moved on only after the write, as it gives the offset of the next one.
  writer.recordsOnDisk += static_cast<std::int64_t>(writer.pending.size() / writer.recordSize);
  writer.pending.clear();
}

}  // namespace qsl
