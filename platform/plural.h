// A count's noun in the number the count asks for. forCount picks between a
// message's two forms ("{count} record" and "{count} records", messages.h);
// counted writes a count with its noun ("1 record", "2 records", "0 records").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qsl {

inline std::string_view forCount(std::uint64_t count, std::string_view one, std::string_view many) {
  return count == 1 ? one : many;
}

inline std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(forCount(count, one, many));
}

}  // namespace qsl
