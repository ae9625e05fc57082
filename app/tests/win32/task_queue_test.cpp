// The main thread's task queue when the system refuses a wake-up (its message
// queue is full): the refusal is not taken for a wake-up on its way, a timer
// sends it again, and later tasks are woken as usual.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/hidden_window.h"
#include "platform/win32/task_queue.h"
#include "win32_test_support.h"

namespace {

using platform::win32::HiddenWindow;
using platform::win32::TaskQueue;

constexpr UINT kRunTask = WM_APP + 7;

// Dispatches this thread's messages until `done` holds or five seconds pass.
bool pump_until(const std::function<bool()>& done) {
  const ULONGLONG until = GetTickCount64() + 5000;
  while (!done() && GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    win32_test::pump_messages();
  }
  return done();
}

TEST(TaskQueueTest, ARefusedWakeUpIsSentAgainFromATimer) {
  std::atomic<int> refusals_left{2};
  std::atomic<int> posts{0};
  HWND target = nullptr;
  TaskQueue* queue_ptr = nullptr;
  auto window = HiddenWindow::create(L"Pelmoran.TaskQueueTest", HiddenWindow::Kind::message_only,
                                     [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                       if (m != kRunTask) return std::nullopt;
                                       queue_ptr->run_next();
                                       return 0;
                                     });
  ASSERT_TRUE(window.ok()) << window.error();
  target = (*window)->hwnd();
  TaskQueue queue(
      [&] {
        ++posts;
        if (refusals_left > 0) {
          --refusals_left;
          SetLastError(ERROR_NOT_ENOUGH_QUOTA);
          return false;
        }
        return PostMessageW(target, kRunTask, 0, 0) != FALSE;
      },
      10);
  queue_ptr = &queue;

  std::atomic<int> ran{0};
  std::thread([&] { queue.push([&] { ++ran; }); }).join();
  ASSERT_TRUE(pump_until([&] { return ran == 1; })) << "the task never ran";
  EXPECT_EQ(posts, 3);  // two refused, the third through

  // Nothing is left marked as on its way: the next task wakes the thread at once.
  std::thread([&] {
    queue.push([&] { ++ran; });
    queue.push([&] { ++ran; });
  }).join();
  ASSERT_TRUE(pump_until([&] { return ran == 3; }));
  EXPECT_EQ(posts, 5);  // one for each task: the first runs before the second wakes
}

}  // namespace
