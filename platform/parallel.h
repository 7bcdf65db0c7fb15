// Work shared out over a few threads for the length of one call: the items
// [0, count) cut into consecutive shares, one a thread, the calling thread
// taking the first. Every helper is joined before the call returns, so nothing
// outlives it. A stop in a helper ends the program as anywhere else (stop.h
// lets one thread stop at a time).
#pragma once

#include <cstddef>
#include <functional>

namespace qsl {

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
