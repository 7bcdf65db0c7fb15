#include "store/network_settings.h"

#include <charconv>
#include <string>

#include "platform/error_numbers.h"
#include "store/mail_lines.h"
#include "store/own_files.h"
#include "store/text.h"

namespace qsl {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperCaseLetter(a[i]) != upperCaseLetter(b[i])) return false;
  return true;
}

void takeNumber(std::string_view value, int lowest, int highest, int& into) {
  int number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error == std::errc() && end == value.data() + value.size() && number >= lowest && number <= highest)
    into = number;
}

}  // namespace

NetworkSettings readNetworkSettings(const DataDir& dataDir) {
  NetworkSettings settings;
  File folder;
  if (openDataDirFolder(dataDir, folder) != kNoError) return settings;
  std::string bytes;
  int failure = readFileIn(folder, kSettingsFile, bytes, 1 << 16);
  closeFileReporting(folder);
  if (failure != kNoError) return settings;
  for (const std::string& line : splitMailLines(bytes)) {
    std::string_view text = trimmed(line);
    std::size_t equals = text.find('=');
    if (text.starts_with('#') || equals == std::string_view::npos) continue;
    std::string_view key = trimmed(text.substr(0, equals));
    std::string_view value = trimmed(text.substr(equals + 1));
    if (sameKey(key, "signed_mail_days")) takeNumber(value, 1, 3650, settings.signedMailDays);
    if (sameKey(key, "new_partner_updates")) takeNumber(value, 1, 1000000, settings.newPartnerUpdatesPerRun);
  }
  return settings;
}

}  // namespace qsl
