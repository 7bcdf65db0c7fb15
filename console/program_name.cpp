/*
 * Reduces a program path to its bare name and puts that into a usage text.
 */
#include "console/program_name.h"

#include "platform/format.h"

namespace qsl {

Text<255> programBaseName(std::string_view programPath) {
  std::size_t lastSeparator = programPath.find_last_of("/\\");
  std::string_view name = lastSeparator == std::string_view::npos ? programPath : programPath.substr(lastSeparator + 1);
  // With no "." find gives npos and substr keeps the whole name; "/bin/a.b.c" gives "a".
  return Text<255>(name.substr(0, name.find('.')));
}

std::string usageLine(std::string_view programPath, std::string_view usage) {
  return format(usage, {{"program", programBaseName(programPath).view()}});
}

}  // namespace qsl
