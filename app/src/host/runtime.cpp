/*
 * Runs spawned tasks on detached worker threads that share one mutex-guarded queue. spawn wakes a
 * waiting worker when enough of them are idle, and otherwise starts a thread up to max_workers_.
 * Threads started while fewer than core_workers_ exist wait forever, and later ones leave after 10
 * idle seconds. The destructor sets stopping_ and blocks until every worker has counted itself
 * out.
 */
#include "host/runtime.h"

#include <chrono>
#include <thread>

#include "host/panic.h"

namespace host {

ThreadPoolRunner::ThreadPoolRunner(size_t core_workers, size_t max_workers)
    : core_workers_(core_workers), max_workers_(max_workers < core_workers ? core_workers : max_workers) {}

ThreadPoolRunner::~ThreadPoolRunner() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  gone_.wait(lock, [&] { return workers_ == 0; });
}

void ThreadPoolRunner::spawn(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(task));
  // Compared after the push: with 2 idle workers and 2 queued tasks, each waiter can take one, so
  // no thread is started.
  if (idle_ >= queue_.size()) {
    wake_.notify_one();
    return;
  }
  if (workers_ < max_workers_) {
    const bool core = workers_ < core_workers_;
    ++workers_;
    std::thread([this, core] { worker_loop(core); }).detach();
  }
}

void ThreadPoolRunner::worker_loop(bool core) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woke = core ? (wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); }), true)
                           : wake_.wait_for(lock, std::chrono::seconds(10),
                                            [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    // Once stopping, a worker leaves even if tasks are still queued.
    if (stopping_ || !woke) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while the task runs so spawn and other workers can proceed, and run_guarded keeps a
    // throwing task from ending the loop.
    lock.unlock();
    run_guarded(task);
    lock.lock();
  }
  --workers_;
  gone_.notify_all();
}

}  // namespace host
