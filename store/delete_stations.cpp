#include "store/delete_stations.h"

#include <map>

#include "platform/signals.h"
#include "store/index_rewrite.h"
#include "store/lookup.h"
#include "store/slots.h"

namespace qsl {

std::vector<bool> deleteStations(const DataDir& dataDir, const std::vector<Callsign>& callsigns) {
  std::vector<bool> removed(callsigns.size(), false);
  // Index file name -> callsign -> the positions it has in `callsigns`.
  std::map<std::string, std::map<std::string, std::vector<std::size_t>>> byIndexFile;
  for (std::size_t i = 0; i < callsigns.size(); ++i) {
    PrefixKey key = prefixKeyFor(callsigns[i]);
    if (callsigns[i].empty() || !keyCanNameFile(key)) continue;
    byIndexFile[std::string(kIndexFilePrefix) + key.str()][callsigns[i].str()].push_back(i);
  }
  SlotStore slots;
  beginSlotStore(slots, dataDir, StoreMode::appendOnly);
  for (const auto& [indexName, wanted] : byIndexFile) {
    rewriteIndexFile(dataDir, indexName, [&](IndexRecord& record) {
      auto found = wanted.find(record.callsign.str());
      if (found == wanted.end()) return true;
      for (std::size_t i : found->second) removed[i] = true;
      freeSlot(slots, record.classLetter, slotNumberOf(record));
      return false;
    });
    writeFreedSlots(slots);  // after the commit that dropped the records naming them
    syncSlotStore(slots);
    stopIfSignalled();       // between two commits, their slots freed
  }
  endSlotStore(slots);
  return removed;
}

}  // namespace qsl
