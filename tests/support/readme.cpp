/*
 * Cuts a named block out of README.md by scanning for its begin and end markers, then trims blank
 * lines at both ends. A name without a begin marker gives an empty string.
 */
#include "tests/support/readme.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/support/run.h"

namespace qsltest {

std::string readmeCodeBlock(const std::string& name) {
  std::istringstream readme(readFile(sourcePath("README.md")));
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("<!-- " + name + ": begin")) {
      inside = true;
    } else if (line.starts_with("<!-- " + name + ": end")) {
      break;
    } else if (inside && (line.empty() || line.starts_with("    "))) {
      // Empty lines carry no indentation, so they are kept as they are to preserve gaps inside the
      // block.
      lines.push_back(line.empty() ? line : line.substr(4));
    } else if (inside) {
      ADD_FAILURE() << "a line of the " << name << " block that is not code: " << line;
    }
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string block;
  for (const std::string& line : lines) block += line + "\n";
  return block;
}

}  // namespace qsltest
