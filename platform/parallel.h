// Helper threads, and work shared out over a few of them for the length of one
// call: the items [0, count) cut into consecutive shares, one a thread, the
// calling thread taking the first. Every helper is joined before the call
// returns, so nothing outlives it. A stop in a helper ends the program as
// anywhere else (stop.h lets one thread stop at a time).
//
// Every helper thread of the suite starts here, with every signal blocked, so
// that a stop signal always reaches the program's own thread; a thread that
// cannot be started leaves its work to the calling thread.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace qsl {

// The processors this process may run on (its affinity), at least 1.
std::size_t processorsForThisProcess();

// Starts body() on a new thread with every signal blocked and adds it to
// `threads`; false when no thread could be started.
bool startHelperThread(std::vector<std::thread>& threads, std::function<void()> body);

// How many shares `count` items make when a share holds at least
// `leastPerShare` of them: at most `mostShares`, and no more than the machine
// has processors; at least 1.
std::size_t sharesFor(std::size_t count, std::size_t leastPerShare, std::size_t mostShares);

// A share: the how-manieth, and its items [begin, end).
struct Share {
  std::size_t number = 0;
  std::size_t begin = 0, end = 0;
};
// work(share) for each share, side by side; shares of 1 runs on the calling
// thread alone.
void runInShares(std::size_t count, std::size_t shares, const std::function<void(const Share&)>& work);

// work() on `threads` threads at once, the calling thread one of them: for
// work that takes its next piece from a counter of its own, when pieces differ
// in cost.
void runSideBySide(std::size_t threads, const std::function<void()>& work);

}  // namespace qsl
