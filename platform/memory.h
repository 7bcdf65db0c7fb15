// What every program does when memory runs out: the run-time error report
// "Runtime error 8 at allocating memory." and exit code 8, never an abort.
//
// A reserve is taken at the start and given back when an allocation fails, so
// that the report and the stop's own work (flushing standard output, finishing a
// commit already on its way) find the memory they need. An uncaught exception
// that says the same (std::bad_alloc, or a system call's ENOMEM or EAGAIN as
// std::system_error, e.g. a helper thread that could not start) ends the same
// way. Installed once by readCommandLine, where every program starts.
#pragma once

namespace qsl {

void stopWhenMemoryRunsOut();

}  // namespace qsl
