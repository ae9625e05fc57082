// The message loop: tasks posted from any thread run on the main thread, in
// the order they were posted; exit ends the loop with its code.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/panic.h"
#include "platform/win32/win32_backend.h"
#include "win32_test_support.h"

namespace {

using platform::win32::Win32Backend;

TEST(EventLoopTest, TasksFromOtherThreadsRunOnTheMainThreadInOrder) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  const DWORD main_thread = GetCurrentThreadId();
  constexpr int kPerThread = 500;
  std::vector<int> order;
  std::vector<DWORD> threads_seen;
  std::vector<std::thread> posters;
  std::atomic<bool> other_thread_is_main{true};

  // run_loop runs the setup lambda, then pumps until exit is called, and returns the code passed
  // to exit.
  const int code = win32_test::run_loop(backend, sink, [&] {
    for (int t = 0; t < 2; ++t) {
      // Two threads each post 500 tasks concurrently.
      posters.emplace_back([&, t] {
        other_thread_is_main = backend.is_main_thread();
        for (int i = 0; i < kPerThread; ++i) {
          backend.post([&, t, i] {
            // These vectors take no lock, which holds only while every task runs on the main
            // thread, as is checked after the loop.
            order.push_back(t * kPerThread + i);
            threads_seen.push_back(GetCurrentThreadId());
            // The 1000th task ends the loop with code 3.
            if (order.size() == 2 * kPerThread) backend.exit(3);
          });
        }
      });
    }
  });
  for (auto& p : posters) p.join();

  EXPECT_EQ(code, 3);
  EXPECT_FALSE(other_thread_is_main);
  ASSERT_EQ(order.size(), 2u * kPerThread);
  for (DWORD id : threads_seen) ASSERT_EQ(id, main_thread);
  // Each thread's tasks keep their order among the other thread's.
  int next[2] = {0, 0};
  // For example, v = 503 belongs to thread 1 as its fourth task, so next[1] must be 3 at that
  // point.
  for (int v : order) {
    const int t = v / kPerThread;
    ASSERT_EQ(v % kPerThread, next[t]++);
  }
}

// A task posted from inside a running task waits behind tasks posted earlier, even when an inner
// loop pumps messages. The outer task's remaining code runs only after the inner loop returns.
TEST(EventLoopTest, TaskOrderHoldsAcrossAnInnerMessageLoop) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  std::vector<std::string> order;
  win32_test::run_loop(backend, sink, [&] {
    backend.post([&] {
      order.push_back("first");
      backend.post([&] {
        order.push_back("third");
        backend.exit(0);
      });
      // An inner loop, as a menu or a move loop runs one.
      win32_test::pump_messages();
      order.push_back("first done");
    });
    backend.post([&] { order.push_back("second"); });
  });
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "first done"}));
}

// The exception thrown by a task goes to the panic hook with its message, and the task posted
// after it still runs.
TEST(EventLoopTest, FaultInATaskIsReportedAndTheLoopGoesOn) {
  Win32Backend backend{win32_test::plain_windows()};
  win32_test::RecordingSink sink;
  std::vector<std::string> panics;
  host::set_panic_hook([&](const host::PanicInfo& info) { panics.push_back(info.message.value_or("")); });
  bool after = false;
  win32_test::run_loop(backend, sink, [&] {
    backend.post([] { throw std::runtime_error("task failed"); });
    backend.post([&] {
      after = true;
      backend.exit(0);
    });
  });
  // The hook is cleared because it captures this test's local vector.
  host::set_panic_hook(nullptr);
  EXPECT_EQ(panics, (std::vector<std::string>{"task failed"}));
  EXPECT_TRUE(after);
}

}  // namespace
