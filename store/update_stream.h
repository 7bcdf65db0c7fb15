// Update lines of a file read in chunks and prepared ahead of the merge on
// helper threads (platform/chunked_lines.h): each line parsed and its text
// encoded for storing (encodeQslText with its callsign), lines without a
// callsign dropped. The lines come out in file order, as the merge would have
// read and parsed them one by one; the merge still decides, in order, what to
// refuse, show and apply.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chunked_lines.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/line_reader.h"
#include "store/update_line.h"

namespace qsl {

// One slot's updates, packed (a long text by its length only, so that little
// passes from a helper's cache to the main thread's), on cache lines of its own.
struct alignas(64) PreparedChunk {
  std::string packed;
  std::size_t end = 0;  // of the updates in packed, padding after it
};

struct UpdateStream {
  DateText runDate;
  ChunkedLines chunks;
  std::vector<PreparedChunk> prepared;  // by slot
  std::size_t slot = 0;
  std::size_t next = 0;  // in prepared[slot].packed
  bool holdsChunk = false;
};

// Begins reading the file from its position on.
void beginUpdateStream(UpdateStream& stream, LineReader& reader, const DateText& runDate);
// The next update: the line as read (cut to 255; valid until the next call) and
// its fields, the info encoded. False after the last.
bool takePreparedUpdate(UpdateStream& stream, std::string_view& line, UpdateFields& fields);
void endUpdateStream(UpdateStream& stream);

}  // namespace qsl
