/*
 * Picks the data directory from the first source that gives a non-empty value, then brings it to
 * the slash-terminated form and checks that it fits. A variable set to nothing counts as unset.
 */
#include "store/installed_data_dir.h"

#include <string>

#include "platform/environment.h"
#include "platform/error_numbers.h"
#include "platform/settings.h"

namespace qsl {
namespace {

std::string fromDefaultsFile(std::string_view defaultsFile) {
  Settings defaults;
  if (readSettingsFile(defaultsFile, defaults) != kNoError) return {};
  std::string value;
  // No early exit: the last matching entry wins.
  for (const auto& [key, text] : defaults.entries)
    if (key == kDataDirVariable || key == std::string("export ") + kDataDirVariable) value = text;
  // The size test keeps a lone quote from being taken as a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

InstalledDataDir findInstalledDataDir(std::string_view defaultsFile) {
  std::string value(environmentValue(kDataDirVariable).value_or(""));
  if (value.empty()) value = fromDefaultsFile(defaultsFile);
  if (value.empty()) value = kPackageDataDir;
  if (value.back() != '/') value.push_back('/');
  InstalledDataDir found;
  // Measured after the slash is added, which takes up capacity too.
  found.usable = value.size() <= decltype(DataDir::path)::capacity && value.find('\0') == std::string::npos;
  if (found.usable) found.dataDir = DataDir(value);
  return found;
}

}  // namespace qsl
