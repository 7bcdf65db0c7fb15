// What every program does with the leading options of its command line
// (platform/options.h): -h/--help prints the usage text and a line per option,
// --version prints "<program> <version>", both on standard output with exit
// code 0. Any other word beginning with "-", and a word beyond the program's
// last (mostOperands), is a usage error: a line naming it
// and the same text on standard error, exit code 2, before anything is read or
// written. The answers are plain LF lines, written before any screen set-up.
//
// qslgate answers for FBB instead: everything on standard output (FBB shows the
// user nothing of standard error), lines ending in CR LF, and exit code 0.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/options.h"

namespace qsl {

// The writers' -q/--quiet: no line per record, only the messages and the summary.
inline constexpr OptionDef kQuietOption{"-q", "--quiet", "", "no line per record, only the messages and the summary"};

enum class OptionAnswers { console, fbbPg };

inline constexpr std::size_t kAnyNumberOfOperands = static_cast<std::size_t>(-1);

struct ProgramUsage {
  std::string_view name;                // as installed, for --version
  std::vector<std::string> usageLines;  // the program's usage text
  std::span<const OptionDef> options;   // its own options beyond -h/--help and --version
  OptionAnswers answers = OptionAnswers::console;
  // More words after the options are a usage error too ("Unexpected word ...").
  std::size_t mostOperands = kAnyNumberOfOperands;
};

// Parses the leading options of `line`. Help, version and a usage error are
// answered here and end the program; otherwise the options of the run come back.
ParsedOptions takeOptions(const CommandLine& line, const ProgramUsage& usage);

}  // namespace qsl
