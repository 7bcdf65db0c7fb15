// qslvia: a log of QSOs (ADIF) with the QSL route of every station filled in
// from the store, or with --report a line per QSO and the count.
#include <array>

#include "platform/exit_codes.h"
#include "console/store_start.h"
#include "console/messages.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "console/program_name.h"
#include "store/lookup.h"
#include "via/adif.h"
#include "via/log_file.h"
#include "via/log_routes.h"

namespace {
constexpr std::array<qsl::OptionDef, 2> kOptions{{
    {"", "--replace", "", "fill QSL_VIA also where the log holds one"},
    {"", "--report", "", "instead of the log, a line per QSO and the count"},
}};
constexpr std::size_t kReplace = 0, kReport = 1;
}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  endQuietlyWhenReaderLeaves(true);
  CommandLine line = readCommandLine(argc, argv);
  std::vector<std::string> usage{usageLine(line.programPath, messages::kQslviaUsage),
                                 std::string(messages::kQslviaUsageWhere)};
  ParsedOptions options = takeOptions(line, {"qslvia", usage, kOptions});
  std::string_view logName = takeOneLog(line, options, usage);
  LogBytes bytes = readLogBytes(logName);
  AdifLog log;
  if (std::optional<AdifError> fault = readAdifLog(bytes.view(), log)) stopOnBadLog(logName, *fault);
  RouteBook book;
  DataDir dataDir = readDataDir();
  bool dataDirThere = dataDirIsThere(dataDir);  // the log all the same, nothing found
  if (dataDirThere) book.eightBit = eightBitTextsOf(dataDir);
  openStoreReader(book.store, dataDir);
  LogFill fill = fillQslVia(log, book, options.given[kReplace]);
  if (options.given[kReport])
    writeOut(reportText(fill));
  else
    writeAdifWithEdits(bytes.view(), fill.edits, writeOut);
  flushOut();
  endProgram(dataDirThere ? kExitDone : kExitNoDataDir);
}
