// The writers' screen on a terminal: the VT100/ANSI sequences only for a
// terminal that TERM says takes them; a dumb, unknown or unnamed one gets the
// plain lines a pipe gets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/run.h"

namespace {

TEST(TerminalWords, NoEscapeSequenceForADumbOrUnknownTerminal) {
  const std::string plain = qsltest::writerScreen("QSLFEED 2.3 the QSL route suite, by its authors",
                                                  {"ORBEL DX DATA CONVERTER 2.3 (c) the QSL route suite's authors", "", "Usage:  qslfeed file"});
  struct Case {
    std::optional<std::string> term;
    bool sequences;
  };
  for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"dumb", false}, Case{"emacs", false},
                        Case{"xterm-256color", true}, Case{"linux", true}, Case{"screen.xterm", true}}) {
    SCOPED_TRACE(c.term.value_or("(unset)"));
    qsltest::ScratchDir dir;
    qsltest::RunOptions options;
    options.workingDirectory = dir.path();
    options.outputOnTerminal = true;
    options.environment["TERM"] = c.term;
    options.environment["LANG"] = "C";
    options.environment["LC_ALL"] = std::nullopt;
    options.environment["LC_CTYPE"] = std::nullopt;
    qsltest::RunResult run = qsltest::runProgram("qslfeed", {}, options);
    EXPECT_EQ(run.exitCode, 0);
    if (c.sequences) {
      EXPECT_TRUE(run.out.starts_with("\x1b[2J\x1b[1;1H")) << run.out;
    } else {
      EXPECT_EQ(run.out, plain);
    }
  }
}

}  // namespace
