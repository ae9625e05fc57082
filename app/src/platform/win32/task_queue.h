#pragma once
// Tasks handed to the main thread from any thread, run in the order posted.
// One wake-up message is outstanding while tasks wait, and each task is taken
// out before it runs: a task that pumps messages itself (a menu, a move loop)
// lets the tasks after it run in order in that inner loop.
//
// The system may refuse a wake-up (the thread's message queue is full): it is
// then tried again from a thread-pool timer until one gets through, so the
// queue never waits for a wake-up that was never sent.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace platform::win32 {

class TaskQueue {
 public:
  // post: asks the main thread to call run_next() (PostMessageW); false when
  // the system refused. retry_ms: the wait before a refused wake-up is tried again.
  explicit TaskQueue(std::function<bool()> post, DWORD retry_ms = 50);
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void push(std::function<void()> task);
  // Main thread, once per wake-up.
  void run_next();

 private:
  // Sends the wake-up that the caller has just marked outstanding.
  void wake();
  void retry();
  static void CALLBACK on_retry_timer(PTP_CALLBACK_INSTANCE, void* self, PTP_TIMER);

  std::function<bool()> post_;
  const DWORD retry_ms_;
  PTP_TIMER retry_timer_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool woken_ = false;  // a wake-up message is on its way
};

}  // namespace platform::win32
