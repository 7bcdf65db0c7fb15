/*
 * Builds the CommandLine from main's arguments, then answers lookups in it by argument number with
 * views that point into its words.
 */
#include "platform/command_line.h"

#include "platform/memory.h"

namespace qsl {

CommandLine readCommandLine(int argc, char** argv) {
  stopWhenMemoryRunsOut();
  CommandLine line;
  if (argc > 0 && argv[0] != nullptr) line.programPath = argv[0];
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined.push_back(' ');
    joined.append(argv[i]);
  }
  // The arguments "a b", "" and "c" join to "a b  c" and give three words.
  std::string_view all(joined);
  std::size_t i = 0;
  while (i < all.size()) {
    while (i < all.size() && static_cast<unsigned char>(all[i]) <= 32) ++i;
    std::size_t start = i;
    while (i < all.size() && static_cast<unsigned char>(all[i]) > 32) ++i;
    if (i > start) line.words.emplace_back(all.substr(start, i - start));
  }
  return line;
}

std::string_view commandWord(const CommandLine& line, std::size_t k) {
  // Zero must be refused here, since k - 1 would wrap around to a huge index.
  if (k == 0 || k > line.words.size()) return {};
  return line.words[k - 1];
}

}  // namespace qsl
