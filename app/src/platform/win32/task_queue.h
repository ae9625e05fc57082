#pragma once
// Tasks handed to the main thread from any thread, run in the order posted.
// One wake-up message is outstanding while tasks wait, and each task is taken
// out before it runs: a task that pumps messages itself (a menu, a move loop)
// lets the tasks after it run in order in that inner loop.
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace platform::win32 {

class TaskQueue {
 public:
  // wake: asks the main thread to call run_next() (e.g. PostMessageW).
  explicit TaskQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void push(std::function<void()> task);
  // Main thread, once per wake-up.
  void run_next();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool woken_ = false;
};

}  // namespace platform::win32
