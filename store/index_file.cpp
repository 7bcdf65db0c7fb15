/*
 * Opens an index as an array of fixed-size records, counted once at the open. The access mode
 * decides whether the block reader, a mapping or a vector is set up, and the reading functions go
 * by which of these is filled. The mapping's length is worked out from recordCount, so the count
 * must stay unchanged until the mapping is released.
 */
#include "store/index_file.h"

#include <utility>

#include "platform/error_numbers.h"
#include "platform/stop.h"

namespace qsl {
namespace {

std::size_t wholeBytes(const IndexFile& index) {
  return static_cast<std::size_t>(index.recordCount) * kIndexRecordSize;
}

void unmap(IndexFile& index) {
  unmapBytes(index.mapped, wholeBytes(index));
  index.mapped = nullptr;
}

}  // namespace

// Closes what the index held, so one object can be opened repeatedly. Name and access are set
// before the open, so a failed one can still be reported by name.
int openIndexFileAt(const StorePath& name, IndexAccess access, IndexFile& index) {
  closeIndexFile(index);
  index.name = name;
  index.access = access;
  int failure = openStoreFile(index.name, Access::read, index.file);
  if (failure != kNoError) return failure;
  // Integer division drops a partial record: with records of 100 bytes, a file of 250 would count
  // 2.
  index.recordCount = index.file.sizeWhenOpened / static_cast<std::int64_t>(kIndexRecordSize);
  switch (access) {
    case IndexAccess::pass:
      beginRecordReader(index.pass, index.file, kIndexRecordSize);
      break;
    case IndexAccess::search:
      // Null is no failure here: indexRecordAt then reads each record from the file.
      index.mapped = mapForReading(index.file, wholeBytes(index));
      break;
    case IndexAccess::inMemory:
      index.mapped = mapForReading(index.file, wholeBytes(index));
      if (index.mapped == nullptr && index.recordCount > 0) {
        index.read.resize(static_cast<std::size_t>(index.recordCount));
        if (readBytesAt(index.file, 0, index.read.data(), wholeBytes(index)) != wholeBytes(index))
          stopWithRuntimeError(kReadError, "reading", index.file.name);  // index files are replaced, never cut
      }
      break;
  }
  return kNoError;
}

// The default member values come first, so the assignment finds no mapping to release.
IndexFile::IndexFile(IndexFile&& other) noexcept { *this = std::move(other); }

IndexFile& IndexFile::operator=(IndexFile&& other) noexcept {
  if (this == &other) return *this;
  // Must come before recordCount is overwritten, since the old count gives the length to unmap.
  unmap(*this);
  key = other.key;
  name = std::move(other.name);
  file = std::move(other.file);
  access = other.access;
  recordCount = other.recordCount;
  // Leaves the source null, so only one destructor releases the mapping.
  mapped = std::exchange(other.mapped, nullptr);
  read = std::move(other.read);
  pass = std::move(other.pass);
  if (pass.file == &other.file) pass.file = &file;  // the reader reads this object's file
  return *this;
}

IndexFile::~IndexFile() { unmap(*this); }

int openIndexFile(const DataDir& dataDir, const PrefixKey& key, IndexAccess access, IndexFile& index) {
  int failure = openIndexFileAt(indexFilePath(dataDir, key), access, index);
  // Set on failure too, since stopOnIndexOpenFailure may need the key to name the file.
  index.key = key;
  return failure;
}

int openIndexFileNamed(const DataDir& dataDir, std::string_view ownName, IndexAccess access, IndexFile& index) {
  int failure = openIndexFileAt(storePath(dataDir, ownName), access, index);
  // Cuts off the prefix by length without comparing it; the min keeps substr from throwing on a
  // shorter name, which gives an empty key.
  index.key = PrefixKey(ownName.substr(std::min(ownName.size(), kIndexFilePrefix.size())));
  return failure;
}

void stopOnIndexOpenFailure(const IndexFile& index, int failure) {
  std::string shown = index.name.error != kNoError || index.name.path.empty()
                          ? std::string(kIndexFilePrefix) + index.key.str()
                          : index.name.path.str();
  stopWithRuntimeError(failure, "opening", shown);
}

// A closed index reads as one without records.
bool readNextIndexRecord(IndexFile& index, IndexRecord& into) {
  return isOpen(index.file) && readNextRecord(index.pass, &into);
}

// The number is not checked. A result in `scratch` lasts until the next read into it, the others
// until the index is closed or reopened.
const IndexRecord& indexRecordAt(IndexFile& index, std::int64_t number, IndexRecord& scratch) {
  if (index.mapped != nullptr)  // records are all bytes: any address holds one
    return *reinterpret_cast<const IndexRecord*>(index.mapped + number * static_cast<std::int64_t>(kIndexRecordSize));
  if (!index.read.empty()) return index.read[static_cast<std::size_t>(number)];
  readRecord(index.file, number, kIndexRecordSize, &scratch);
  return scratch;
}

// May be null for an empty index, so go by recordCount before using it.
const IndexRecord* indexRecords(const IndexFile& index) {
  return index.mapped != nullptr ? reinterpret_cast<const IndexRecord*>(index.mapped) : index.read.data();
}

bool indexStillStands(const IndexFile& index) { return storeNameStillNames(index.name, index.file); }

void closeIndexFile(IndexFile& index) {
  // Comes before recordCount is zeroed, which would lose the mapping's length.
  unmap(index);
  index.read.clear();
  index.pass = RecordReader{};
  index.recordCount = 0;
  if (isOpen(index.file)) closeFile(index.file);
}

}  // namespace qsl
