// The store's read path against stores written byte by byte: DataDir, PrefixKey,
// trimKey, the binary search (how many records it reads, and where), fetching a
// slot, and the files a lookup opens.
//
// This test program puts its own pread and open in front of the C library's, so
// that it sees every positioned read and every open the lookup makes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/lookup.h"
#include "tests/support/run.h"

namespace {
// One positioned read as it was asked for. The count is the number of bytes wanted, not the number
// that arrived.
struct Read {
  int fd;
  long long offset;
  std::size_t count;
};
// These are globals because the replaced C functions have no other way to reach the test. The
// pointers lead into the Watch that is alive and are null outside one, so only one stretch of code
// can be watched at a time.
bool watching = false;
std::vector<Read>* reads = nullptr;
std::vector<std::string>* opens = nullptr;

// The read is noted before it is made, so one that fails or comes back short counts too. The
// system call is made directly because calling pread here would end up in this same function
// again.
ssize_t countedPread(int fd, void* buffer, size_t count, off_t offset) {
  if (watching && reads != nullptr) reads->push_back({fd, static_cast<long long>(offset), count});
  return syscall(SYS_pread64, fd, buffer, count, offset);
}
// Files opened, by full name; folders (opened to look inside them) are left out.
int watchedOpenAt(int folder, const char* path, int flags, va_list rest) {
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
  if (watching && opens != nullptr && (flags & O_DIRECTORY) == 0) {
    std::string name = path;
    // A name relative to an open folder says nothing about where it lies, so the folder's full
    // name is taken from /proc/self/fd. "data.K" opened in the folder /tmp/s is noted as
    // "/tmp/s/data.K". Names relative to the working directory are kept as given.
    if (folder != AT_FDCWD && path[0] != '/') {
      char target[4096] = {};
      std::string link = "/proc/self/fd/" + std::to_string(folder);
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      name = std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + "/" + path;
    }
    // Noted before the open is tried, so names that do not exist are seen as well. The tests that
    // expect no opens at all depend on this.
    opens->push_back(name);
  }
  // The wrapper syscall returns -1 and sets errno on failure, just as the real openat does, so the
  // code under test sees ordinary errors.
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}
int watchedOpen(const char* path, int flags, va_list rest) { return watchedOpenAt(AT_FDCWD, path, flags, rest); }
}  // namespace

// A definition in the program itself is taken before the one in the shared C library, and extern
// "C" keeps the plain name that makes them match. The 64 variants exist because large-file
// settings decide which name a call is compiled to.
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return countedPread(fd, buffer, count, offset);
}
extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return countedPread(fd, buffer, count, offset);
}
// The optional mode is handed on as a va_list, since only the helper works out whether there is
// one. The list is closed here, where it was started.
extern "C" int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = watchedOpen(path, flags, rest);
  va_end(rest);
  return fd;
}
extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = watchedOpenAt(folder, path, flags, rest);
  va_end(rest);
  return fd;
}
extern "C" int openat64(int folder, const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = watchedOpenAt(folder, path, flags, rest);
  va_end(rest);
  return fd;
}
extern "C" int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  int fd = watchedOpen(path, flags, rest);
  va_end(rest);
  return fd;
}

