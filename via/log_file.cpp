#include "via/log_file.h"

#include <unistd.h>

#include <memory>

#include "console/messages.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"

namespace qsl {
namespace {
constexpr int kBadLogExitCode = 2;
constexpr std::string_view kStandardInputOperand = "-";
}  // namespace

std::string readLogBytes(std::string_view operand) {
  auto log = std::make_unique<LineReader>();  // the way every input is opened, "-" included
  if (int error = openInputLines(operand, *log); error != kNoError)
    stopWithRuntimeError(error, "opening", operand == kStandardInputOperand ? messages::kStandardInputName : operand);
  std::string bytes(static_cast<std::size_t>(log->file.sizeWhenOpened), '\0');
  bytes.resize(readBytesAt(log->file, 0, bytes.data(), bytes.size()));
  closeLineReader(*log);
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
