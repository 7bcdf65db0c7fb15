// Every station of a store in ascending byte order of callsign. The index
// files of one first byte are read side by side and merged (data.V holds V5..
// and VK.., which sort around data.VE3's VE3..); the groups follow in byte
// order of that byte. Each file is read once, front to back, in blocks.
#pragma once

#include <functional>

#include "store/file_names.h"
#include "store/layout.h"

namespace qsl {

void forEachStation(const DataDir& dataDir, const std::function<void(const IndexRecord&)>& visit);

}  // namespace qsl