namespace qsl {
namespace {

using qsltest::indexRecordBytes;
using qsltest::makeDir;
using qsltest::ScratchDir;
using qsltest::slotRecordBytes;
using qsltest::writeFile;

// Watches the reads and opens of one stretch of code.
struct Watch {
  std::vector<Read> readsSeen;
  std::vector<std::string> opensSeen;
  // The pointers are set before the switch is turned on. They lead into this very object, so a
  // Watch must stay where it was made and never be copied or nested: the end of an inner one would
  // switch off the outer one.
  Watch() {
    reads = &readsSeen;
    opens = &opensSeen;
    watching = true;
  }
  // Switched off first, so that nothing is added to lists that are about to go.
  ~Watch() {
    watching = false;
    reads = nullptr;
    opens = nullptr;
  }
};

// The most records a binary search over n may read, as each read halves what is left. For 5 the
// count goes 5, 2, 1, 0, which gives 3; for 1023 it gives 10 and for 1024 it gives 11.
int bound(std::size_t n) {  // floor(log2 n) + 1, and 0 for an empty file
  int b = 0;
  while (n > 0) {
    ++b;
    n >>= 1;
  }
  return b;
}

// Each record's slot number is its own position, so a test can tell from the record it gets back
// which one was read. The order is the caller's; nothing is sorted here.
std::string indexOf(const std::vector<std::string>& callsigns) {
  std::string bytes;
  for (std::size_t i = 0; i < callsigns.size(); ++i)
    bytes += indexRecordBytes(callsigns[i], "950601", "QQ2X", 'B', static_cast<long long>(i));
  return bytes;
}

// The zeros in front make byte order equal number order, but only up to 9999: "K10000" would sort
// before "K9999". The largest number used in these tests is far below that.
std::string callsignNumber(int k) {  // K0001 ... in byte order of k
  char text[8];
  std::snprintf(text, sizeof text, "K%04d", k);
  return text;
}

// The query is kept because findIndexRecord changes it in place. The record means something only
// when found is true, so the tests check that first.
struct Lookup {
  bool found;
  IndexRecord record;
  Callsign query;
  std::vector<Read> reads;
  std::vector<std::string> opens;
};

Lookup lookUp(const std::string& dataDir, const std::string& query) {
  Lookup result;
  result.query = Callsign(query);
  // Watching starts before the DataDir is made, so its opens count too. The lists are copied out
  // while the Watch still lives, since they end with it.
  Watch watch;
  result.found = findIndexRecord(DataDir(dataDir), result.query, result.record);
  result.reads = watch.readsSeen;
  result.opens = watch.opensSeen;
  return result;
}

// ---- DataDir ----

DataDir dataDirWith(const char* value) {
  // The variable is set, read once and removed again, so no value leaks into a later test. Null
  // stands for a variable that is not set, which must give the same as an empty one.
  if (value == nullptr) unsetenv("ORBELDX");
  else setenv("ORBELDX", value, 1);
  DataDir dir = readDataDir();
  unsetenv("ORBELDX");
  return dir;
}

TEST(ReadDataDir, TheVariableWithASlashAppended) {
  EXPECT_EQ(dataDirWith(nullptr).view(), "");
  EXPECT_EQ(dataDirWith("").view(), "");
  EXPECT_EQ(dataDirWith("store").view(), "store/");
  EXPECT_EQ(dataDirWith("store/").view(), "store/");
  EXPECT_EQ(dataDirWith("/var/qsl").view(), "/var/qsl/");
  EXPECT_EQ(dataDirWith("/").view(), "/");
  EXPECT_EQ(dataDirWith(" My Store ").view(), " My Store /") << "taken unchanged: no trimming";
  EXPECT_EQ(dataDirWith("C:\\QSL\\").view(), "C:\\QSL\\/") << "a backslash is an ordinary character here";
  // A DataDir holds 255 characters: 254 and the added slash just fit, and so do 255 that already
  // end in one.
  std::string longest(254, 'd');
  EXPECT_EQ(dataDirWith(longest.c_str()).view(), longest + "/");
  longest += "/";
  EXPECT_EQ(dataDirWith(longest.c_str()).view(), longest) << "255 characters ending in / fit";
}

TEST(ReadDataDirDeathTest, AValueTooLongForADataDirStopsWithError3) {
  std::string tooLong(255, 'd');  // the "/" would make 256
  // The statement runs in a child process, so its exit does not end the test program. The pattern
  // is tied to both ends of the error output, so the report must be the only thing printed.
  EXPECT_EXIT(dataDirWith(tooLong.c_str()), ::testing::ExitedWithCode(3), "^Runtime error 3 at .*ORBELDX\\.\n$");
  std::string muchTooLong(300, 'd');
  muchTooLong += "/";
  EXPECT_EXIT(dataDirWith(muchTooLong.c_str()), ::testing::ExitedWithCode(3), "^Runtime error 3 at ");
}

// ---- PrefixKey and trimKey ----

TEST(PrefixKey, ThreeCharactersForVaVeVoVyElseOne) {
  // V followed by A, E, O or Y keeps up to three characters, whatever the third is; anything else
  // keeps one. Case matters ("ve3abc" gives "v"), so a callsign must be in capitals before its key
  // is taken. The split literal "\xC9" "A" stops the hex escape from swallowing the A.
  const char* cases[][2] = {
      {"VE3ABC", "VE3"}, {"VA7XY", "VA7"}, {"VO1AA", "VO1"}, {"VY1JA", "VY1"}, {"VE", "VE"}, {"VA", "VA"},
      {"VE3", "VE3"},    {"V", "V"},       {"VB3X", "V"},    {"VK2AB", "V"},  {"VEA", "VEA"}, {"K1ABC", "K"},
      {"9A2XY", "9"},    {"", ""},         {"ve3abc", "v"},  {"vE3", "v"},    {"Ve3", "V"},   {"/etc", "/"},
      {"VE/..", "VE/"},  {"../x", "."},    {"\\x", "\\"},    {"\xC9" "A", "\xC9"},
  };
  for (auto& c : cases) EXPECT_EQ(prefixKeyFor(Callsign(c[0])).view(), c[1]) << c[0];
}

TEST(TrimKey, CutBeforeTheFirstNul) {
  EXPECT_EQ(trimKey(Callsign("K1AB")).view(), "K1AB");
  // The length is given because a string built from the bare literal would already end at the
  // first NUL, and the test would show nothing.
  EXPECT_EQ(trimKey(Callsign(std::string("K1AB\0XY", 7))).view(), "K1AB");
  EXPECT_EQ(trimKey(Callsign(std::string("K1AB\0X\0Y", 8))).view(), "K1AB");
  EXPECT_EQ(trimKey(Callsign(std::string("\0K1AB", 5))).view(), "");
  EXPECT_EQ(trimKey(Callsign("")).view(), "");
}

// ---- findIndexRecord ----

// Every read is one whole record, inside the whole records of the file.
void expectWholeRecordReads(const Lookup& l, std::size_t n, const std::string& what) {
  // n counts whole records only, without a partial one at the end. For an empty file the bound is
  // 0, so a single read already fails.
  EXPECT_LE(static_cast<int>(l.reads.size()), bound(n)) << what << " in " << n;
  for (const Read& r : l.reads) {
    EXPECT_EQ(r.count, kIndexRecordSize) << what;
    EXPECT_EQ(r.offset % 31, 0) << what;
    EXPECT_LE(r.offset + 31, static_cast<long long>(31 * n)) << what << ": read past the whole records";
  }
}

TEST(FindIndexRecord, FindsEveryRecordAndEndsEveryMissWithinTheBound) {
  // Every size up to 40, then sizes next to powers of two, where the bound steps up: 63 records
  // allow 6 reads, 64 allow 7.
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 40; ++n) sizes.push_back(n);
  for (std::size_t n : {63u, 64u, 65u, 127u, 128u, 1000u, 1023u, 1024u, 1025u}) sizes.push_back(n);
  for (std::size_t n : sizes) {
    for (std::size_t partial : {0u, 1u, 30u}) {
      if (n > 100 && partial == 1) continue;
      ScratchDir dir;
      std::vector<std::string> callsigns;
      // Only odd numbers are stored, K0001, K0003 and so on, which leaves every even number as a
      // gap to miss in.
      for (std::size_t i = 0; i < n; ++i) callsigns.push_back(callsignNumber(static_cast<int>(2 * i + 1)));
      // A trailing partial record that would sort as a match if it were read.
      std::string tail = indexRecordBytes("K9999", "999999", "TAIL", 'Z', 0).substr(0, partial);
      writeFile(dir.file("data.K"), indexOf(callsigns) + tail);
      std::string dataDir = dir.path() + "/";

      for (std::size_t i = 0; i < n; ++i) {
        Lookup l = lookUp(dataDir, callsigns[i]);
        ASSERT_TRUE(l.found) << callsigns[i] << " in " << n;
        EXPECT_EQ(l.record.callsign.view(), callsigns[i]);
        // indexOf numbered the slots by position, so this shows that the record came from the
        // right place in the file and not only that its callsign fits.
        EXPECT_EQ(slotNumberOf(l.record), static_cast<std::int32_t>(i));
        expectWholeRecordReads(l, n, callsigns[i]);
      }
      // All of these share the key K, so each one really searches data.K. They sort before the
      // first record, after the last one, and between two neighbours: "K0001A" lies between K0001
      // and K0003.
      std::vector<std::string> misses = {"K", "K0000", "K9999", "K99999", "KZ", "K0001A"};
      // Number 0 falls before the first record and 2n after the last, which is 2n - 1; the rest
      // fall in the gaps. Only the first 70 are tried in large files.
      for (std::size_t i = 0; i <= n && i < 70; ++i) misses.push_back(callsignNumber(static_cast<int>(2 * i)));
      for (const std::string& miss : misses) {
        Lookup l = lookUp(dataDir, miss);
        EXPECT_FALSE(l.found) << miss << " in " << n;
        expectWholeRecordReads(l, n, miss);
      }
    }
  }
}

TEST(FindIndexRecord, UpperCasesTheQueryInPlace) {
  ScratchDir dir;
  // The capitals must be made before the key is taken. In small letters "ve3xyz" would give the
  // key "v" and lead to data.v, which is not there.
  writeFile(dir.file("data.VE3"), indexOf({"VE3ABC", "VE3XYZ"}));
  writeFile(dir.file("data.VE"), indexOf({"VE"}));
  Lookup l = lookUp(dir.path() + "/", "ve3xyz");
  EXPECT_TRUE(l.found);
  EXPECT_EQ(l.query.view(), "VE3XYZ");
  l = lookUp(dir.path() + "/", "ve");
  EXPECT_TRUE(l.found) << "VE alone is looked up in data.VE";
  ASSERT_EQ(l.opens.size(), 1u);
  EXPECT_EQ(l.opens[0], dir.path() + "/data.VE");
  l = lookUp(dir.path() + "/", "Ve3Abc");
  EXPECT_TRUE(l.found);
  EXPECT_EQ(l.query.view(), "VE3ABC");
}

TEST(FindIndexRecord, MissingEmptyOrShortIndexFilesReadNothing) {
  ScratchDir dir;
  std::string dataDir = dir.path() + "/";
  Lookup l = lookUp(dataDir, "K1ABC");
  EXPECT_FALSE(l.found);
  EXPECT_TRUE(l.reads.empty());

  writeFile(dir.file("data.K"), "");
  l = lookUp(dataDir, "K1ABC");
  EXPECT_FALSE(l.found);
  EXPECT_TRUE(l.reads.empty());

  // 30 bytes are one short of a record, so the number of whole records is 0 and the search has
  // nothing to read.
  writeFile(dir.file("data.K"), indexRecordBytes("K1ABC", "950601", "X", 'A', 0).substr(0, 30));
  l = lookUp(dataDir, "K1ABC");
  EXPECT_FALSE(l.found) << "a partial record is never read";
  EXPECT_TRUE(l.reads.empty());

  // A folder under an index file's name is no index: a clear stop naming it,
  // never "not found".
  makeDir(dir.file("data.9"));
  EXPECT_EXIT(lookUp(dataDir, "9A2XY"), ::testing::ExitedWithCode(5), "Runtime error 5 at opening .*/data\\.9\\.");
}

// A binary search may miss a record when the index is not sorted, and that is accepted here. What
// must hold is that it ends within the same bound, stays inside the file and never returns a
// record under another callsign.
TEST(FindIndexRecord, OutOfOrderIndexesEnd) {
  // The fixed seed gives the same shuffles on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (std::size_t n : {2u, 3u, 5u, 8u, 31u, 100u, 257u}) {
    ScratchDir dir;
    std::vector<std::string> callsigns;
    for (std::size_t i = 0; i < n; ++i) callsigns.push_back(callsignNumber(static_cast<int>(i)));
    std::vector<std::string> shuffled = callsigns;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // Reversed only after the shuffled copy was taken from it. Descending order turns every
    // comparison the wrong way.
    std::reverse(callsigns.begin(), callsigns.end());
    for (const std::vector<std::string>* order : {&shuffled, &callsigns}) {
      writeFile(dir.file("data.K"), indexOf(*order));
      for (std::size_t i = 0; i < n; ++i) {
        Lookup l = lookUp(dir.path() + "/", callsignNumber(static_cast<int>(i)));
        expectWholeRecordReads(l, n, callsignNumber(static_cast<int>(i)));
        if (l.found) {
          EXPECT_EQ(l.record.callsign.view(), callsignNumber(static_cast<int>(i)));
        }
      }
    }
  }
}

