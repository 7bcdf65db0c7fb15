// A count with its noun in the number the count asks for: "1 record",
// "2 records", "0 records". The nouns come from messages.h, both forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qsl {

inline std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace qsl
