/*
 * Reads a program's leading options and answers those that end the run. takeOptions parses, checks
 * the number of operands, then either returns the options or writes a text and ends the program,
 * so a caller that gets a result can start its work. Texts are built with LF ends and pass
 * withLineEnds once, just before they are written.
 */
#include "console/usage.h"

#include "console/messages.h"
#include "platform/exit_codes.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/terminal.h"

namespace qsl {
namespace {


std::string problemLine(const ParsedOptions& parsed) {
  switch (parsed.problem) {
    case OptionProblem::needsValue:
      return format(messages::kOptionNeedsValue, {{"option", parsed.offendingWord}});
    case OptionProblem::takesNoValue:
      return format(messages::kOptionTakesNoValue, {{"option", parsed.offendingWord}});
    case OptionProblem::extraWord:
      return format(messages::kExtraWord, {{"word", parsed.offendingWord}});
    case OptionProblem::unknown:
    case OptionProblem::none:
      break;
  }
  return format(messages::kUnknownOption, {{"option", parsed.offendingWord}});
}

// LF lines as they are, or each LF made CR LF for FBB.
std::string withLineEnds(std::string_view lfText, OptionAnswers answers) {
  if (answers == OptionAnswers::console) return std::string(lfText);
  std::string out;
  for (char c : lfText) {
    // Expects bare LF: a CR already before it would be doubled.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string helpText(const ProgramUsage& usage) {
  std::string text;
  for (const std::string& line : usage.usageLines) text.append(line).append("\n");
  // Leaves one empty line before the options heading, adding none when the usage text already ends
  // in one.
  if (!usage.usageLines.empty() && !usage.usageLines.back().empty()) text.append("\n");
  text.append(messages::kOptionsHeading).append("\n");
  text.append(optionHelpLines(usage.options));
  return text;
}

}  // namespace

ParsedOptions takeOptions(const CommandLine& line, const ProgramUsage& usage) {
  ParsedOptions parsed = parseOptions(line, usage.options);
  std::span<const std::string> words = operands(line, parsed);
  // Checked only for a run, so help, version and an earlier option error keep their own answer.
  // With mostOperands 2 and three words, words[2] is the one named; kAnyNumberOfOperands is the
  // largest size_t, which no count exceeds.
  if (parsed.outcome == OptionsOutcome::run && words.size() > usage.mostOperands) {
    parsed.outcome = OptionsOutcome::usageError;
    parsed.problem = OptionProblem::extraWord;
    parsed.offendingWord = words[usage.mostOperands];
  }
  bool forFbb = usage.answers == OptionAnswers::fbbPg;
  switch (parsed.outcome) {
    case OptionsOutcome::run:
      return parsed;
    case OptionsOutcome::help:
      writeOut(withLineEnds(helpText(usage), usage.answers));
      flushOut();
      endProgram(0);
    case OptionsOutcome::version:
      writeOut(withLineEnds(versionLine(usage.name) + "\n", usage.answers));
      flushOut();
      endProgram(0);
    case OptionsOutcome::usageError:
      break;
  }
  std::string text = withLineEnds(problemLine(parsed) + "\n" + helpText(usage), usage.answers);
  if (forFbb) {
    writeOut(text);
    flushOut();
    endProgram(0);
  }
  writeErr(text);
  endProgram(kExitUsage);
}

}  // namespace qsl
