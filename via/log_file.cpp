#include "via/log_file.h"

#include <unistd.h>

#include "console/messages.h"
#include "platform/file.h"
#include "platform/stop.h"

namespace qsl {
namespace {
constexpr int kBadLogExitCode = 2;
constexpr std::string_view kStandardInputOperand = "-";
}  // namespace

std::string readLogBytes(std::string_view operand) {
  if (operand == kStandardInputOperand) {
    File input = standardInputFile();
    return readRemainingBytes(input);
  }
  File log;
  int error = openForReading(operand, log);
  if (error != 0) stopWithRuntimeError(error, "opening", operand);
  std::string bytes = readRemainingBytes(log);
  closeFile(log);
  return bytes;
}

void stopOnBadLog(std::string_view operand, const AdifError& error) {
  std::string line = "qslvia: ";
  line.append(operand == kStandardInputOperand ? messages::kStandardInputName : operand);
  line.append(messages::kAdifAtByte).append(std::to_string(error.offset)).append(": ");
  line.append(error.what).append("\n");
  [[maybe_unused]] ssize_t ignored = ::write(2, line.data(), line.size());
  endProgram(kBadLogExitCode);
}

}  // namespace qsl
