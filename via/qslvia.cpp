// qslvia: a log of QSOs (ADIF) with the QSL route of every station filled in
// from the store, or with --report a line per QSO and the count.
#include <unistd.h>

#include <array>

#include "console/messages.h"
#include "platform/command_line.h"
#include "platform/options.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/program_name.h"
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

std::string usageText(const qsl::CommandLine& line) {
  using namespace qsl;
  return usageLine(line.programPath, messages::kQslviaUsageTail) + "\n" + std::string(messages::kQslviaUsageWhere) +
         "\n\n" + optionHelpLines(kOptions);
}

// Help and version end the program; so does a usage error, or a count of logs
// other than one.
qsl::ParsedOptions takeQslviaOptions(const qsl::CommandLine& line) {
  using namespace qsl;
  ParsedOptions parsed = parseOptions(line, kOptions);
  if (parsed.outcome == OptionsOutcome::help) {
    writeOut(usageText(line));
    flushOut();
    endProgram(0);
  }
  if (parsed.outcome == OptionsOutcome::version) {
    writeOut(versionLine("qslvia") + "\n");
    flushOut();
    endProgram(0);
  }
  if (parsed.outcome == OptionsOutcome::run && operands(line, parsed).size() == 1) return parsed;
  std::string text = usageText(line);
  [[maybe_unused]] ssize_t ignored = ::write(2, text.data(), text.size());
  endProgram(2);
}
}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  CommandLine line = readCommandLine(argc, argv);
  ParsedOptions options = takeQslviaOptions(line);
  std::string bytes = readLogBytes(operands(line, options)[0]);
  AdifLog log;
  if (std::optional<AdifError> fault = readAdifLog(bytes, log)) stopOnBadLog(operands(line, options)[0], *fault);
  RouteBook book;
  openStoreReader(book.store, readDataDir());
  LogFill fill = fillQslVia(log, book, options.given[kReplace]);
  writeOut(options.given[kReport] ? reportText(fill) : applyAdifEdits(bytes, fill.edits));
  flushOut();
  endProgram(0);
}
