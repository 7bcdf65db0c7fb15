#include "platform/memory.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>

#include "platform/error_numbers.h"
#include "platform/stop.h"

namespace qsl {
namespace {

// Large enough to be mapped on its own, so that giving it back returns address
// space too (what a `ulimit -v` counts).
constexpr std::size_t kReserveBytes = 1 << 20;
char* reserve = nullptr;

[[noreturn]] void stopForMemory() {
  std::free(reserve);
  reserve = nullptr;
  stopWithRuntimeError(kNotEnoughMemory, "allocating", "memory");
}

void onFailedAllocation() {
  // A second failure while the report is made throws, and ends in onTerminate.
  std::set_new_handler(nullptr);
  stopForMemory();
}

[[noreturn]] void onTerminate() {
  if (std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::bad_alloc&) {
      stopForMemory();
    } catch (const std::system_error& failure) {
      int code = failure.code().value();
      if (failure.code().category() == std::generic_category() || failure.code().category() == std::system_category()) {
        if (code == ENOMEM || code == EAGAIN) stopForMemory();
        stopWithRuntimeError(errorNumberForErrno(code), "starting", "a helper");
      }
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

void stopWhenMemoryRunsOut() {
  if (reserve != nullptr) return;
  reserve = static_cast<char*>(std::malloc(kReserveBytes));
  std::set_new_handler(onFailedAllocation);
  std::set_terminate(onTerminate);
}

}  // namespace qsl
