#include "platform/linux/main_queue.h"

#include <glib.h>

#include "host/panic.h"

namespace platform::linux_desktop {

MainQueue::~MainQueue() {
  std::lock_guard lock(mutex_);
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

void MainQueue::push(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // One drain is scheduled for any number of tasks. The default priority
  // keeps them ahead of redraws and idle work, like any other event.
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
  static_cast<MainQueue*>(self)->run_all();
  return G_SOURCE_REMOVE;
}

void MainQueue::run_all() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
    source_ = 0;
  }
  // Tasks posted meanwhile (also by these) schedule the next drain.
  for (auto& task : batch) host::run_guarded(task);
}

}  // namespace platform::linux_desktop
