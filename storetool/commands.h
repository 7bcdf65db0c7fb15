// The commands of qslstore, each over the store in DataDir, each returning the
// program's exit code: 0 when all went as asked, 1 when the store is damaged or
// a station could not be handled (each said in a line). Data goes to standard
// output, messages to standard error.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "store/file_names.h"

namespace qsl {

using StoreCommand = int (*)(const DataDir& dataDir, std::span<const std::string> arguments);

struct StoreCommandDef {
  std::string_view name;
  StoreCommand run;
  std::size_t leastArguments;
  std::size_t mostArguments;
  // A writing command stops at a stop signal only between two of its steps
  // (stopOnSignal); a reading one ends at once.
  bool writes;
};

// A message: the line on standard error.
void messageLine(std::string_view line);

// The end at a stop signal: a line on standard error, exit code 128 + the
// signal's number.
[[noreturn]] void stopOnSignal(int signalNumber);

// The command of this name; null for none.
const StoreCommandDef* findStoreCommand(std::string_view name);

}  // namespace qsl
