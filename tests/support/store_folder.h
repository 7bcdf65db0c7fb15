// The store folder of a test: DataDir "store" inside a fresh scratch folder,
// and the options that run a program on it as a user does (ORBELDX naming the
// store, the scratch folder as the current directory). A test derives its own
// fixture from it and puts its files in, byte by byte.
#pragma once

#include <string>

#include "tests/support/run.h"

namespace qsltest {

struct StoreFolder {
  ScratchDir root;
  std::string dir = root.file("store");  // DataDir, without its "/"

  StoreFolder() { makeDir(dir); }
  void put(const std::string& name, const std::string& bytes) const { writeFile(dir + "/" + name, bytes); }
  std::string read(const std::string& name) const { return readFile(dir + "/" + name); }

  // ORBELDX naming the store; input on standard input.
  RunOptions at(const std::string& input = "") const { return withDataDir(dir, input); }
  // ORBELDX set to any value (a path with or without its "/", an empty one, a long one).
  RunOptions withDataDir(const std::string& value, const std::string& input = "") const {
    RunOptions options;
    options.environment["ORBELDX"] = value;
    options.workingDirectory = root.path();
    options.standardInput = input;
    return options;
  }
};

}  // namespace qsltest
