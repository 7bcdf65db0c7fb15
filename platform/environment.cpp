/*
 * Reads the environment and the clock through the C library, keeping an unset variable apart from
 * one set to empty text.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <ctime>

namespace qsl {

std::optional<std::string_view> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

CalendarDate systemDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace qsl
