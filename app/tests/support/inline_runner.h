#pragma once
#include <deque>
#include <functional>

#include "host/runtime.h"

namespace test_support {

// Runs each task at once, on the calling thread.
class InlineRunner final : public host::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

// Holds tasks until the test runs them.
class QueueRunner final : public host::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  void run_all() {
    while (!tasks.empty()) {
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
  std::deque<std::function<void()>> tasks;
};

}  // namespace test_support
