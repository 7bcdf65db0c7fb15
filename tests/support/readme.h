// Test support: the code blocks of README.md that tests run as they stand.
#pragma once

#include <string>

namespace qsltest {

// The code lines of the README between "<!-- NAME: begin" and "<!-- NAME: end",
// without their four blanks of indentation; a line there that is not code is a
// test failure.
std::string readmeCodeBlock(const std::string& name);

}  // namespace qsltest
