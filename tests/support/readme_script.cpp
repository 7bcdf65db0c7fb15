/*
 * Cuts the qslhourly script out of README.md in one pass: the begin marker switches collecting on,
 * the end marker stops the scan, and blank lines at the edges are dropped.
 */
#include "tests/support/readme_script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/support/run.h"

namespace qsltest {

std::string readmeHourlyScript() {
  std::istringstream readme(readFile(sourcePath("README.md")));
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("<!-- qslhourly: begin")) {
      inside = true;
    } else if (line.starts_with("<!-- qslhourly: end")) {
      break;
    } else if (inside && (line.empty() || line.starts_with("    "))) {
      // Exactly four blanks go, so deeper indentation survives: six blanks before a command leave
      // two.
      lines.push_back(line.empty() ? line : line.substr(4));
    } else if (inside) {
      ADD_FAILURE() << "a line of the script block that is not code: " << line;
    }
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string script;
  for (const std::string& line : lines) script += line + "\n";
  return script;
}

}  // namespace qsltest
