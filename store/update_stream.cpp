#include "store/update_stream.h"

#include <cstdint>
#include <cstring>

#include "store/codec.h"

namespace qsl {
namespace {

// Chunks of this size keep a helper busy for a few hundred microseconds; a few
// helpers keep up with the merge.
constexpr std::size_t kChunkBytes = 32 * 1024;
constexpr std::size_t kMostHelpers = 6;

template <std::size_t N>
void pack(std::string& packed, const Text<N>& text) {
  packed.push_back(static_cast<char>(text.size()));
  packed.append(text.chars, text.size());
}

template <std::size_t N>
const char* unpack(const char* from, Text<N>& text) {
  std::size_t size = static_cast<unsigned char>(*from++);
  text.assign(std::string_view(from, size));
  return from + size;
}

// Each update: the line's offset in the chunk (4 bytes) and length (1), then
// callsign, date, by and info, each as its length byte and characters.
void prepareChunk(UpdateStream& stream, std::size_t slot) {
  std::string& packed = stream.prepared[slot].packed;
  packed.clear();
  const std::string& chunk = stream.chunks.chunks[slot].bytes;
  std::string_view rest = chunk;
  while (!rest.empty()) {
    std::string_view line = takeChunkLine(rest);
    UpdateFields fields = parseUpdateLine(line, stream.runDate);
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
  while (!stream.holdsChunk || stream.next == stream.prepared[stream.slot].packed.size()) {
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
