// A store written on DOS brought into DataDir. DOS wrote its names in any case
// ("DATA.K", "DATA10.DAT"); here each file gets the name the suite uses: a class
// file and "data.in", "data.new", "dxserver.lst" in lower case, and the records
// of an index file go to "data." + the PrefixKey they carry (DOS kept "K..."
// and "k..." in one file; here they are data.K and data.k). The DOS files are
// only read.
//
// A DOS store keeps an empty text as a class A slot of length 0, which is also
// the mark of a free slot: each such slot that a record names gets the
// empty-text mark (layout.h), so that slot reuse never hands it out.
//
// All or nothing: the files are gathered in the folder "qslimport.tmp" inside
// DataDir, put on disk, marked whole, and only then renamed into DataDir. A
// stop while gathering leaves DataDir as it was (the next run starts afresh);
// a stop while renaming is finished by the next run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_names.h"

namespace qsl {

struct DosImport {
  bool refused = false;
  std::string refusal;              // why nothing was changed
  bool finishedEarlierRun = false;  // an import stopped while renaming, finished now
  std::vector<std::string> copied;  // "DATA.K -> data.K: 12 records"
  std::int64_t emptyTextsMarked = 0;
};

// Refused, changing nothing, when DataDir already holds an index file, a class
// file, "temp.out" or "temp2.out", or a file of the name a DOS file would take, and when the
// DOS folder is DataDir itself.
DosImport importDosStore(const DataDir& dataDir, std::string_view dosFolder);

}  // namespace qsl