TEST(FindIndexRecord, KeysAreCutAtNulAndLengthBytesAreCappedAtTen) {
  ScratchDir dir;
  // Cut at its NUL this key is empty and sorts first, so the four keys as the search sees them are
  // in order: empty, K1AB, K2ABCDEFGH, K3.
  std::string startsWithNul = indexRecordBytes(std::string("\0ZZZ", 4), "950601", "A", 'A', 0);
  std::string withNul = indexRecordBytes(std::string("K1AB\0XY", 7), "950602", "B", 'A', 1);
  std::string overlong = indexRecordBytes("K2ABCDEFGH", "950603", "C", 'A', 2);
  // The callsign fills all ten characters of its field, so reading 200 as 10 gives exactly the
  // right key. Taken as it is, the length would run on into the date and the fields after it.
  overlong[0] = static_cast<char>(200);  // a length byte above 10: read as 10
  std::string last = indexRecordBytes("K3", "950604", "D", 'A', 3);
  writeFile(dir.file("data.K"), startsWithNul + withNul + overlong + last);
  std::string dataDir = dir.path() + "/";

  Lookup l = lookUp(dataDir, "K1AB");
  ASSERT_TRUE(l.found);
  EXPECT_EQ(l.record.date.view(), "950602");
  l = lookUp(dataDir, "K2ABCDEFGH");
  ASSERT_TRUE(l.found);
  EXPECT_EQ(l.record.date.view(), "950603");
  EXPECT_EQ(l.record.callsign.view(), "K2ABCDEFGH");
  EXPECT_TRUE(lookUp(dataDir, "K3").found);
  // Neither a byte just above NUL nor the characters behind the NUL may match: the key of that
  // record is K1AB and nothing longer.
  EXPECT_FALSE(lookUp(dataDir, "K1AB\x01").found);
  EXPECT_FALSE(lookUp(dataDir, "K1ABXY").found);
}

