// Test support: running a built program with its standard output going where a
// pipe or a file cannot take it, to see how the program meets a failed write.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run.h"

namespace qsltest {

// Standard output goes to `device` (for example "/dev/full"), or, for nullptr,
// into a pipe whose reader is gone before the program writes. The program starts
// with SIGPIPE in its default state, as a shell starts it, and with an empty
// environment. The result holds the exit code and standard error; out is empty.
RunResult runWithStandardOutputTo(const std::string& program, const std::vector<std::string>& args,
                                  const char* device);

// The program runs with its files limited to `bytes` (RLIMIT_FSIZE) and SIGXFSZ
// ignored, so that a write past the limit fails with EFBIG, as on a full disk.
RunResult runUnderFileSizeLimit(const std::string& program, const std::vector<std::string>& args,
                                const RunOptions& options, std::size_t bytes);

}  // namespace qsltest
