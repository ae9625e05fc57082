#pragma once
// A function called once after a wait, from this thread's message loop (a
// thread timer: any loop that dispatches the thread's messages runs it).
// Dropping the timer before then cancels the call. Used on one thread; a
// system out of timers never makes the call (pending() is false).
#include <windows.h>

#include <chrono>
#include <functional>

namespace platform::win32 {

class OneShotTimer {
 public:
  OneShotTimer() = default;
  OneShotTimer(std::chrono::milliseconds wait, std::function<void()> call);
  ~OneShotTimer();
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;
  OneShotTimer(OneShotTimer&& other) noexcept;
  OneShotTimer& operator=(OneShotTimer&& other) noexcept;

  bool pending() const { return id_ != 0; }

 private:
  static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD);
  void cancel();

  UINT_PTR id_ = 0;
  ULONGLONG due_ = 0;
  std::function<void()> call_;
};

}  // namespace platform::win32