TEST(FindIndexRecord, OpensOnlyOneNameInsideDataDir) {
  ScratchDir root;
  makeDir(root.file("store"));
  makeDir(root.file("other"));
  std::string dataDir = root.file("store") + "/";
  // Files outside DataDir that a query might reach if names escaped it.
  writeFile(root.file("data.."), indexOf({"../X"}));
  writeFile(root.file("other/data.x"), indexOf({"../OTHER/DATA.X"}));
  // The one query that must be found. A backslash is an ordinary character in a file name here, so
  // "\x" becomes "\X" and is looked up in this file inside the store.
  writeFile(root.file("store/data.\\"), indexOf({"\\X"}));

  const std::vector<std::string> queries = {"../x", "/etc/passwd", "VE/..", "\\x", "..", ".", "./", "VA/",
                                            "../other/data.x", "\xE9\xFF", "K1ABC"};
  for (const std::string& query : queries) {
    Lookup l = lookUp(dataDir, query);
    for (const std::string& opened : l.opens) {
      // A name that begins with DataDir and has no further slash lies directly in that folder.
      // Both checks are needed, since "store/../data.x" would pass the first alone.
      ASSERT_EQ(opened.rfind(dataDir, 0), 0u) << query << " opened " << opened;
      EXPECT_EQ(opened.find('/', dataDir.size()), std::string::npos) << query << " opened " << opened;
    }
    EXPECT_EQ(l.found, query == "\\x") << query;
  }
  EXPECT_TRUE(lookUp(dataDir, "/etc/passwd").opens.empty()) << "a key holding / is refused before any open";
  EXPECT_TRUE(lookUp(dataDir, "VE/..").opens.empty());
  EXPECT_TRUE(lookUp(dataDir, "VA/").opens.empty());
}

