// Settings files of "key = value" lines, such as DataDir's "qsl.conf": the one
// reader every program shares.
//
// One setting a line: the key, "=", the value; blanks around either are not
// part of it. A line whose first byte that is not a blank is "#" is a comment;
// lines without "=" and empty lines are passed over. Keys compare without
// regard to case; when a key stands on several lines the last one wins. A
// missing file or key means the default: the program asks with one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qsl {

struct Settings {
  std::vector<std::pair<std::string, std::string>> entries;  // in file order
};

// Settings files are read to this size at most.
constexpr std::int64_t kLargestSettingsFile = 64 * 1024;

// The settings of these bytes.
Settings parseSettings(std::string_view bytes);
// The settings of a file, at most 64 KiB of it; an error number (2 when there
// is none: `settings` stays empty, which is every default).
int readSettingsFile(std::string_view path, Settings& settings);

// The value of the key's last line, or `fallback`.
std::string settingText(const Settings& settings, std::string_view key, std::string_view fallback);
// A whole number in [lowest, highest]; `fallback` when missing or not such a
// number (a sysop's typo must not open a limit), a "k", "M" or "G" after it
// counting 1024, 1024^2, 1024^3.
std::int64_t settingNumber(const Settings& settings, std::string_view key, std::int64_t fallback,
                           std::int64_t lowest, std::int64_t highest);
// yes/no, true/false, on/off, 1/0 (any case); `fallback` otherwise.
bool settingFlag(const Settings& settings, std::string_view key, bool fallback);

}  // namespace qsl
