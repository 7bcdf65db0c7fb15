// The options of every program: the leading words of the command line that
// begin with "-", read as getopt users expect. "--" ends the options (the words
// after it are operands, even those beginning with "-"); so does the first word
// that does not begin with "-", and a lone "-" (standard input where a file is
// expected).
//
// Every program knows -h/--help and --version; each adds its own options in a
// table. An option with a value name takes a value: "--file=NAME" or
// "--file NAME", "-fNAME" or "-f NAME". Short options group ("-qf NAME"): the
// first one in a group that takes a value takes the rest of the group, or the
// next word. A word that names no option, an option whose value is missing, or
// "--name=value" for an option that takes none is a usage error.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

namespace qsl {

struct OptionDef {
  std::string_view shortName;  // "-q", or empty
  std::string_view longName;   // "--quiet", or empty
  std::string_view valueName;  // "FILE" when the option takes the next word, else empty
  std::string_view help;       // one line in the usage text
};

enum class OptionsOutcome { run, help, version, usageError };
// extraWord: a word after the program's last one (console/usage.h checks it).
enum class OptionProblem { none, unknown, needsValue, takesNoValue, extraWord };

struct ParsedOptions {
  OptionsOutcome outcome = OptionsOutcome::run;
  std::vector<bool> given;           // one per OptionDef of the table
  std::vector<std::string> values;   // the value of each given option that takes one
  std::size_t firstOperand = 0;      // index into CommandLine::words
  std::string offendingWord;         // for a usage error: the option as the user wrote it ("-x", "--name")
  OptionProblem problem = OptionProblem::none;
};

ParsedOptions parseOptions(const CommandLine& line, std::span<const OptionDef> table);

// The words after the options.
std::span<const std::string> operands(const CommandLine& line, const ParsedOptions& parsed);
// The first word after the options; empty when there is none.
std::string_view firstOperand(const CommandLine& line, const ParsedOptions& parsed);

// "  -q, --quiet  no line per record" lines for the usage text, each ending in
// LF, with -h/--help and --version first.
std::string optionHelpLines(std::span<const OptionDef> table);

// "<program> <version>" for --version.
std::string versionLine(std::string_view programName);

}  // namespace qsl
