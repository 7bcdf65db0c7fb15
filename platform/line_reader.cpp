#include "platform/line_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error_numbers.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {
// Refills an empty buffer; false at the physical end.
bool refill(LineReader& reader) {
  if (reader.sawEndOfData) return false;
  reader.position = 0;
  reader.filled = readBytesAt(reader.file, reader.fileOffset, reader.buffer, sizeof reader.buffer);
  reader.fileOffset += static_cast<std::int64_t>(reader.filled);
  // Short of the size it had when opened: cut while read, not at its end.
  if (reader.filled == 0 && reader.fileOffset < reader.file.sizeWhenOpened)
    stopWithRuntimeError(kReadError, "reading", reader.file.name);
  if (reader.filled == 0) {
    reader.sawEndOfData = true;
    return false;
  }
  return true;
}

// The next byte without taking it; -1 at the end of the data (or at a Ctrl-Z).
int peekByte(LineReader& reader) {
  if (reader.position == reader.filled && !refill(reader)) return -1;
  char c = reader.buffer[reader.position];
  if (c == kCtrlZ) {
    reader.sawEndOfData = true;
    reader.position = reader.filled = 0;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

// Whether any of the 8 bytes at p is below 27 (a line end may be among them).
inline bool holdsByteBelow27(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return ((x - 0x1B1B1B1B1B1B1B1BULL) & ~x & 0x8080808080808080ULL) != 0;
}

// Reads one line, handing each run of its bytes to keep(run); stops at the line end.
template <typename Keep>
void scanLine(LineReader& reader, Keep keep) {
  for (;;) {
    if (peekByte(reader) < 0) return;
    const char* start = reader.buffer + reader.position;
    const char* end = reader.buffer + reader.filled;
    const char* p = start;
    while (end - p >= 8 && !holdsByteBelow27(p)) p += 8;
    while (p < end && !endsTextLine(*p)) ++p;
    keep(std::string_view(start, static_cast<std::size_t>(p - start)));
    reader.position += static_cast<std::size_t>(p - start);
    if (p == end) continue;  // the line goes on in the next block
    if (*p == kCtrlZ) {
      peekByte(reader);  // marks the end of the data
      return;
    }
    bool wasCr = *p == '\r';
    ++reader.position;
    if (wasCr && peekByte(reader) == '\n') ++reader.position;
    return;
  }
}
}  // namespace

namespace {
void startReading(LineReader& reader) {
  reader.position = reader.filled = 0;
  reader.fileOffset = 0;
  reader.sawEndOfData = false;
}
}  // namespace

int openLineReader(std::string_view path, LineReader& reader) {
  startReading(reader);
  return openForReading(path, reader.file);
}

int openLineReaderIn(const Folder& folder, std::string_view name, LineReader& reader) {
  startReading(reader);
  return openInFolder(folder, name, Access::read, reader.file);
}

namespace {

// Standard input as a file that can be read by position: itself when it is a
// file read from its start, else a copy of all of it in an unnamed memory file.
int openStandardInput(File& file) {
  file = File();
  file.name = "standard input";
  struct stat info{};
  if (::fstat(0, &info) != 0) return errorNumberForErrno(errno);
  if (S_ISDIR(info.st_mode)) return kAccessDenied;
  if (S_ISREG(info.st_mode) && ::lseek(0, 0, SEEK_CUR) == 0) {
    file.fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (file.fd < 0) return errorNumberForErrno(errno);
    file.sizeWhenOpened = static_cast<std::int64_t>(info.st_size);
    return kNoError;
  }
  int copy = ::memfd_create("standard input", MFD_CLOEXEC);
  if (copy < 0) return errorNumberForErrno(errno);
  std::int64_t size = 0;
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(0, block, sizeof block);
    if (n < 0 && errno == EINTR) {
      stopIfSignalled();
      continue;
    }
    if (n < 0) {
      int failure = errorNumberForErrno(errno);
      ::close(copy);
      return failure;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(copy, block + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::close(copy);
        return kDiskFull;
      }
      done += w;
    }
    size += n;
  }
  file.fd = copy;
  file.sizeWhenOpened = size;
  return kNoError;
}

}  // namespace

