#include "store/store_settings.h"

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
  return readSettingsFile(path.path.view(), settings);
}

int readNameList(const DataDir& dataDir, std::string_view listFile, std::vector<std::string>& names) {
  names.clear();
  StorePath path = storePath(dataDir, listFile);
  if (path.error != kNoError) return path.error;
  auto reader = std::make_unique<LineReader>();
  int failure = openLineReader(path.path.view(), *reader);
  if (failure != kNoError) return failure;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    std::string_view name = line.view();
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (!name.empty() && name.front() != '#') names.push_back(upperCased(name));
  }
  closeLineReader(*reader);
  return kNoError;
}

bool listHoldsName(const std::vector<std::string>& names, std::string_view name) {
  std::string upper = upperCased(name);
  for (const std::string& entry : names)
    if (entry == upper) return true;
  return false;
}

}  // namespace qsl
