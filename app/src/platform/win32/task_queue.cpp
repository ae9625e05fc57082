/*
 * Runs the main-thread task queue. push appends under the mutex and sends a wake-up only when none
 * is outstanding. run_next takes out one task per wake-up and sends the next wake-up before
 * running that task. When a post is refused, wake clears the flag and arms a thread-pool timer
 * whose callback tries again.
 */
#include "platform/win32/task_queue.h"

#include "host/panic.h"

namespace platform::win32 {

TaskQueue::TaskQueue(std::function<bool()> post, DWORD retry_ms)
    : post_(std::move(post)), retry_ms_(retry_ms), retry_timer_(CreateThreadpoolTimer(&on_retry_timer, this, nullptr)) {}

TaskQueue::~TaskQueue() {
  if (!retry_timer_) return;
  SetThreadpoolTimer(retry_timer_, nullptr, 0, 0);
  // TRUE cancels callbacks that have not started and waits for one already running, so retry never
  // runs on a destroyed queue.
  WaitForThreadpoolTimerCallbacks(retry_timer_, TRUE);
  CloseThreadpoolTimer(retry_timer_);
}

void TaskQueue::push(std::function<void()> task) {
  bool wake_up = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake_up = !std::exchange(woken_, true);
  }
  if (wake_up) wake();
}

void TaskQueue::run_next() {
  std::function<void()> task;
  bool wake_up = false;
  {
    std::lock_guard lock(mutex_);
    woken_ = false;
    if (tasks_.empty()) return;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    if (!tasks_.empty()) wake_up = woken_ = true;
  }
  if (wake_up) wake();
  host::run_guarded(task);
}

void TaskQueue::wake() {
  if (post_()) return;
  {
    // No message is on its way: the next push, or the timer, sends one.
    std::lock_guard lock(mutex_);
    woken_ = false;
  }
  if (!retry_timer_) return;
  ULARGE_INTEGER due{};
  // A negative due time is relative. With the default 50 ms, 50 × 10000 = 500000 units of 100 ns,
  // stored as -500000.
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(retry_ms_) * 10000);  // relative, 100 ns units
  FILETIME when{due.LowPart, due.HighPart};
  SetThreadpoolTimer(retry_timer_, &when, 0, 0);
}

void TaskQueue::retry() {
  {
    std::lock_guard lock(mutex_);
    if (woken_ || tasks_.empty()) return;
    woken_ = true;
  }
  wake();
}

void CALLBACK TaskQueue::on_retry_timer(PTP_CALLBACK_INSTANCE, void* self, PTP_TIMER) {
  static_cast<TaskQueue*>(self)->retry();
}

}  // namespace platform::win32
