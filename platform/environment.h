// The environment and the system date, as the suite reads them.
#pragma once

#include <optional>
#include <string_view>

namespace qsl {

std::optional<std::string_view> environmentValue(const char* name);

struct CalendarDate {
  int year;   // four digits
  int month;  // 1 to 12
  int day;    // 1 to 31
};
CalendarDate systemDate();  // local time

}  // namespace qsl
