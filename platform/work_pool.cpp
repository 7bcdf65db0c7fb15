/*
 * Runs numbered jobs on helper threads and on the thread that takes them. giveJob queues a slot, a
 * helper or takeJob runs it, and takeJob sets it back to idle for its next use. The queue, the
 * states and the ending flag change only under the one mutex, which is released while work runs,
 * so jobs can run side by side.
 */
#include "platform/work_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/parallel.h"

namespace qsl {

enum class JobState { idle, queued, working, done };

struct WorkPoolShared {
  std::mutex mutex;
  std::condition_variable jobQueued;
  std::condition_variable jobDone;
  std::deque<std::size_t> queue;
  std::vector<JobState> states;
  bool ending = false;
};

namespace {

void helperLoop(WorkPool* pool, std::shared_ptr<WorkPoolShared> shared) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  for (;;) {
    shared->jobQueued.wait(lock, [&] { return shared->ending || !shared->queue.empty(); });
    // Woken with an empty queue, which the wait allows only when the pool is ending.
    if (shared->queue.empty()) return;
    std::size_t slot = shared->queue.front();
    shared->queue.pop_front();
    shared->states[slot] = JobState::working;
    lock.unlock();
    pool->work(slot);
    lock.lock();
    shared->states[slot] = JobState::done;
    shared->jobDone.notify_all();
  }
}

}  // namespace

std::size_t helpersForThisMachine(std::size_t most) {
  return std::min(processorsForThisProcess() - 1, most);
}

void startWorkPool(WorkPool& pool, std::size_t slotCount, std::size_t helpers,
                   std::function<void(std::size_t slot)> work) {
  pool.work = std::move(work);
  pool.shared = std::make_shared<WorkPoolShared>();
  pool.shared->states.assign(slotCount, JobState::idle);
  for (std::size_t i = 0; i < helpers; ++i) {
    // The thread keeps a reference to the pool itself, so the pool must stay at its address until
    // stopWorkPool has joined the helpers.
    if (!startHelperThread(pool.helpers, [&pool, shared = pool.shared] { helperLoop(&pool, shared); }))
      break;  // fewer helpers, or none: the main thread does the rest
  }
}

void giveJob(WorkPool& pool, std::size_t slot) {
  WorkPoolShared& shared = *pool.shared;
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.states[slot] = JobState::queued;
    // With no helper the slot is marked queued but not put in the queue; takeJob goes by the state
    // and runs it.
    if (pool.helpers.empty()) return;
    shared.queue.push_back(slot);
  }
  shared.jobQueued.notify_one();
}

void takeJob(WorkPool& pool, std::size_t slot) {
  WorkPoolShared& shared = *pool.shared;
  std::unique_lock<std::mutex> lock(shared.mutex);
  // Until the slot is done, the main thread works where it would wait: on the
  // slot itself when no helper has begun it, else on the next job queued.
  while (shared.states[slot] != JobState::done) {
    // Sleeps only when a helper has this slot and no other job waits. A slot that was never given
    // would not become done.
    if (shared.states[slot] != JobState::queued && shared.queue.empty()) {
      shared.jobDone.wait(lock);
      continue;
    }
    std::size_t job = shared.states[slot] == JobState::queued ? slot : shared.queue.front();
    // Taken out of the queue under the lock, so that no helper runs the job a second time. It is
    // absent when the pool has no helpers.
    auto queued = std::find(shared.queue.begin(), shared.queue.end(), job);
    if (queued != shared.queue.end()) shared.queue.erase(queued);
    shared.states[job] = JobState::working;
    lock.unlock();
    pool.work(job);
    lock.lock();
    shared.states[job] = JobState::done;
  }
  shared.states[slot] = JobState::idle;
}

void stopWorkPool(WorkPool& pool) {
  if (!pool.shared) return;
  {
    std::unique_lock<std::mutex> lock(pool.shared->mutex);
    pool.shared->ending = true;
    pool.shared->queue.clear();
    // The lock is released during the wait, so helpers can record their jobs as done.
    pool.shared->jobDone.wait(lock, [&] {
      return std::none_of(pool.shared->states.begin(), pool.shared->states.end(),
                          [](JobState s) { return s == JobState::working; });
    });
  }
  pool.shared->jobQueued.notify_all();
  for (std::thread& helper : pool.helpers) helper.join();
  pool.helpers.clear();
  pool.shared.reset();
}

}  // namespace qsl
