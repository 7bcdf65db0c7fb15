#include "platform/options.h"

#include <algorithm>

namespace qsl {
namespace {

constexpr OptionDef kHelp{"-h", "--help", "", "show this help and exit"};
constexpr OptionDef kVersion{"", "--version", "", "show the version and exit"};

bool names(const OptionDef& def, std::string_view word) {
  return (!def.shortName.empty() && word == def.shortName) ||
         (!def.longName.empty() && word == def.longName);
}

bool isOptionWord(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

ParsedOptions parseOptions(const CommandLine& line, std::span<const OptionDef> table) {
  ParsedOptions parsed;
  parsed.given.assign(table.size(), false);
  parsed.values.assign(table.size(), std::string());
  std::size_t k = 0;
  for (; k < line.words.size() && isOptionWord(line.words[k]); ++k) {
    const std::string& word = line.words[k];
    if (names(kHelp, word)) {
      parsed.outcome = OptionsOutcome::help;
      continue;
    }
    if (names(kVersion, word)) {
      if (parsed.outcome == OptionsOutcome::run) parsed.outcome = OptionsOutcome::version;
      continue;
    }
    auto def = std::find_if(table.begin(), table.end(),
                            [&](const OptionDef& d) { return names(d, word); });
    bool valueMissing = def != table.end() && !def->valueName.empty() && k + 1 >= line.words.size();
    if (def == table.end() || valueMissing) {
      parsed.outcome = OptionsOutcome::usageError;
      parsed.offendingWord = word;
      parsed.firstOperand = k;
      return parsed;
    }
    std::size_t index = static_cast<std::size_t>(def - table.begin());
    parsed.given[index] = true;
    if (!def->valueName.empty()) parsed.values[index] = line.words[++k];
  }
  parsed.firstOperand = k;
  return parsed;
}

std::span<const std::string> operands(const CommandLine& line, const ParsedOptions& parsed) {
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
