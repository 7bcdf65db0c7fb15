// Files as the suite uses them: opened with an error number as the outcome
// (error_numbers.h), then read and written by position, each call of the system
// checked.
//
// A File is an owned object: closed by its destructor (quietly; an owner that
// must know of a failed close calls closeFile), moved, never copied.
//
// Every open is of a regular file only, and never blocks: a FIFO, device,
// socket or folder under the name fails with 5 (access denied) before a byte is
// read or written. A file inside a folder (folder.h) is opened relative to the
// folder's descriptor, by one entry name, never through a symlink (5 as well).
// A path that the user names (a bulletin, a log, FBB's files) may run through
// symlinks, as its owner set it up. Only ENOENT is "not there" (2); a failed look
// at a file just opened is a failure, never an empty file.
//
// The open functions return an error number and never stop the program: their
// callers decide what an outcome means. The other operations stop the program
// with the run-time error report (stop.h) when they fail, naming the file,
// unless their name says they report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/folder.h"

namespace qsl {

struct File {
  int fd = -1;
  std::string name;                 // as shown in the run-time error report
  std::int64_t sizeWhenOpened = 0;  // for a reader, which needs no second look
  std::uint64_t device = 0;         // which file it is, for a reader that keeps it open
  std::uint64_t inode = 0;

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
};

bool isOpen(const File& file);

enum class Access {
  read,
  readWrite,
  append,        // existing files only, written at the end
  create,        // emptied when there, made when missing; read and write
  createNew,     // made now, failing when the name is taken; read and write
  openOrCreate,  // read and write, made when missing, kept as it is when there
};

// A file named by a path as given.
int openFile(std::string_view path, Access access, File& file);
// The file `name` inside an open folder: one entry, never through a symlink.
// A file it makes gets `mode` as the umask allows (0600 for a secret).
int openInFolder(const Folder& folder, std::string_view name, Access access, File& file, unsigned mode = 0666);

// The path forms that programs use for files outside the store.
int openForReading(std::string_view path, File& file);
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
// Reads on until `count` bytes or the end of the file; the bytes read.
std::size_t readBytesAt(File& file, std::int64_t offset, void* into, std::size_t count);
// The same without stopping: the error number of a failed read (0 when none),
// with the bytes read in `done`; for a caller that stops later, in its own order.
int readBytesAtReporting(const File& file, std::int64_t offset, void* into, std::size_t count, std::size_t& done);
void closeFile(File& file);
int closeFileReporting(File& file);  // error number of a failed close, 0 when it closed

// Whether the name still names the file that was opened (the same inode); false
// when it names another file or none.
bool pathStillNames(std::string_view path, const File& file);
// The same for one entry of an open folder, not followed when a symlink.
bool nameStillNames(const Folder& folder, std::string_view name, const File& file);

// The first `size` bytes of an open file mapped read-only; null when the system
// cannot map it (the caller then reads with readRecord) or when size is 0.
const char* mapForReading(const File& file, std::size_t size);
void unmapBytes(const char* bytes, std::size_t size);

// Cuts the file to its first `size` bytes.
void truncateFile(File& file, std::int64_t size);
int truncateFileReporting(File& file, std::int64_t size);

// Files outside the store, by path.
void removeFile(std::string_view path);  // stops on failure
int removeFileReporting(std::string_view path);

}  // namespace qsl
