/*
 * Picks the log operand, loads its bytes in one piece and reports a parse fault. The operand from
 * takeOneLog is passed to readLogBytes and, on a fault, to stopOnBadLog, both of which show "-"
 * under the standard input name. Failures end the program here, so a caller that gets a result
 * back needs no error check.
 */
#include "via/log_file.h"

#include <memory>
#include <span>

#include "console/messages.h"
#include "platform/format.h"
#include "console/usage.h"
#include "platform/error_numbers.h"
#include "platform/exit_codes.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {
constexpr std::string_view kStandardInputOperand = "-";
}  // namespace

std::string_view takeOneLog(const CommandLine& line, const ParsedOptions& options,
                            const std::vector<std::string>& usageLines) {
  std::span<const std::string> logs = operands(line, options);
  if (logs.size() == 1) return logs.front();
  std::string text;
  for (const std::string& usageLine : usageLines) text.append(usageLine).append("\n");
  // Both paths below end the program, which is why no return follows them.
  if (logs.empty()) {
    writeOut(text);
    flushOut();
    endProgram(0);
  }
  writeErr(text);
  endProgram(kExitUsage);
}

LogBytes readLogBytes(std::string_view operand) {
  auto log = std::make_unique<LineReader>();  // the way every input is opened, "-" included
  if (int error = openInputLines(operand, *log); error != kNoError)
    stopWithRuntimeError(error, "opening", operand == kStandardInputOperand ? messages::kStandardInputName : operand);
  LogBytes bytes;
  std::size_t size = static_cast<std::size_t>(log->file.sizeWhenOpened);
  // An empty log still gets one byte of storage, but size stays 0 and view() is empty.
  bytes.data.reset(new char[size == 0 ? 1 : size]);
  // Reads from offset 0 up to the size noted at opening, so bytes appended since then are left
  // out.
  bytes.size = readBytesAt(log->file, 0, bytes.data.get(), size);
  // A log cut while read is never taken for the whole log, which --replace writes over.
  if (bytes.size != size) stopWithRuntimeError(kReadError, "reading", log->file.name);
  closeLineReader(*log);
  return bytes;
}

void stopOnBadLog(std::string_view operand, const AdifError& error) {
  std::string line = format(messages::kBadLog, {{"log", operand == kStandardInputOperand ? messages::kStandardInputName : operand},
                                               {"offset", error.offset},
                                               {"fault", error.what}});
  line.append("\n");
  writeErr(line);
  endProgram(kExitUsage);
}

}  // namespace qsl
