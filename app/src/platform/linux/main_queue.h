#pragma once
// Tasks handed to the main thread from any thread. They run from the GLib
// main context of the process, in the order they were posted.
#include <deque>
#include <functional>
#include <mutex>

namespace platform::linux_desktop {

class MainQueue {
 public:
  MainQueue() = default;
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void push(std::function<void()> task);

 private:
  static int drain(void* self);
  void run_all();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  unsigned source_ = 0;  // the scheduled drain, 0 when none
};

}  // namespace platform::linux_desktop
