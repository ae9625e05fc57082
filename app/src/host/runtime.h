#pragma once
// The asynchronous runtime that runs command tasks: a pool of worker threads
// created on first use. Task bodies may block, so the pool grows while every
// worker is busy, up to a cap, and idle extra workers leave again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace host {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

class ThreadPoolRunner final : public TaskRunner {
 public:
  explicit ThreadPoolRunner(size_t core_workers = 4, size_t max_workers = 64);
  ~ThreadPoolRunner() override;
  ThreadPoolRunner(const ThreadPoolRunner&) = delete;
  ThreadPoolRunner& operator=(const ThreadPoolRunner&) = delete;

  void spawn(std::function<void()> task) override;

 private:
  void worker_loop(bool core);

  const size_t core_workers_;
  const size_t max_workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> queue_;
  size_t workers_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace host
