// The sysop's settings: DataDir "qsl.conf", lines of "key = value", blanks
// around both ignored, "#" to the end of a line a comment. A missing file, or a
// key it does not hold, means the default; of a key given twice the last line
// counts. A file that is there but cannot be read stops the program with the
// run-time error report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/file_names.h"

namespace qsl {

constexpr std::string_view kSettingsFile = "qsl.conf";

// The value of key, or nothing when the file or the key is missing.
std::optional<std::string> readSetting(const DataDir& dataDir, std::string_view key);

}  // namespace qsl
