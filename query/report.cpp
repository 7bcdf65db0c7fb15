#include "query/report.h"

#include "console/messages.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "store/lookup.h"

namespace qsl {

void reportCallsign(StoreReader& reader, std::string_view banner, std::string_view argument) {
  writeOutLineCrLf("");
  writeOutLineCrLf(banner);
  writeOutLineCrLf("");
  Callsign query(argument);  // the first 10 characters
  CallsignAnswer answer = lookUpCallsign(reader, query);
  const IndexRecord& record = answer.record;
  if (!answer.found) {
    writeOut(query.view());
    writeOutLineCrLf(messages::kNotFound);
    return;
  }
  const FetchedText& fetched = answer.fetched;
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
