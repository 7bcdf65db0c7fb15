// Files as the suite uses them: opened by name with an error number as the
// outcome (error_numbers.h), records read and written by position, text lines
// read and written with the suite's line rules.
//
// The open functions return an error number and never stop the program: their
// callers decide what an outcome means. Every other operation stops the program
// with the run-time error report (stop.h) when it fails, naming the file.
//
// A path holding a NUL byte cannot name a file and fails as a missing file (2)
// before any system call; a directory is never opened as a file (5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/text.h"

namespace qsl {

struct File {
  int fd = -1;
  std::string name;                 // as shown in the run-time error report
  std::int64_t sizeWhenOpened = 0;  // for a reader, which needs no second look
  std::uint64_t device = 0;         // which file it is, for a reader that keeps it open
  std::uint64_t inode = 0;
};

bool isOpen(const File& file);

int openForReading(std::string_view path, File& file);
int openForReadWrite(std::string_view path, File& file);
int openForAppending(std::string_view path, File& file);  // existing files only
int createFile(std::string_view path, File& file);         // empty, read and write
int createFileExclusively(std::string_view path, File& file);

std::int64_t fileSize(File& file);
std::int64_t recordCount(File& file, std::size_t recordSize);  // whole records only
// A read that comes up short stops the program with error 100.
void readRecord(File& file, std::int64_t recordNumber, std::size_t recordSize, void* into);
void writeRecord(File& file, std::int64_t recordNumber, std::size_t recordSize, const void* from);
void writeBytesAt(File& file, std::int64_t offset, const void* from, std::size_t count);
// Writes every byte at the file's position; the error number of a failure (101
// when nothing more goes out), 0 when all went out. Never stops the program.
int writeBytesReporting(File& file, std::string_view bytes);
std::size_t readBytesAt(File& file, std::int64_t offset, void* into, std::size_t count);
// The same without stopping: the error number of a failed read (0 when none),
// with the bytes read in `done`; for a caller that stops later, in its own order.
int readBytesAtReporting(const File& file, std::int64_t offset, void* into, std::size_t count, std::size_t& done);
void syncFile(File& file);  // to the disk
// Several files to the disk at once: their flushes run side by side, so that the
// system can serve them with one write of its journal instead of one each.
void syncFilesTogether(const std::vector<File*>& files);
// The same, and beside them a directory (openDirectoryOf), whose failure to sync
// is passed over as syncDirectoryOf passes it over.
void syncFilesTogether(const std::vector<File*>& files, File& directory);
// A batch of syncs that runs on helper threads while the caller goes on: files
// (and beside them a directory, whose failure is passed over as above) on their
// way to the disk. The helpers are started at the first batch and serve every
// batch of the run (they take no signals). The caller keeps every file open
// until finishSyncing.
struct SyncInFlight {
  std::vector<File*> files;
  std::vector<int> failures;  // errno of each file's sync, 0 once on disk
  std::size_t taken = 0;      // files a helper has taken
  std::size_t unfinished = 0; // files not yet synced
  bool lastIsDirectory = false;
};
struct SyncFailure {
  int errorNumber = 0;  // 0: every file is on disk
  std::string fileName;
};
void startSyncing(SyncInFlight& batch, const std::vector<File*>& files, File* directory);
// Waits for the batch; the first failed file's error number and name, never a stop.
SyncFailure finishSyncing(SyncInFlight& batch);
[[noreturn]] void stopOnSyncFailure(const SyncFailure& failure);
void closeFile(File& file);
int closeFileReporting(File& file);  // error number of a failed close, 0 when it closed

// Whether the name still names the file that was opened (the same inode); false
// when it names another file or none.
bool pathStillNames(std::string_view path, const File& file);
// The same for the name `ownName` in an open directory (openDirectoryOf): the
// path to the directory is not walked again.
bool nameStillNames(const File& directory, std::string_view ownName, const File& file);

// The first `size` bytes of an open file mapped read-only; null when the system
// cannot map it (the caller then reads with readRecord) or when size is 0.
const char* mapForReading(const File& file, std::size_t size);
void unmapBytes(const char* bytes, std::size_t size);

// Whole CR LF lines appended all or nothing, for a file that several programs
// append to: created when missing; when its last byte is no line end (a torn
// line), CR LF goes first, so that the new lines stand on their own; every byte
// written and put on disk before it returns. When any of that fails, the file is
// cut back to its old length (removed when this call created it) and the
// failure comes back; the file is as it was.
struct AppendFailure {
  int error = 0;                // 0: appended and on disk
  std::string_view operation;   // for the run-time error report
};
AppendFailure appendLinesWhole(std::string_view path, std::string_view lines);

void removeFile(std::string_view path);  // stops on failure
int removeFileReporting(std::string_view path);
void renameFile(std::string_view from, std::string_view to);  // replaces `to` at once
void syncDirectoryOf(std::string_view path);
// The directory that holds `path`, opened so that it goes to the disk with files
// (syncFilesTogether), renames in it included. An error number.
int openDirectoryOf(std::string_view path, File& directory);
void syncAndCloseDirectory(File& directory);  // a failed sync passed over, as above
// Cuts the file to its first `size` bytes.
void truncateFile(File& file, std::int64_t size);

// Text lines. A line ends at CR LF, at a lone LF and at a lone CR; a Ctrl-Z (26)
// ends the file. A line is kept to its first 255 bytes and the rest of that
// physical line is skipped. Bytes are kept as they are.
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

int openLineReader(std::string_view path, LineReader& reader);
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

// Buffered text output; writeLine appends CR LF. A writer that holds its lines
// writes them only when flushed, and a flush that fails (a full disk) is cut
// back off the file: a log whose lines must reach the file together with the
// commit they belong to, never before it and never as half a line.
struct TextWriter {
  File file;
  std::string pending;
  bool holdsLinesUntilFlushed = false;
  // Each flush also starts the written bytes on their way to the disk, so that
  // the sync at the end has less to wait for; what is durable when stays as it is.
  bool startsWritebackAtFlush = false;
};

int openTextForAppending(std::string_view path, TextWriter& writer);  // existing files only
int createTextFile(std::string_view path, TextWriter& writer);
void writeText(TextWriter& writer, std::string_view bytes);
void writeLine(TextWriter& writer, std::string_view line);
void flushText(TextWriter& writer);
void syncText(TextWriter& writer);  // flush, then to the disk
void closeText(TextWriter& writer);

}  // namespace qsl
