#include "platform/parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace qsl {

std::size_t sharesFor(std::size_t count, std::size_t leastPerShare, std::size_t mostShares) {
  std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  std::size_t shares = leastPerShare == 0 ? count : count / leastPerShare;
  return std::max<std::size_t>(1, std::min({shares, mostShares, processors}));
}

void runInShares(std::size_t count, std::size_t shares, const std::function<void(const Share&)>& work) {
  shares = std::max<std::size_t>(1, std::min(shares, count));
  auto share = [count, shares](std::size_t number) {
    return Share{number, count * number / shares, count * (number + 1) / shares};
  };
  std::vector<std::thread> helpers;
  helpers.reserve(shares - 1);
  for (std::size_t number = 1; number < shares; ++number) helpers.emplace_back(work, share(number));
  work(share(0));
  for (std::thread& helper : helpers) helper.join();
}

void runSideBySide(std::size_t threads, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (std::size_t helper = 1; helper < threads; ++helper) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace qsl