TEST(FindIndexRecord, NamesTooLongForTheStoreAreNotFound) {
  ScratchDir dir;
  // The two slashes and the filler bring the length to 252 whatever the scratch folder is called.
  // Its path must be shorter than 250, or the unsigned subtraction would wrap around to a huge
  // length.
  std::string dataDir = dir.path() + "/" + std::string(250 - dir.path().size(), 'd') + "/";
  ASSERT_EQ(dataDir.size(), 252u);
  Lookup l = lookUp(dataDir, "K1ABC");  // "data.K" would make 258 characters
  EXPECT_FALSE(l.found);
  EXPECT_TRUE(l.opens.empty()) << "a cut name could name another file";
}

// ---- fetchQslText ----

struct Fetch {
  FetchedText fetched;
  std::vector<Read> reads;
  std::vector<std::string> opens;
};

// The query is passed along because a stored text can refer to the station that was asked for, and
// decoding puts that callsign in.
Fetch fetch(const std::string& dataDir, char letter, std::int32_t slot, const std::string& query) {
  Fetch result;
  Watch watch;
  result.fetched = fetchQslText(DataDir(dataDir), letter, slot, Callsign(query));
  result.reads = watch.readsSeen;
  result.opens = watch.opensSeen;
  return result;
}

TEST(FetchQslText, ReadsOneSlotAndDecodesItForDisplay) {
  ScratchDir dir;
  std::string dataDir = dir.path() + "/";
  // Four slots of class B, 21 bytes each: a length byte and up to 20 characters. Slot 1 is a free
  // one between two that are in use.
  writeFile(dir.file("data20.dat"), slotRecordBytes("FIRST", 21) + slotRecordBytes("", 21) +
                                        slotRecordBytes("qvc|d", 21) + slotRecordBytes(std::string(20, 'b'), 21));
  Fetch f = fetch(dataDir, 'B', 2, "K1ABC");
  EXPECT_TRUE(f.fetched.slotRead);
  EXPECT_EQ(f.fetched.text.view(), "QSL VIA K1ABC\n\rDIRECT");
  ASSERT_EQ(f.reads.size(), 1u);
  // Slots count from 0, so slot 2 starts at byte 42. A single read of 21 bytes shows that the
  // slots before it are skipped and not read through.
  EXPECT_EQ(f.reads[0].offset, 2 * 21);
  EXPECT_EQ(f.reads[0].count, 21u);
  ASSERT_EQ(f.opens.size(), 1u);
  EXPECT_EQ(f.opens[0], dataDir + "data20.dat");

  f = fetch(dataDir, 'B', 1, "K1ABC");
  EXPECT_TRUE(f.fetched.slotRead);
  EXPECT_EQ(f.fetched.text.view(), "") << "a free slot is an empty text";
  f = fetch(dataDir, 'B', 3, "K1ABC");
  // Twenty stored characters become 120 on display, so a decoded text can be far longer than its
  // slot.
  std::string bureaus;
  for (int i = 0; i < 20; ++i) bureaus += "BUREAU";
  EXPECT_EQ(f.fetched.text.view(), bureaus);
}

TEST(FetchQslText, EveryClassFileAndItsRecordSize) {
  ScratchDir dir;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // The record size grows by ten with each letter, from 11 for A to 251 for Y. Z breaks the rule
    // with 256 instead of 261, because one length byte cannot count past 255.
    std::size_t size = letter == 'Z' ? 256 : static_cast<std::size_t>(10 * (letter - 'A' + 1) + 1);
    std::string name = "data" + std::to_string(size - 1) + ".dat";
    std::string longest(size - 1, letter == 'Z' ? 'Y' : 'X');
    // The wanted text is in slot 1, so the offset of the read equals the record size. A wrong size
    // would show up in the offset as well as in the count.
    writeFile(dir.file(name), slotRecordBytes("x", size) + slotRecordBytes(longest, size));
    Fetch f = fetch(dir.path() + "/", letter, 1, "K1ABC");
    ASSERT_TRUE(f.fetched.slotRead) << name;
    EXPECT_EQ(f.fetched.text.view(), longest) << name;
    ASSERT_EQ(f.reads.size(), 1u);
    EXPECT_EQ(f.reads[0].offset, static_cast<long long>(size));
    EXPECT_EQ(f.reads[0].count, size);
  }
}

TEST(FetchQslText, ALengthByteBeyondItsRecordReadsToTheRecordsEnd) {
  ScratchDir dir;
  std::string first = slotRecordBytes("ABCDEFGHIJ", 11);
  // The slot is followed by another one on purpose. If the length 200 were believed, the text
  // would run on into "KLMNOPQRST".
  first[0] = static_cast<char>(200);
  writeFile(dir.file("data10.dat"), first + slotRecordBytes("KLMNOPQRST", 11));
  EXPECT_EQ(fetch(dir.path() + "/", 'A', 0, "K1ABC").fetched.text.view(), "ABCDEFGHIJ");
  first[0] = static_cast<char>(11);  // one past the longest text of class A
  writeFile(dir.file("data10.dat"), first + slotRecordBytes("KLMNOPQRST", 11));
  EXPECT_EQ(fetch(dir.path() + "/", 'A', 0, "K1ABC").fetched.text.view(), "ABCDEFGHIJ");
  std::string z = slotRecordBytes(std::string(255, 'Z'), 256);
  z[0] = static_cast<char>(255);
  writeFile(dir.file("data255.dat"), z);
  EXPECT_EQ(fetch(dir.path() + "/", 'Z', 0, "X").fetched.text.view(), std::string(255, 'Z'));
}

