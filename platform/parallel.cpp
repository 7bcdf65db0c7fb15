/*
 * Cuts a count of items into consecutive ranges and runs them on threads beside the caller.
 * sharesFor settles how many shares are worth having, and runInShares turns that number into
 * ranges. Both run functions start their threads through startHelperThread, work on the calling
 * thread too, and join before they return.
 */
#include "platform/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <system_error>

namespace qsl {

std::size_t processorsForThisProcess() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return std::max<std::size_t>(1, static_cast<std::size_t>(CPU_COUNT(&cores)));
}

bool startHelperThread(std::vector<std::thread>& threads, std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);  // the new thread inherits the mask
  bool started = true;
  try {
    threads.emplace_back(std::move(body));
  } catch (const std::system_error&) {
    started = false;
  }
  // Put back after a failed start as well, or the calling thread would go on with every signal
  // blocked.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

std::size_t sharesFor(std::size_t count, std::size_t leastPerShare, std::size_t mostShares) {
  // 1000 items at 300 or more a share make 3 shares; 200 items make 0, which the next line lifts
  // to 1.
  std::size_t shares = leastPerShare == 0 ? count : count / leastPerShare;
  return std::max<std::size_t>(1, std::min({shares, mostShares, processorsForThisProcess()}));
}

void runInShares(std::size_t count, std::size_t shares, const std::function<void(const Share&)>& work) {
  shares = std::max<std::size_t>(1, std::min(shares, count));
  auto share = [count, shares](std::size_t number) {
    // 10 items in 3 shares give [0, 3), [3, 6) and [6, 10): each end is the next begin, so no item
    // is lost or done twice.
    return Share{number, count * number / shares, count * (number + 1) / shares};
  };
  std::vector<std::thread> helpers;
  std::vector<std::size_t> leftHere;  // shares whose thread could not be started
  helpers.reserve(shares - 1);
  for (std::size_t number = 1; number < shares; ++number)
    if (!startHelperThread(helpers, [&work, s = share(number)] { work(s); })) leftHere.push_back(number);
  work(share(0));
  for (std::size_t number : leftHere) work(share(number));
  for (std::thread& helper : helpers) helper.join();
}

void runSideBySide(std::size_t threads, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (std::size_t helper = 1; helper < threads; ++helper)
    if (!startHelperThread(helpers, work)) break;  // the work's own counter leaves the rest to the others
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace qsl
