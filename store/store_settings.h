// DataDir's "qsl.conf" (platform/settings.h for its form), and the lists of
// names that stand beside it ("qslfilter.lst", "qslusers.lst"): one name a
// line, blanks around it and lines starting with "#" passed over, compared
// without regard to case.
//
// The settings the suite knows, with their defaults, are named where they are
// read (qslfilter's caps, qslgate's sysop flag, the lookups' limits); this
// file only reads. Settings are never a reason to stop: a "qsl.conf" that
// cannot be read gives every default, and the caller is told why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"
#include "store/file_names.h"

namespace qsl {

// The error number of reading "qsl.conf": 0 when read, 2 when there is none;
// `settings` holds every default unless it was read.
int readStoreSettings(const DataDir& dataDir, Settings& settings);

// The names of a list in DataDir, upper-cased; the error number (2: no list).
int readNameList(const DataDir& dataDir, std::string_view listFile, std::vector<std::string>& names);
bool listHoldsName(const std::vector<std::string>& names, std::string_view name);

}  // namespace qsl