TEST(FetchQslText, SlotNumbersAboveAnyShortNumberReadTheirOwnSlot) {
  ScratchDir dir;
  std::string file;
  for (int slot = 0; slot <= 40000; ++slot) {
    // 7232 is 40000 less 32768, the slot reached if the number were cut to 15 bits. It has a text
    // of its own so that such a cut would be seen at once.
    std::string text = slot == 40000 ? "SLOT40000" : slot == 7232 ? "SLOT7232" : "OTHER";
    file += slotRecordBytes(text, 11);
  }
  writeFile(dir.file("data10.dat"), file);
  Fetch f = fetch(dir.path() + "/", 'A', 40000, "K1ABC");
  EXPECT_TRUE(f.fetched.slotRead);
  EXPECT_EQ(f.fetched.text.view(), "SLOT40000");
  ASSERT_EQ(f.reads.size(), 1u);
  EXPECT_EQ(f.reads[0].offset, 40000LL * 11);
}

TEST(FetchQslText, NoSlotIsReadForABadLetterANegativeSlotOrAMissingFile) {
  ScratchDir dir;
  std::string dataDir = dir.path() + "/";
  writeFile(dir.file("data10.dat"), slotRecordBytes("TEXT", 11));
  // '@' and '[' are the neighbours of A and Z in ASCII, and '\xC1' is an A with its top bit set,
  // which is negative where char is signed. All of them are refused before a file is opened.
  for (char letter : {'a', 'z', '@', '[', '\0', ' ', '0', '\xC1'}) {
    Fetch f = fetch(dataDir, letter, 0, "K1ABC");
    EXPECT_FALSE(f.fetched.slotRead) << static_cast<int>(letter);
    EXPECT_TRUE(f.opens.empty());
  }
  for (std::int32_t slot : {-1, -32768, INT32_MIN}) {
    Fetch f = fetch(dataDir, 'A', slot, "K1ABC");
    EXPECT_FALSE(f.fetched.slotRead) << slot;
    EXPECT_TRUE(f.reads.empty());
  }
  Fetch f = fetch(dataDir, 'B', 0, "K1ABC");
  EXPECT_FALSE(f.fetched.slotRead) << "data20.dat is missing";
  // The good case in the same folder shows that the refusals above come from the letter, the slot
  // number and the missing file, not from the way the store was set up.
  EXPECT_TRUE(fetch(dataDir, 'A', 0, "K1ABC").fetched.slotRead);
  makeDir(dir.file("data30.dat"));
  EXPECT_EXIT(fetch(dataDir, 'C', 0, "K1ABC"), ::testing::ExitedWithCode(5), "Runtime error 5 at opening .*/data30\\.dat\\.")
      << "a folder is not a class file";
}

TEST(FetchQslTextDeathTest, ASlotAtOrPastTheEndStopsWithError100) {
  ScratchDir dir;
  std::string dataDir = dir.path() + "/";
  // Two whole records and 20 bytes of a third make 62 bytes. Slot 2 starts at byte 42 and would
  // need 63, so it counts as past the end.
  writeFile(dir.file("data20.dat"), slotRecordBytes("A", 21) + slotRecordBytes("B", 21) + std::string(20, 'p'));
  const char* report = "^Runtime error 100 at reading .*data20\\.dat\\.\n$";
  EXPECT_EXIT(fetch(dataDir, 'B', 2, "K1"), ::testing::ExitedWithCode(100), report) << "the partial record";
  EXPECT_EXIT(fetch(dataDir, 'B', 3, "K1"), ::testing::ExitedWithCode(100), report);
  // At 21 bytes a slot this offset is about 45 thousand million, far more than 32 bits hold.
  // Worked out in 32 bits it would wrap, and could land inside the file.
  EXPECT_EXIT(fetch(dataDir, 'B', INT32_MAX, "K1"), ::testing::ExitedWithCode(100), report);
  writeFile(dir.file("data20.dat"), "");
  EXPECT_EXIT(fetch(dataDir, 'B', 0, "K1"), ::testing::ExitedWithCode(100), report);
}

// ---- a reader that keeps its files ----

struct KeptLookup {
  CallsignAnswer answer;
  std::vector<std::string> opens;
};

KeptLookup lookUpKept(StoreReader& reader, const std::string& query) {
  KeptLookup result;
  Callsign callsign(query);
  // Watching starts after the caller has opened the reader, so only the files that this one lookup
  // opens are listed.
  Watch watch;
  result.answer = lookUpCallsign(reader, callsign);
  result.opens = watch.opensSeen;
  return result;
}

