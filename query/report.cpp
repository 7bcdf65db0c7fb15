#include "query/report.h"

#include "console/messages.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "store/lookup.h"

namespace qsl {

void reportCallsign(const DataDir& dataDir, std::string_view banner, std::string_view argument) {
  writeOutLineCrLf("");
  writeOutLineCrLf(banner);
  writeOutLineCrLf("");
  Callsign query(argument);  // the first 10 characters
  IndexRecord record;
  if (!findIndexRecord(dataDir, query, record)) {
    writeOut(query.view());
    writeOutLineCrLf(messages::kNotFound);
    return;
  }
  FetchedText fetched = fetchQslText(dataDir, record.classLetter, slotNumberOf(record), query);
  writeOutLineCrLf("");
  writeOut(messages::kInfoOn);
  writeOut(query.view());
  writeOut(messages::kUpdatedOn);
  writeOut(record.date.view());
  writeOut(messages::kBy);
  writeOutLineCrLf(record.by.view());
  writeOutLineCrLf("");
  writeOutLineCrLf(fetched.slotRead ? fetched.text.view() : messages::kTextUnreadable);
  writeOutLineCrLf("");
}

void printUsageScreen(std::string_view banner, std::string_view programPath, std::string_view usageTail) {
  writeOutLineCrLf(banner);
  writeOutLineCrLf("");
  writeOutLineCrLf(usageLine(programPath, usageTail));
  writeOutLineCrLf("");
}

}  // namespace qsl
