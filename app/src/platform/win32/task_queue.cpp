#include "platform/win32/task_queue.h"

#include "host/panic.h"

namespace platform::win32 {

void TaskQueue::push(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    wake = !std::exchange(woken_, true);
  }
  if (wake) wake_();
}

void TaskQueue::run_next() {
  std::function<void()> task;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    woken_ = false;
    if (tasks_.empty()) return;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    if (!tasks_.empty()) wake = woken_ = true;
  }
  if (wake) wake_();
  host::run_guarded(task);
}

}  // namespace platform::win32
