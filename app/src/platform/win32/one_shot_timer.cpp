#include "platform/win32/one_shot_timer.h"

#include <map>
#include <utility>

namespace platform::win32 {

namespace {

constexpr ULONGLONG kTickSlack = 20;

// The timers of this thread waiting to fire, by the system's id.
std::map<UINT_PTR, OneShotTimer*>& waiting() {
  thread_local std::map<UINT_PTR, OneShotTimer*> timers;
  return timers;
}

}  // namespace

OneShotTimer::OneShotTimer(std::chrono::milliseconds wait, std::function<void()> call)
    : due_(GetTickCount64() + static_cast<ULONGLONG>(wait.count())), call_(std::move(call)) {
  id_ = SetTimer(nullptr, 0, static_cast<UINT>(wait.count()), &OneShotTimer::fire);
  if (id_ != 0) waiting()[id_] = this;
}

OneShotTimer::~OneShotTimer() { cancel(); }

OneShotTimer::OneShotTimer(OneShotTimer&& other) noexcept { *this = std::move(other); }

OneShotTimer& OneShotTimer::operator=(OneShotTimer&& other) noexcept {
  if (this == &other) return *this;
  cancel();
  id_ = std::exchange(other.id_, 0);
  due_ = other.due_;
  call_ = std::move(other.call_);
  if (id_ != 0) waiting()[id_] = this;
  return *this;
}

void OneShotTimer::cancel() {
  if (id_ == 0) return;
  KillTimer(nullptr, id_);
  waiting().erase(id_);
  id_ = 0;
}

void CALLBACK OneShotTimer::fire(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = waiting().find(id);
  if (it == waiting().end()) return;
  OneShotTimer* timer = it->second;
  // A message of an earlier timer of the same id, left in the queue when it
  // was cancelled: this one's own comes in its time. (The tick count is
  // coarser than the timers.)
  if (GetTickCount64() + kTickSlack < timer->due_) return;
  timer->cancel();
  // The call may drop the timer that made it.
  auto call = std::move(timer->call_);
  call();
}

}  // namespace platform::win32
