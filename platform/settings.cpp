/*
 * Turns the text of a settings file into key and value pairs, then answers typed questions about
 * them. readSettingsFile reads the bytes and hands them to parseSettings, which keeps each usable
 * line in file order, repeated keys included. The three lookups find their entry through lastValue
 * and turn its text into a string, a number or a flag. An unusable number or flag gives the
 * fallback, without an error.
 */
#include "platform/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/error_numbers.h"

namespace qsl {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const std::string* lastValue(const Settings& settings, std::string_view key) {
  const std::string* found = nullptr;
  // Runs to the end without stopping at a match, which is what lets the last line of a key win.
  for (const auto& [name, value] : settings.entries)
    if (sameKey(name, key)) found = &value;
  return found;
}

}  // namespace

Settings parseSettings(std::string_view bytes) {
  Settings settings;
  while (!bytes.empty()) {
    // Either byte ends a line, so CR LF leaves an empty line in between, which is passed over
    // below.
    std::size_t end = bytes.find_first_of("\n\r");
    std::string_view line = trimmed(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // The first "=" divides the line: "a=b=c" is the key "a" with the value "b=c".
    std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, equals));
    if (!key.empty()) settings.entries.emplace_back(key, trimmed(line.substr(equals + 1)));
  }
  return settings;
}

int readSettingsFile(std::string_view path, Settings& settings) {
  // Emptied first, so that every early return leaves the defaults in force.
  settings = {};
  std::string cPath(path);
  if (path.empty() || path.find('\0') != std::string_view::npos) return kFileNotFound;
  // O_NOFOLLOW refuses a path whose last part is a symbolic link, and O_NONBLOCK keeps the open
  // from waiting on a FIFO without a writer.
  int fd = ::open(cPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errorNumberForErrno(errno);
  std::string bytes(kLargestSettingsFile, '\0');
  std::size_t filled = 0;
  // One read may bring less than was asked for, so this goes on until the end of the file or a
  // full buffer; bytes beyond the buffer are ignored.
  while (filled < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before close, which may change errno.
      int failure = errorNumberForErrno(errno);  // a folder too: EISDIR
      ::close(fd);
      return failure;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  settings = parseSettings(bytes);
  return kNoError;
}

std::string settingText(const Settings& settings, std::string_view key, std::string_view fallback) {
  const std::string* value = lastValue(settings, key);
  return value ? *value : std::string(fallback);
}

std::int64_t settingNumber(const Settings& settings, std::string_view key, std::int64_t fallback,
                           std::int64_t lowest, std::int64_t highest) {
  const std::string* value = lastValue(settings, key);
  if (!value || value->empty()) return fallback;
  std::int64_t number = 0;
  auto [rest, failure] = std::from_chars(value->data(), value->data() + value->size(), number);
  if (failure != std::errc()) return fallback;
  // What from_chars left unread: "64k" leaves "k", while "64 k" leaves " k", which matches no unit
  // and gives the fallback.
  std::string_view unit(rest, static_cast<std::size_t>(value->data() + value->size() - rest));
  std::int64_t scale = 1;
  if (unit == "k" || unit == "K") scale = 1024;
  else if (unit == "M") scale = 1024 * 1024;
  else if (unit == "G") scale = 1024 * 1024 * 1024;
  else if (!unit.empty()) return fallback;
  // Tested before multiplying, so that a large number cannot overflow: with highest 1000000 and
  // "k", 976 passes (999424) and 977 does not.
  if (number > highest / scale) return fallback;
  number *= scale;
  return number < lowest || number > highest ? fallback : number;
}

bool settingFlag(const Settings& settings, std::string_view key, bool fallback) {
  const std::string* value = lastValue(settings, key);
  if (!value) return fallback;
  for (std::string_view yes : {"yes", "true", "on", "1"})
    if (sameKey(*value, yes)) return true;
  for (std::string_view no : {"no", "false", "off", "0"})
    if (sameKey(*value, no)) return false;
  return fallback;
}

}  // namespace qsl
