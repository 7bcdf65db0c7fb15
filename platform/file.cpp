#include "platform/file.h"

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
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/error_numbers.h"
#include "platform/parallel.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {

std::string displayName(std::string_view path) { return std::string(path); }

[[noreturn]] void stopOn(int posixErrno, const char* operation, const File& file) {
  stopWithRuntimeError(errorNumberForErrno(posixErrno), operation, file.name);
}

int openWith(std::string_view path, int flags, File& file) {
  file.fd = -1;
  file.name = displayName(path);
  if (path.empty() || path.find('\0') != std::string_view::npos) return kFileNotFound;
  std::string cPath(path);
  int fd;
  do {
    // Read and write for all, as the umask allows: a sysop's group and umask
    // decide who else may write the store.
    fd = ::open(cPath.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errorNumberForErrno(errno);
  struct stat info{};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  file.fd = fd;
  file.sizeWhenOpened = static_cast<std::int64_t>(info.st_size);
  file.device = static_cast<std::uint64_t>(info.st_dev);
  file.inode = static_cast<std::uint64_t>(info.st_ino);
  return kNoError;
}

}  // namespace

bool isOpen(const File& file) { return file.fd >= 0; }

int openForReading(std::string_view path, File& file) { return openWith(path, O_RDONLY, file); }
int openForReadWrite(std::string_view path, File& file) { return openWith(path, O_RDWR, file); }
int openForAppending(std::string_view path, File& file) {
  return openWith(path, O_WRONLY | O_APPEND, file);
}
int createFile(std::string_view path, File& file) {
  return openWith(path, O_RDWR | O_CREAT | O_TRUNC, file);
}
int createFileExclusively(std::string_view path, File& file) {
  return openWith(path, O_WRONLY | O_CREAT | O_EXCL, file);
}

std::int64_t fileSize(File& file) {
  struct stat info{};
  if (!isOpen(file)) stopWithRuntimeError(kFileNotOpen, "reading", file.name);
  if (::fstat(file.fd, &info) != 0) stopOn(errno, "reading", file);
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t recordCount(File& file, std::size_t recordSize) {
  return fileSize(file) / static_cast<std::int64_t>(recordSize);
}

int readBytesAtReporting(const File& file, std::int64_t offset, void* into, std::size_t count, std::size_t& done) {
  done = 0;
  if (!isOpen(file)) return kFileNotOpen;
  char* bytes = static_cast<char*>(into);
  while (done < count) {
    ssize_t n = ::pread(file.fd, bytes + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorNumberForErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return kNoError;
}

std::size_t readBytesAt(File& file, std::int64_t offset, void* into, std::size_t count) {
  std::size_t done = 0;
  if (int failure = readBytesAtReporting(file, offset, into, count, done); failure != kNoError)
    stopWithRuntimeError(failure, "reading", file.name);
  return done;
}

void readRecord(File& file, std::int64_t recordNumber, std::size_t recordSize, void* into) {
  if (recordNumber < 0) stopWithRuntimeError(kReadError, "reading", file.name);
  std::int64_t offset = recordNumber * static_cast<std::int64_t>(recordSize);
  if (readBytesAt(file, offset, into, recordSize) != recordSize)
    stopWithRuntimeError(kReadError, "reading", file.name);
}

void writeBytesAt(File& file, std::int64_t offset, const void* from, std::size_t count) {
  if (!isOpen(file)) stopWithRuntimeError(kFileNotOpen, "writing", file.name);
  std::size_t done = 0;
  const char* bytes = static_cast<const char*>(from);
  while (done < count) {
    ssize_t n = ::pwrite(file.fd, bytes + done, count - done, offset + static_cast<std::int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      stopOn(errno, "writing", file);
    }
    if (n == 0) stopWithRuntimeError(kDiskFull, "writing", file.name);
    done += static_cast<std::size_t>(n);
  }
}

int writeBytesReporting(File& file, std::string_view bytes) {
  if (!isOpen(file)) return kFileNotOpen;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorNumberForErrno(errno);
    }
    if (n == 0) return kDiskFull;
    done += static_cast<std::size_t>(n);
  }
  return kNoError;
}

void writeRecord(File& file, std::int64_t recordNumber, std::size_t recordSize, const void* from) {
  if (recordNumber < 0) stopWithRuntimeError(kDiskFull, "writing", file.name);
  writeBytesAt(file, recordNumber * static_cast<std::int64_t>(recordSize), from, recordSize);
}

void syncFile(File& file) {
  if (!isOpen(file)) stopWithRuntimeError(kFileNotOpen, "flushing", file.name);
  if (::fsync(file.fd) != 0) stopOn(errno, "flushing", file);
}

namespace {

// The helper threads that sync files, and the batches waiting for them. Never
// destroyed: the helpers wait for work until the program ends.
struct SyncHelpers {
  std::mutex lock;
  std::condition_variable workCame;
  std::condition_variable batchDone;
  std::vector<SyncInFlight*> waiting;  // batches with files no helper has taken yet
  std::vector<std::thread> threads;
};
SyncHelpers& syncHelpers() {
  static SyncHelpers* helpers = new SyncHelpers;
  return *helpers;
}

void syncFilesAsTheyCome(SyncHelpers& helpers) {
  std::unique_lock<std::mutex> held(helpers.lock);
  for (;;) {
    helpers.workCame.wait(held, [&] { return !helpers.waiting.empty(); });
    SyncInFlight& batch = *helpers.waiting.front();
    std::size_t f = batch.taken++;
    if (batch.taken == batch.files.size()) helpers.waiting.erase(helpers.waiting.begin());
    int fd = batch.files[f]->fd;
    held.unlock();
    int failure = ::fsync(fd) == 0 ? 0 : errno;
    held.lock();
    batch.failures[f] = failure;
    if (--batch.unfinished == 0) helpers.batchDone.notify_all();
  }
}

constexpr std::size_t kSyncHelpers = 8;

}  // namespace

void startSyncing(SyncInFlight& batch, const std::vector<File*>& files, File* directory) {
  for (File* file : files)
    if (!isOpen(*file)) stopWithRuntimeError(kFileNotOpen, "flushing", file->name);
  SyncHelpers& helpers = syncHelpers();
  std::lock_guard<std::mutex> held(helpers.lock);
  batch.files = files;
  batch.lastIsDirectory = directory != nullptr && isOpen(*directory);
  if (batch.lastIsDirectory) batch.files.push_back(directory);
  batch.failures.assign(batch.files.size(), 0);
  batch.taken = 0;
  batch.unfinished = batch.files.size();
  if (batch.files.empty()) return;
  while (helpers.threads.size() < kSyncHelpers)
    if (!startHelperThread(helpers.threads, [&helpers] { syncFilesAsTheyCome(helpers); })) break;
  if (helpers.threads.empty()) {  // no thread could be started: the batch is synced here, one file after another
    for (std::size_t f = 0; f < batch.files.size(); ++f)
      batch.failures[f] = ::fsync(batch.files[f]->fd) == 0 ? 0 : errno;
    batch.taken = batch.files.size();
    batch.unfinished = 0;
    return;
  }
  helpers.waiting.push_back(&batch);
  helpers.workCame.notify_all();
}

SyncFailure finishSyncing(SyncInFlight& batch) {
  SyncHelpers& helpers = syncHelpers();
  {
    std::unique_lock<std::mutex> held(helpers.lock);
    helpers.batchDone.wait(held, [&] { return batch.unfinished == 0; });
  }
  SyncFailure failure;
  for (std::size_t i = 0; i < batch.files.size(); ++i) {
    bool isDirectory = batch.lastIsDirectory && i + 1 == batch.files.size();  // its failure is passed over
    if (batch.failures[i] == 0 || isDirectory) continue;
    failure = {errorNumberForErrno(batch.failures[i]), batch.files[i]->name};
    break;
  }
  batch.files.clear();
  batch.failures.clear();
  return failure;
}

void stopOnSyncFailure(const SyncFailure& failure) {
  stopWithRuntimeError(failure.errorNumber, "flushing", failure.fileName);
}

void syncFilesTogether(const std::vector<File*>& files) {
  SyncInFlight batch;
  startSyncing(batch, files, nullptr);
  SyncFailure failure = finishSyncing(batch);
  if (failure.errorNumber != 0) stopOnSyncFailure(failure);
}

void syncFilesTogether(const std::vector<File*>& files, File& directory) {
  SyncInFlight batch;
  startSyncing(batch, files, &directory);
  SyncFailure failure = finishSyncing(batch);
  if (failure.errorNumber != 0) stopOnSyncFailure(failure);
}

int closeFileReporting(File& file) {
  if (!isOpen(file)) return kFileNotOpen;
  int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return errorNumberForErrno(errno);
  return kNoError;
}

void closeFile(File& file) {
  int failure = closeFileReporting(file);
  if (failure != kNoError) stopWithRuntimeError(failure, "closing", file.name);
}

namespace {
// Whether the name, looked up from `directoryFd` (AT_FDCWD: as a path), names
// the open file: the same device and inode.
bool namesFile(int directoryFd, std::string_view name, const File& file) {
  if (name.find('\0') != std::string_view::npos) return false;
  std::string cName(name);
  struct stat info{};
  if (::fstatat(directoryFd, cName.c_str(), &info, 0) != 0) return false;
  return static_cast<std::uint64_t>(info.st_dev) == file.device && static_cast<std::uint64_t>(info.st_ino) == file.inode;
}
}  // namespace

bool pathStillNames(std::string_view path, const File& file) { return namesFile(AT_FDCWD, path, file); }

bool nameStillNames(const File& directory, std::string_view ownName, const File& file) {
  return namesFile(directory.fd, ownName, file);
}

const char* mapForReading(const File& file, std::size_t size) {
  if (!isOpen(file) || size == 0) return nullptr;
  void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0);
  return bytes == MAP_FAILED ? nullptr : static_cast<const char*>(bytes);
}

void unmapBytes(const char* bytes, std::size_t size) {
  if (bytes != nullptr) ::munmap(const_cast<char*>(bytes), size);
}

int removeFileReporting(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return kFileNotFound;
  std::string cPath(path);
  if (::unlink(cPath.c_str()) != 0) return errorNumberForErrno(errno);
  return kNoError;
}

void removeFile(std::string_view path) {
  int failure = removeFileReporting(path);
  if (failure != kNoError) stopWithRuntimeError(failure, "deleting", path);
}

void renameFile(std::string_view from, std::string_view to) {
  std::string cFrom(from), cTo(to);
  if (::rename(cFrom.c_str(), cTo.c_str()) != 0)
    stopWithRuntimeError(errorNumberForErrno(errno), "renaming", from);
}

AppendFailure appendLinesWhole(std::string_view path, std::string_view lines) {
  File file;
  bool created = false;
  int failure = openWith(path, O_RDWR | O_APPEND, file);
  if (failure == kFileNotFound) {
    failure = openWith(path, O_RDWR | O_CREAT | O_EXCL | O_APPEND, file);
    created = failure == kNoError;
    if (failure == kFileNotFound) failure = kPathNotFound;  // its folder is missing
  }
  if (failure != kNoError) return {failure, created ? "creating" : "opening"};
  std::int64_t lengthBefore = file.sizeWhenOpened;
  char last = '\n';
  if (lengthBefore > 0 && ::pread(file.fd, &last, 1, lengthBefore - 1) != 1) last = '\n';
  std::string bytes;
  if (!endsTextLine(last)) bytes = "\r\n";
  bytes.append(lines);
  AppendFailure outcome;
  if ((failure = writeBytesReporting(file, bytes)) != kNoError) {
    outcome = {failure, "writing"};
  } else if (::fsync(file.fd) != 0) {
    outcome = {errorNumberForErrno(errno), "flushing"};
  }
  if (outcome.error != kNoError) {
    if (created) {
      ::unlink(std::string(path).c_str());
    } else if (::ftruncate(file.fd, lengthBefore) == 0) {
      ::fsync(file.fd);
    }
  }
  ::close(file.fd);
  if (outcome.error == kNoError && created) syncDirectoryOf(path);
  return outcome;
}

namespace {
std::string directoryOf(std::string_view path) {
  std::string dir(path);
  std::size_t slash = dir.rfind('/');
  return slash == std::string::npos ? std::string(".") : dir.substr(0, slash + 1);
}
}  // namespace

void syncDirectoryOf(std::string_view path) {
  std::string dir = directoryOf(path);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself has happened; this only hastens it to disk
  ::fsync(fd);
  ::close(fd);
}

int openDirectoryOf(std::string_view path, File& directory) {
  directory.name = directoryOf(path);
  directory.fd = ::open(directory.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return directory.fd < 0 ? errorNumberForErrno(errno) : kNoError;
}

void syncAndCloseDirectory(File& directory) {
  if (!isOpen(directory)) return;
  ::fsync(directory.fd);
  closeFileReporting(directory);
}

void truncateFile(File& file, std::int64_t size) {
  if (!isOpen(file)) stopWithRuntimeError(kFileNotOpen, "truncating", file.name);
  int result;
  do {
    result = ::ftruncate(file.fd, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result != 0) stopOn(errno, "truncating", file);
}

// ---- text lines ----

namespace {
// Refills an empty buffer; false at the physical end.
bool refill(LineReader& reader) {
  if (reader.sawEndOfData) return false;
  reader.position = 0;
  reader.filled = readBytesAt(reader.file, reader.fileOffset, reader.buffer, sizeof reader.buffer);
  reader.fileOffset += static_cast<std::int64_t>(reader.filled);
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

int openLineReader(std::string_view path, LineReader& reader) {
  reader.position = reader.filled = 0;
  reader.fileOffset = 0;
  reader.sawEndOfData = false;
  return openForReading(path, reader.file);
}

namespace {

// Standard input as a file that can be read by position: itself when it is a
// file read from its start, else a copy of all of it in an unnamed memory file.
int openStandardInput(File& file) {
  file.fd = -1;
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
  reader.position = reader.filled = 0;
  reader.fileOffset = 0;
  reader.sawEndOfData = false;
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

// ---- text output ----

namespace {
constexpr std::size_t kTextFlushAt = 1 << 16;
}

int openTextForAppending(std::string_view path, TextWriter& writer) {
  writer.pending.clear();
  return openForAppending(path, writer.file);
}

int createTextFile(std::string_view path, TextWriter& writer) {
  writer.pending.clear();
  return createFile(path, writer.file);
}

void writeText(TextWriter& writer, std::string_view bytes) {
  if (!isOpen(writer.file)) stopWithRuntimeError(kFileNotOpenForOutput, "writing", writer.file.name);
  writer.pending.append(bytes);
  if (writer.pending.size() >= kTextFlushAt && !writer.holdsLinesUntilFlushed) flushText(writer);
}

void writeLine(TextWriter& writer, std::string_view line) {
  writeText(writer, line);
  writeText(writer, "\r\n");
}

void flushText(TextWriter& writer) {
  if (!isOpen(writer.file)) stopWithRuntimeError(kFileNotOpen, "flushing", writer.file.name);
  std::int64_t lengthBefore = writer.holdsLinesUntilFlushed ? fileSize(writer.file) : 0;
  int failure = writeBytesReporting(writer.file, writer.pending);
  if (failure != kNoError) {
    if (writer.holdsLinesUntilFlushed && ::ftruncate(writer.file.fd, lengthBefore) == 0) ::fsync(writer.file.fd);
    stopWithRuntimeError(failure, "writing", writer.file.name);
  }
  writer.pending.clear();
  // Only a start: a failure here shows at the sync, which reports it.
  if (writer.startsWritebackAtFlush) ::sync_file_range(writer.file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void syncText(TextWriter& writer) {
  flushText(writer);
  syncFile(writer.file);
}

void closeText(TextWriter& writer) {
  flushText(writer);
  closeFile(writer.file);
}

}  // namespace qsl
