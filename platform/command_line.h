// The command line as the suite reads it: the arguments after argument 0 joined
// with blanks and split again at every run of characters with codes up to 32.
// Quoting does not count: an argument with blanks gives several words, an empty
// one none. Argument 0 is the path the program was started by.
//
// Every program reads its command line first: reading it also installs what
// happens when memory runs out (memory.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qsl {

struct CommandLine {
  std::string programPath;
  std::vector<std::string> words;  // words[0] is argument 1
};

CommandLine readCommandLine(int argc, char** argv);

// Argument k (1-based); empty when the line has fewer words.
std::string_view commandWord(const CommandLine& line, std::size_t k);

}  // namespace qsl
