// Text lines read with the suite's line rules: a line ends at CR LF, at a lone
// LF and at a lone CR; a Ctrl-Z (26) ends the file. A line is kept to its first
// 255 bytes and the rest of that physical line is skipped. Bytes are kept as
// they are.
//
// A reader reads on until a read brings no byte; a file that ends before the
// size it had when opened has been cut while read, which stops the program with
// error 100 (read error): its end is never taken for the end of its lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/text.h"

namespace qsl {

constexpr char kCtrlZ = 26;
// LF, CR and Ctrl-Z: the bytes a line stops at. The common bytes above 26 pass
// with one test.
inline bool endsTextLine(char c) {
  auto b = static_cast<unsigned char>(c);
  return b <= 26 && (b == '\n' || b == '\r' || b == kCtrlZ);
}

struct LineReader {
  File file;
  char buffer[1 << 16];
  std::size_t position = 0;
  std::size_t filled = 0;
  std::int64_t fileOffset = 0;  // of the byte after the buffer
  bool sawEndOfData = false;    // physical end, or a Ctrl-Z
};

// A file named by a path as given (outside the store).
int openLineReader(std::string_view path, LineReader& reader);
// One entry of an open folder (a store file), as openInFolder opens it.
int openLineReaderIn(const Folder& folder, std::string_view name, LineReader& reader);
// As openLineReader, but a lone "-" names standard input. Lines are read by
// position, so standard input that is not a file read from its start (a pipe, a
// terminal) is first copied whole into an unnamed file in memory.
int openInputLines(std::string_view name, LineReader& reader);
// No further line: the physical end or a Ctrl-Z is next.
bool atEndOfLines(LineReader& reader);
// The next line; an empty line when the reader is at its end.
Line readLine(LineReader& reader);
// The next line like readLine, as a view: into the reader's buffer when the line
// lies in it (valid until the next read), else into `spill`.
std::string_view readLineView(LineReader& reader, Line& spill);
// The next line, whole, however long (for writers that keep long lines intact).
std::string readLongLine(LineReader& reader);
void rewindLines(LineReader& reader);

// Lines taken in chunks, for work on them away from the file: appends the bytes
// of the next lines to `chunk` as they stand, about `size` bytes and then on to
// the end of the line reached, its line end whole (CR LF is never split). Of a
// line longer than 255 bytes, bytes past its first 255 may be left out. Stops
// before a Ctrl-Z. Whether any byte was taken.
bool takeWholeLines(LineReader& reader, std::string& chunk, std::size_t size);
// The first line of a chunk (rest not empty), by the rules above and cut to 255
// bytes as readLine cuts it; `rest` moves past its line end.
std::string_view takeChunkLine(std::string_view& rest);
void closeLineReader(LineReader& reader);


}  // namespace qsl
