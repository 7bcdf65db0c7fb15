/*
 * Reads the settings file whole and hands it to parseSettings, and reads name lists line by line
 * into upper-cased names. Failures are returned as error numbers, and output is cleared first so
 * nothing from an earlier call survives.
 */
#include "store/store_settings.h"

#include <algorithm>
#include <memory>

#include "platform/error_numbers.h"
#include "platform/file.h"

namespace qsl {
namespace {

std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperCaseLetter(c);
  return upper;
}

}  // namespace

int readStoreSettings(const DataDir& dataDir, Settings& settings) {
  settings = {};
  StorePath path = storePath(dataDir, kSettingsFile);
  if (path.error != kNoError) return path.error;
  File file;
  int failure = openStoreFile(path, Access::read, file);
  if (failure != kNoError) return failure;
  // The size is capped at kLargestSettingsFile, so a huge file costs no more memory than that;
  // what lies beyond is not read.
  std::string bytes(static_cast<std::size_t>(std::min<std::int64_t>(file.sizeWhenOpened, kLargestSettingsFile)), '\0');
  std::size_t done = 0;
  failure = readBytesAtReporting(file, 0, bytes.data(), bytes.size(), done);
  // Closed before the result is looked at, so the failing path leaves no open file.
  closeFile(file);
  if (failure != kNoError) return failure;
  // A file that shrank since it was opened would otherwise leave zero bytes at the end for the
  // parser.
  bytes.resize(done);
  settings = parseSettings(bytes);
  return kNoError;
}

int readNameList(const DataDir& dataDir, std::string_view listFile, std::vector<std::string>& names) {
  names.clear();
  StorePath path = storePath(dataDir, listFile);
  if (path.error != kNoError) return path.error;
  auto reader = std::make_unique<LineReader>();
  int failure = openStoreLines(path, *reader);
  if (failure != kNoError) return failure;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    std::string_view name = line.view();
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    // Tested after trimming, so an indented "#" line is skipped too, while a "#" further on
    // belongs to the name. "  k1abc " is kept as "K1ABC".
    if (!name.empty() && name.front() != '#') names.push_back(upperCased(name));
  }
  closeLineReader(*reader);
  return kNoError;
}

// Only the name asked for is upper-cased here: the entries must already be so, as readNameList
// leaves them.
bool listHoldsName(const std::vector<std::string>& names, std::string_view name) {
  std::string upper = upperCased(name);
  for (const std::string& entry : names)
    if (entry == upper) return true;
  return false;
}

}  // namespace qsl
