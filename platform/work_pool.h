// Work that needs nothing but memory, done on helper threads beside the main
// thread and taken back in the order it was given: the work of one job slot at a
// time (a slot is the caller's own record of input and results, by number).
//
// The helpers never touch a file, a lock or the console, and never stop the
// program: the main thread reads, writes and shows, in its own order. They start
// with every signal blocked, so that a stop signal reaches the main thread.
// With no helper (one core, or no thread could be started) every job runs on the
// main thread when it is taken, and the results are the same.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qsl {

struct WorkPoolShared;  // the queue and the slots' states, under one mutex

struct WorkPool {
  std::function<void(std::size_t slot)> work;
  std::shared_ptr<WorkPoolShared> shared;
  std::vector<std::thread> helpers;
};

// The helpers worth starting here: one less than the cores this process may run
// on, at most `most`; 0 on one core.
std::size_t helpersForThisMachine(std::size_t most);

// Starts up to `helpers` threads that run work(slot) for the slots given.
void startWorkPool(WorkPool& pool, std::size_t slotCount, std::size_t helpers,
                   std::function<void(std::size_t slot)> work);
// The slot's input is ready: a helper may begin its work.
void giveJob(WorkPool& pool, std::size_t slot);
// Returns once the slot's work is done; does it here when no helper has begun it.
// Jobs are taken in the order they were given.
void takeJob(WorkPool& pool, std::size_t slot);
// Jobs given but not begun are dropped, begun ones waited for; the helpers end
// and are joined.
void stopWorkPool(WorkPool& pool);

}  // namespace qsl