int openInputLines(std::string_view name, LineReader& reader) {
  if (name != "-") return openLineReader(name, reader);
  startReading(reader);
  return openStandardInput(reader.file);
}

bool atEndOfLines(LineReader& reader) { return peekByte(reader) < 0; }

Line readLine(LineReader& reader) {
  Line line;
  scanLine(reader, [&line](std::string_view run) { line.append(run); });
  return line;
}

std::string_view readLineView(LineReader& reader, Line& spill) {
  std::string_view inBuffer;
  bool spilled = false;
  spill.clear();
  scanLine(reader, [&](std::string_view run) {
    // A run that ends before the buffer's last byte is the whole line, and nothing
    // refills the buffer behind it: a CR there is followed by a byte in the buffer.
    bool endsInBuffer = run.data() + run.size() + 1 < reader.buffer + reader.filled;
    if (!spilled && endsInBuffer) {
      inBuffer = run;
      return;
    }
    spilled = true;  // the buffer is refilled next: the bytes are kept here
    spill.append(run);
  });
  return spilled ? spill.view() : inBuffer.substr(0, Line::capacity);
}

std::string readLongLine(LineReader& reader) {
  std::string line;
  scanLine(reader, [&line](std::string_view run) { line.append(run); });
  return line;
}

void rewindLines(LineReader& reader) {
  reader.position = reader.filled = 0;
  reader.fileOffset = 0;
  reader.sawEndOfData = false;
}

bool takeWholeLines(LineReader& reader, std::string& chunk, std::size_t size) {
  std::size_t before = chunk.size();
  size = std::max<std::size_t>(size, 1);
  // Whole stretches of the buffer, up to the size asked for.
  while (chunk.size() - before < size) {
    if (peekByte(reader) < 0) return chunk.size() > before;
    const char* start = reader.buffer + reader.position;
    std::size_t take = std::min(reader.filled - reader.position, size - (chunk.size() - before));
    const void* ctrlZ = std::memchr(start, kCtrlZ, take);
    if (ctrlZ != nullptr) take = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - start);
    chunk.append(start, take);
    reader.position += take;
    if (ctrlZ != nullptr) {
      peekByte(reader);  // marks the end of the data
      return chunk.size() > before;
    }
  }
  // Then to the end of the line the chunk stopped in.
  char last = chunk.back();
  if (last == '\n') return true;
  if (last == '\r') {
    if (peekByte(reader) == '\n') {
      chunk.push_back('\n');
      ++reader.position;
    }
    return true;
  }
  std::size_t lineStart = chunk.size();
  while (lineStart > 0 && chunk[lineStart - 1] != '\n' && chunk[lineStart - 1] != '\r') --lineStart;
  std::size_t kept = chunk.size() - lineStart;
  for (;;) {
    if (peekByte(reader) < 0) return true;
    const char* start = reader.buffer + reader.position;
    const char* end = reader.buffer + reader.filled;
    const char* p = start;
    while (p < end && !endsTextLine(*p)) ++p;
    std::size_t run = static_cast<std::size_t>(p - start);
    std::size_t keep = kept < Line::capacity ? std::min(run, Line::capacity - kept) : 0;
    chunk.append(start, keep);
    kept += keep;
    reader.position += run;
    if (p == end) continue;
    if (*p == kCtrlZ) {
      peekByte(reader);
      return true;
    }
    chunk.push_back(*p);
    ++reader.position;
    if (*p == '\r' && peekByte(reader) == '\n') {
      chunk.push_back('\n');
      ++reader.position;
    }
    return true;
  }
}

std::string_view takeChunkLine(std::string_view& rest) {
  const char* start = rest.data();
  const char* end = start + rest.size();
  const char* p = start;
#if defined(__SSE2__)
  // Sixteen bytes at a time while they lie in the chunk: lines are short.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; end - p >= 16; p += 16) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(here, cr))));
    if (ends != 0) {
      p += __builtin_ctz(ends);
      break;
    }
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  std::string_view line(start, std::min<std::size_t>(static_cast<std::size_t>(p - start), Line::capacity));
  if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
  rest = std::string_view(p, static_cast<std::size_t>(end - p));
  return line;
}

void closeLineReader(LineReader& reader) { closeFile(reader.file); }

}  // namespace qsl
