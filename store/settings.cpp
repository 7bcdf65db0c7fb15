/*
 * Looks up one setting by scanning the settings file afresh at each call; no value is cached.
 */
#include "store/settings.h"

#include <memory>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "platform/stop.h"

namespace qsl {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> readSetting(const DataDir& dataDir, std::string_view key) {
  StorePath path = storePath(dataDir, kSettingsFile);
  auto reader = std::make_unique<LineReader>();  // a large buffer: not on the stack
  int failure = openStoreLines(path, *reader);
  if (failure == kFileNotFound) return std::nullopt;
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", path.path.view());
  std::optional<std::string> value;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    std::string_view text = line.view();
    // The comment is cut off before "=" is sought, so "# a = b" sets nothing and "a = b # c" gives
    // "b".
    text = text.substr(0, text.find('#'));
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || trimmed(text.substr(0, equals)) != key) continue;
    // A line "key =" gives an empty string, which callers can tell from a missing key. The scan
    // goes on, as a later line may replace the value.
    value = std::string(trimmed(text.substr(equals + 1)));
  }
  closeLineReader(*reader);
  return value;
}

}  // namespace qsl
