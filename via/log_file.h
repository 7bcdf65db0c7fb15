// The log qslvia reads: a file named on the command line, or standard input for
// "-", read whole before anything is written; and the one-line report of a log
// that is not sound ADIF.
#pragma once

#include <string>
#include <string_view>

#include "via/adif.h"

namespace qsl {

// A failed open or read stops the program with the run-time error report.
std::string readLogBytes(std::string_view operand);

// "qslvia: NAME: byte N: fault" on standard error, then exit code 2.
[[noreturn]] void stopOnBadLog(std::string_view operand, const AdifError& error);

}  // namespace qsl
