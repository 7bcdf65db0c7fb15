/*
 * Parses a command line's leading option words against a program's table, and lays out the help
 * text from such a table. parseOptions walks the words up to the first operand and hands each to
 * takeLong or takeShortGroup, which split off the name and any attached value; both end in take,
 * which records the result. They share one OptionReading, whose next index moves on when an option
 * takes the following word as its value. The first usage error ends the walk.
 */
#include "platform/options.h"

#include <algorithm>
#include <optional>

namespace qsl {
namespace {

constexpr OptionDef kHelp{"-h", "--help", "", "show this help and exit"};
constexpr OptionDef kVersion{"", "--version", "", "show the version and exit"};
constexpr std::string_view kEndOfOptions = "--";

// A lone "-" is too short to be an option, so it counts as an operand.
bool isOptionWord(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// Where the options are read: the words, the table, and what was found so far.
struct OptionReading {
  const CommandLine& line;
  std::span<const OptionDef> table;
  ParsedOptions& parsed;
  std::size_t next = 0;  // the word after the one being read
};

// What a name ("-q", "--quiet") names: -h/--help, --version, an option of the
// table (its index set), or nothing.
enum class Named { help, version, tableOption, nothing };
// The index means something only when tableOption is returned; for nothing it ends at
// table.size(), one past the last entry. The built-in names are tried first, so a table entry
// can't take them over.
Named lookUp(OptionReading& reading, std::string_view name, std::size_t& index) {
  auto names = [&](const OptionDef& def) {
    return (!def.shortName.empty() && name == def.shortName) || (!def.longName.empty() && name == def.longName);
  };
  if (names(kHelp)) return Named::help;
  if (names(kVersion)) return Named::version;
  for (index = 0; index < reading.table.size(); ++index)
    if (names(reading.table[index])) return Named::tableOption;
  return Named::nothing;
}

void fail(OptionReading& reading, std::string_view name, OptionProblem problem) {
  // Replaces an outcome set earlier: a bad word after "--help" still makes a usage error.
  reading.parsed.outcome = OptionsOutcome::usageError;
  reading.parsed.problem = problem;
  reading.parsed.offendingWord = std::string(name);
}

// One option by name, with the value written beside it (after "=" or the rest
// of a short group), if any. Returns false at a usage error.
bool take(OptionReading& reading, std::string_view name, std::optional<std::string_view> attached) {
  ParsedOptions& parsed = reading.parsed;
  std::size_t index = 0;
  Named named = lookUp(reading, name, index);
  if (named == Named::nothing) {
    fail(reading, name, OptionProblem::unknown);
    return false;
  }
  bool takesValue = named == Named::tableOption && !reading.table[index].valueName.empty();
  if (!takesValue && attached) {
    fail(reading, name, OptionProblem::takesNoValue);
    return false;
  }
  if (named == Named::help) parsed.outcome = OptionsOutcome::help;
  // Help outranks version in either order: "--version --help" and "--help --version" both give
  // help.
  if (named == Named::version && parsed.outcome == OptionsOutcome::run) parsed.outcome = OptionsOutcome::version;
  if (named != Named::tableOption) return true;
  parsed.given[index] = true;
  if (!takesValue) return true;
  if (attached) {
    parsed.values[index] = std::string(*attached);
  } else if (reading.next < reading.line.words.size()) {
    // The following word is the value whatever it looks like: in "-f --help", with -f taking a
    // value, "--help" is that value and isn't parsed.
    parsed.values[index] = reading.line.words[reading.next++];
  } else {
    fail(reading, name, OptionProblem::needsValue);
    return false;
  }
  return true;
}

// "--name" or "--name=value".
bool takeLong(OptionReading& reading, std::string_view word) {
  // Split at the first "=", so "--name=a=b" gives "a=b"; "--name=" gives an empty value, not a
  // missing one.
  std::size_t equals = word.find('=');
  if (equals == std::string_view::npos) return take(reading, word, std::nullopt);
  return take(reading, word.substr(0, equals), word.substr(equals + 1));
}

// "-q", "-qf", "-fNAME": each letter an option until one takes a value.
bool takeShortGroup(OptionReading& reading, std::string_view word) {
  for (std::size_t at = 1; at < word.size(); ++at) {
    std::string name{'-', word[at]};
    std::size_t index = 0;
    bool takesValue = lookUp(reading, name, index) == Named::tableOption && !reading.table[index].valueName.empty();
    std::string_view rest = word.substr(at + 1);
    // With -q a flag and -f taking a value, "-qfNAME" takes q, then f with "NAME". In "-qf"
    // nothing is left, so take uses the next word.
    if (takesValue) return take(reading, name, rest.empty() ? std::nullopt : std::optional(rest));
    if (!take(reading, name, std::nullopt)) return false;
  }
  return true;
}

}  // namespace

ParsedOptions parseOptions(const CommandLine& line, std::span<const OptionDef> table) {
  ParsedOptions parsed;
  parsed.given.assign(table.size(), false);
  parsed.values.assign(table.size(), std::string());
  OptionReading reading{line, table, parsed};
  while (reading.next < line.words.size() && isOptionWord(line.words[reading.next])) {
    std::size_t at = reading.next++;
    std::string_view word = line.words[at];
    if (word == kEndOfOptions) break;
    bool taken = word.starts_with("--") ? takeLong(reading, word) : takeShortGroup(reading, word);
    if (!taken) {
      parsed.firstOperand = at;
      return parsed;
    }
  }
  parsed.firstOperand = reading.next;
  return parsed;
}

std::span<const std::string> operands(const CommandLine& line, const ParsedOptions& parsed) {
  // A subspan past the end is undefined, so the index is held to the word count.
  std::size_t first = std::min(parsed.firstOperand, line.words.size());
  return std::span<const std::string>(line.words).subspan(first);
}

std::string_view firstOperand(const CommandLine& line, const ParsedOptions& parsed) {
  std::span<const std::string> words = operands(line, parsed);
  return words.empty() ? std::string_view() : std::string_view(words.front());
}

std::string optionHelpLines(std::span<const OptionDef> table) {
  std::vector<std::pair<std::string, std::string_view>> rows;
  auto add = [&](const OptionDef& def) {
    std::string left = "  ";
    // Four spaces are as wide as "-h, ", which lines up the long names.
    left += def.shortName.empty() ? std::string_view("    ") : def.shortName;
    if (!def.shortName.empty() && !def.longName.empty()) left += ", ";
    left += def.longName;
    if (!def.valueName.empty()) {
      left += ' ';
      left += def.valueName;
    }
    rows.emplace_back(left, def.help);
  };
  add(kHelp);
  add(kVersion);
  for (const OptionDef& def : table) add(def);
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string out;
  for (const auto& [left, help] : rows) {
    out += left;
    // At least two spaces, since width is the longest left part: with width 20, a left part of 14
    // gets 8.
    out.append(width + 2 - left.size(), ' ');
    out += help;
    out += '\n';
  }
  return out;
}

#ifndef QSL_VERSION
#define QSL_VERSION "0"
#endif

std::string versionLine(std::string_view programName) {
  return std::string(programName) + " " + QSL_VERSION;
}

}  // namespace qsl