TEST(StoreReader, OpensEachFileOnceAndSeesTextsWrittenInPlace) {
  ScratchDir dir;
  writeFile(dir.file("data.K"), indexRecordBytes("K1ABC", "950601", "W1AW", 'B', 0) +
                                    indexRecordBytes("K2XYZ", "950602", "W1AW", 'B', 1));
  // W1AW names slot 2, which does not exist yet: the class file starts with two texts and gets its
  // third further down.
  writeFile(dir.file("data.W"), indexRecordBytes("W1AW", "950603", "W1AW", 'B', 2));
  std::string texts = slotRecordBytes("FIRST TEXT", 21) + slotRecordBytes("SECOND TEXT", 21);
  writeFile(dir.file("data20.dat"), texts);
  StoreReader reader;
  openStoreReader(reader, DataDir(dir.path() + "/"));

  KeptLookup l = lookUpKept(reader, "k1abc");
  ASSERT_TRUE(l.answer.found);
  EXPECT_EQ(l.answer.fetched.text.view(), "FIRST TEXT");
  EXPECT_EQ(l.opens, (std::vector<std::string>{dir.file("data.K"), dir.file("data20.dat")}))
      << "the index and the text file; the index's name is checked again in the folder opened with DataDir";

  l = lookUpKept(reader, "K2XYZ");
  EXPECT_EQ(l.answer.fetched.text.view(), "SECOND TEXT");
  EXPECT_TRUE(l.opens.empty()) << "both files are kept from the first lookup";
  EXPECT_FALSE(lookUpKept(reader, "K3NONE").answer.found);

  // A text appended after the class file was opened is read through the kept file.
  writeFile(dir.file("data20.dat"), texts + slotRecordBytes("THIRD TEXT", 21));
  l = lookUpKept(reader, "W1AW");
  ASSERT_TRUE(l.answer.found);
  EXPECT_EQ(l.answer.fetched.text.view(), "THIRD TEXT");
  // Only the new index is opened. The longer class file is read through the descriptor kept since
  // the first lookup, so its size at that time must not be taken as its end.
  EXPECT_EQ(l.opens, (std::vector<std::string>{dir.file("data.W")}));
  closeStoreReader(reader);
}

TEST(StoreReader, ASlotHandedToAnotherStationAfterACommitIsNeverShown) {
  ScratchDir dir;
  writeFile(dir.file("data.K"), indexRecordBytes("K1ABC", "950601", "W1AW", 'B', 0));
  writeFile(dir.file("data20.dat"), slotRecordBytes("K1ABC OLD TEXT", 21));
  StoreReader reader;
  openStoreReader(reader, DataDir(dir.path() + "/"));
  ASSERT_EQ(lookUpKept(reader, "K1ABC").answer.fetched.text.view(), "K1ABC OLD TEXT");

  // What a writer in reuse mode does: K1ABC's new text goes to slot 1 and a new
  // index is renamed over the old one, freeing slot 0; a later commit hands slot 0
  // to K2NEW and writes its text there, in place.
  writeFile(dir.file("temp.out"), indexRecordBytes("K1ABC", "950701", "W1AW", 'B', 1) +
                                      indexRecordBytes("K2NEW", "950701", "W1AW", 'B', 0));
  // After the rename a descriptor opened earlier still leads to the old index, which says slot 0
  // for K1ABC. A reader that trusted it would show K2NEW's text, so the name has to be checked at
  // each lookup.
  ASSERT_EQ(std::rename(dir.file("temp.out").c_str(), dir.file("data.K").c_str()), 0);
  writeFile(dir.file("data20.dat"), slotRecordBytes("K2NEW TEXT", 21) + slotRecordBytes("K1ABC NEW TEXT", 21));

  KeptLookup l = lookUpKept(reader, "K1ABC");
  ASSERT_TRUE(l.answer.found);
  EXPECT_EQ(l.answer.record.date.view(), "950701");
  EXPECT_EQ(l.answer.fetched.text.view(), "K1ABC NEW TEXT") << "the kept index named slot 0, K2NEW's now";
  EXPECT_EQ(lookUpKept(reader, "K2NEW").answer.fetched.text.view(), "K2NEW TEXT");

  // A removed file can still be read through an open descriptor, so this case too is noticed only
  // by looking at the name.
  ASSERT_EQ(std::remove(dir.file("data.K").c_str()), 0);
  EXPECT_FALSE(lookUpKept(reader, "K1ABC").answer.found) << "an index gone from its name is not searched";
  closeStoreReader(reader);
}

// ---- the layout and the store's file names ----

TEST(Layout, IndexRecordFieldsStandWhereTheDiskHasThem) {
  // Checked when compiling, because records are copied from disk straight into the struct. The
  // four slot number bytes from 27 on bring it to 31; padding between the fields would shift
  // everything after it.
  static_assert(offsetof(IndexRecord, callsign) == 0 && offsetof(IndexRecord, date) == 11 &&
                offsetof(IndexRecord, by) == 18 && offsetof(IndexRecord, classLetter) == 26 &&
                offsetof(IndexRecord, slotNumberBytes) == 27);
  std::string bytes = indexRecordBytes("QQ1A", "950601", "QQ2X", 'B', 5);
  IndexRecord record;
  std::memcpy(&record, bytes.data(), sizeof record);
  EXPECT_EQ(record.callsign.view(), "QQ1A");
  EXPECT_EQ(record.date.view(), "950601");
  EXPECT_EQ(record.by.view(), "QQ2X");
  EXPECT_EQ(record.classLetter, 'B');
  EXPECT_EQ(slotNumberOf(record), 5);
  // The numbers lie on both sides of the limits of one and two bytes, signed and unsigned. 40000
  // is 9C40 in hex and is stored as 40 9C 00 00, lowest byte first, on any machine.
  for (std::int32_t slot : {0, 1, 255, 256, 32767, 32768, 40000, 65535, 65536, INT32_MAX, -1, INT32_MIN}) {
    setSlotNumber(record, slot);
    EXPECT_EQ(slotNumberOf(record), slot);
    std::string expected = indexRecordBytes("QQ1A", "950601", "QQ2X", 'B', slot).substr(27);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.slotNumberBytes), 4), expected) << "little-endian";
  }
}

