// The log qslvia reads: a file named on the command line, or standard input for
// "-", read whole before anything is written; and the one-line report of a log
// that is not sound ADIF.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "platform/command_line.h"
#include "platform/options.h"
#include "via/adif.h"

namespace qsl {

// The one log of the command line. Without one, the usage lines on standard
// output and exit code 0, as every program of the suite does; more than one is
// a usage error: the usage lines on standard error, exit code 2.
std::string_view takeOneLog(const CommandLine& line, const ParsedOptions& options,
                            const std::vector<std::string>& usageLines);

struct LogBytes {
  std::unique_ptr<char[]> data;  // not cleared first: every byte is read into it
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// A failed open or read stops the program with the run-time error report.
LogBytes readLogBytes(std::string_view operand);

// "qslvia: NAME: byte N: fault" on standard error, then exit code 2.
[[noreturn]] void stopOnBadLog(std::string_view operand, const AdifError& error);

}  // namespace qsl
