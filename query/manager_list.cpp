/*
 * Prints the stations found for one manager, either as a full answer with banner and count or as
 * bare tab-separated lines. Both forms bring the manager's callsign to the same shape before the
 * search, and both write through writeAnswerLine.
 */
#include "query/manager_list.h"

#include "console/messages.h"
#include "platform/format.h"
#include "platform/terminal.h"
#include "store/manager_search.h"
#include "platform/text.h"

namespace qsl {
namespace {

// Callsign and date in columns of their widths, then the route's first line.
std::string stationLine(const ManagedStation& station) {
  std::string line(station.callsign.view());
  // Pads to 11 characters, so the date starts at offset 11; the padding to 18 below does the same
  // for the route, even when the date is empty.
  line.resize(Callsign::capacity + 1, ' ');
  line.append(station.date.view());
  line.resize(Callsign::capacity + 1 + DateText::capacity + 1, ' ');
  line.append(station.firstLine.view());
  return line;
}

Callsign managerOf(std::string_view managerArgument) {
  Callsign manager(managerArgument);  // the first 10 characters, as any callsign
  upperCaseInPlace(manager);
  return manager;
}

}  // namespace

void reportManagedStationsBriefly(const DataDir& dataDir, std::string_view managerArgument) {
  for (const ManagedStation& station : findStationsManagedBy(dataDir, managerOf(managerArgument))) {
    std::string line(station.callsign.view());
    line.append("\t").append(station.date.view()).append("\t");
    // A tab inside the route would look like a further field, so it becomes a space.
    for (char c : station.firstLine.view()) line.push_back(c == '\t' ? ' ' : c);
    writeAnswerLine(line, AnswerLineEnds::unix);
  }
}

void reportManagedStations(const DataDir& dataDir, std::string_view banner, std::string_view managerArgument,
                           std::size_t stationLimit, AnswerLineEnds lineEnds) {
  Callsign manager = managerOf(managerArgument);
  std::vector<ManagedStation> stations = findStationsManagedBy(dataDir, manager);
  writeAnswerLine("", lineEnds);
  writeAnswerLine(banner, lineEnds);
  writeAnswerLine("", lineEnds);
  std::size_t shown = stations.size();
  // A limit of 0 means no limit, not zero lines.
  if (stationLimit != kNoStationLimit && shown > stationLimit) shown = stationLimit;
  for (std::size_t k = 0; k < shown; ++k) writeAnswerLine(stationLine(stations[k]), lineEnds);
  // A cut list is tested first: 30 stations with a limit of 10 give the cut message with count 30
  // and shown 10. No stations at all use the plural message with 0.
  std::string_view countLine = shown < stations.size() ? messages::kManagerStationsCut
                               : stations.size() == 1 ? messages::kManagerOneStation
                                                      : messages::kManagerStations;
  writeAnswerLine(format(countLine, {{"count", stations.size()}, {"manager", manager.view()}, {"shown", shown}}),
                  lineEnds);
}

}  // namespace qsl