TEST(Layout, SizeClasses) {
  struct Case {
    std::size_t length;
    char letter;
    std::size_t recordSize;
    const char* file;
  };
  // Both sides of each step: 10 characters still fit class A, 11 need B; 250 are the most for Y,
  // 251 go to Z. A length of 99 needs the tenth class, J, with records of 10 * 10 + 1 bytes. An
  // empty text also gets a slot, in A.
  const Case cases[] = {{0, 'A', 11, "data10.dat"},    {1, 'A', 11, "data10.dat"},   {10, 'A', 11, "data10.dat"},
                        {11, 'B', 21, "data20.dat"},   {20, 'B', 21, "data20.dat"},  {21, 'C', 31, "data30.dat"},
                        {99, 'J', 101, "data100.dat"}, {241, 'Y', 251, "data250.dat"}, {250, 'Y', 251, "data250.dat"},
                        {251, 'Z', 256, "data255.dat"}, {255, 'Z', 256, "data255.dat"}};
  for (const Case& c : cases) {
    SizeClass sizeClass = sizeClassForLength(c.length);
    EXPECT_EQ(sizeClass.letter, c.letter) << c.length;
    EXPECT_EQ(sizeClass.recordSize, c.recordSize);
    EXPECT_EQ(sizeClass.longestText, c.recordSize - 1);
    EXPECT_EQ(classFileName(sizeClass).view(), c.file);
    EXPECT_EQ(sizeClassOfLetter(c.letter)->recordSize, c.recordSize);
  }
  for (char letter : {'@', '[', 'a', '\0', '\xC1'}) EXPECT_FALSE(sizeClassOfLetter(letter).has_value());
}

TEST(Layout, FreeAndStoredEmptySlots) {
  SlotRecord slot;
  EXPECT_TRUE(isFreeSlot(slot));
  // A stored empty text reads as empty, just like a free slot, yet it must not count as free, or
  // its slot could be given to another station. Hence the mark.
  markStoredEmptyText(slot);
  EXPECT_FALSE(isFreeSlot(slot));
  EXPECT_EQ(slotText(slot, *sizeClassOfLetter('A')).view(), "");
  slot.bytes[0] = 3;
  std::memcpy(slot.bytes + 1, "abc", 3);
  EXPECT_FALSE(isFreeSlot(slot));
  EXPECT_EQ(slotText(slot, *sizeClassOfLetter('A')).view(), "abc");
  // SlotRecord has room for the largest class, so its own size does not limit a short one. The
  // class passed in sets the limit: the same 255 bytes give 10 characters as A, 250 as Y and 255
  // as Z.
  slot.bytes[0] = 255;
  std::memset(slot.bytes + 1, 'x', 255);
  EXPECT_EQ(slotText(slot, *sizeClassOfLetter('A')).size(), 10u) << "never past the record";
  EXPECT_EQ(slotText(slot, *sizeClassOfLetter('Y')).size(), 250u);
  EXPECT_EQ(slotText(slot, *sizeClassOfLetter('Z')).size(), 255u);
}

TEST(FileNames, StoreNamesAreNeverCutAndKeysNeverLeaveDataDir) {
  // 244 characters, the slash and the ten of "data10.dat" make 255. "data255.dat" is one longer,
  // so it is refused with error 3 and not cut, since a cut name could be another file's.
  DataDir dir(std::string(244, 'd') + "/");
  StorePath fits = storePath(dir, "data10.dat");  // 255: the longest name
  EXPECT_EQ(fits.error, 0) << "the name is formed; the folder is not there, which its open says";
  EXPECT_EQ(fits.folderError, 2);
  EXPECT_EQ(fits.path.view(), dir.str() + "data10.dat");
  EXPECT_EQ(storePath(dir, "data255.dat").error, 3);
  EXPECT_EQ(indexFilePath(DataDir("s/"), PrefixKey("VE3")).path.view(), "s/data.VE3");
  EXPECT_EQ(indexFilePath(DataDir(""), PrefixKey("K")).path.view(), "data.K");
  EXPECT_EQ(indexFilePath(DataDir("s/"), PrefixKey("VE/")).error, 2);
  EXPECT_EQ(indexFilePath(DataDir("s/"), PrefixKey("/")).error, 2);
  // A NUL would end the name early when it is passed to the system, so "V", NUL, "E" would open
  // data.V. Such a key is refused, as one holding a slash is.
  EXPECT_EQ(indexFilePath(DataDir("s/"), PrefixKey(std::string("V\0E", 3))).error, 2);
  // A lone dot is allowed: it gives "data..", an ordinary name inside the folder and not the way
  // to its parent.
  EXPECT_TRUE(keyCanNameFile(PrefixKey(".")));
  EXPECT_TRUE(keyCanNameFile(PrefixKey("\\")));
  EXPECT_FALSE(keyCanNameFile(PrefixKey("a/b")));
}

}  // namespace
}  // namespace qsl
