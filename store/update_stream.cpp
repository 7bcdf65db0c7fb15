#include "store/update_stream.h"

#include <cstdint>
#include <cstring>

#include "store/codec.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {

// Chunks of this size keep a helper busy for a few hundred microseconds; a few
// helpers keep up with the merge.
constexpr std::size_t kChunkBytes = 32 * 1024;
constexpr std::size_t kMostHelpers = 6;

// Texts of up to 31 characters go whole (their array too, past the length),
// so that the main thread copies them with a few moves; a longer text goes as
// its length and characters, copied in 32-byte pieces (the chunk's packing
// ends in padding for the last piece).
constexpr std::size_t kPiece = 32;

template <std::size_t N>
void pack(std::string& packed, const Text<N>& text) {
  if constexpr (N + 1 < kPiece) {
    packed.append(reinterpret_cast<const char*>(&text), sizeof text);
  } else {
    packed.push_back(static_cast<char>(text.size()));
    packed.append(text.chars, text.size());
  }
}

template <std::size_t N>
const char* unpack(const char* from, Text<N>& text) {
  static_assert(sizeof(Text<N>) == N + 1, "a length byte, then the characters");
  auto* into = reinterpret_cast<unsigned char*>(&text);
  if constexpr (N + 1 < kPiece) {
    std::memcpy(into, from, sizeof text);
    return from + sizeof text;
  } else {
    static_assert((N + 1) % kPiece == 0, "whole pieces");
    std::size_t bytes = 1 + static_cast<unsigned char>(*from);
    for (std::size_t at = 0; at < bytes; at += kPiece) std::memcpy(into + at, from + at, kPiece);
    return from + bytes;
  }
}

// Each update: the line's offset in the chunk (4 bytes) and length (1), then
// callsign, date, by and info.
void prepareChunk(UpdateStream& stream, std::size_t slot) {
  std::string& packed = stream.prepared[slot].packed;
  packed.clear();
  const std::string& chunk = stream.chunks.chunks[slot].bytes;
  std::string_view rest = chunk;
  UpdateFields fields;
  while (!rest.empty()) {
    std::string_view line = takeChunkLine(rest);
    parseUpdateLine(line, stream.runDate, fields);
    if (fields.callsign.empty()) continue;
    encodeQslText(fields.info, fields.callsign);
    auto offset = static_cast<std::uint32_t>(line.data() - chunk.data());
    char place[5];
    std::memcpy(place, &offset, 4);
    place[4] = static_cast<char>(line.size());
    packed.append(place, 5);
    pack(packed, fields.callsign);
    pack(packed, fields.date);
    pack(packed, fields.by);
    pack(packed, fields.info);
  }
  stream.prepared[slot].end = packed.size();
  packed.append(kPiece, '\0');
}

}  // namespace

void beginUpdateStream(UpdateStream& stream, LineReader& reader, const DateText& runDate) {
  std::size_t helpers = helpersForThisMachine(kMostHelpers);
  std::size_t slots = 2 * helpers + 2;
  stream.runDate = runDate;
  stream.prepared.assign(slots, PreparedChunk{});
  stream.holdsChunk = false;
  beginChunkedLines(stream.chunks, reader, kChunkBytes, slots, helpers,
                    [&stream](std::size_t slot) { prepareChunk(stream, slot); });
}

bool takePreparedUpdate(UpdateStream& stream, std::string_view& line, UpdateFields& fields) {
  while (!stream.holdsChunk || stream.next == stream.prepared[stream.slot].end) {
    stream.holdsChunk = nextWorkedChunk(stream.chunks, stream.slot);
    stream.next = 0;
    if (!stream.holdsChunk) return false;
  }
  const std::string& packed = stream.prepared[stream.slot].packed;
  const char* from = packed.data() + stream.next;
  __builtin_prefetch(from + 512);
  std::uint32_t offset;
  std::memcpy(&offset, from, 4);
  line = std::string_view(stream.chunks.chunks[stream.slot].bytes).substr(offset, static_cast<unsigned char>(from[4]));
  from = unpack(from + 5, fields.callsign);
  from = unpack(from, fields.date);
  from = unpack(from, fields.by);
  from = unpack(from, fields.info);
  stream.next = static_cast<std::size_t>(from - packed.data());
  return true;
}

void endUpdateStream(UpdateStream& stream) { endChunkedLines(stream.chunks); }

}  // namespace qsl
