// A list of callsigns in a text file, for orbeldx -f: the words of every line,
// with blank lines and everything from a "#" to the end of its line left out.
// Lines follow the suite's text rules (CR LF, LF or CR; a Ctrl-Z ends the list).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qsl {

// "-" is standard input. A file that cannot be opened stops the program with
// the run-time error report.
std::vector<std::string> callsignsOfList(std::string_view operand);

}  // namespace qsl
