#pragma once
// What the clipboard watcher and the foreground tracker poll, kept current
// from X events on a connection and thread of their own: a count of the
// CLIPBOARD selection's owner changes (XFixes) and the active window
// (_NET_ACTIVE_WINDOW) with its process (_NET_WM_PID). Reading them costs
// two atomics and no round trip.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/linux/x_connection.h"

namespace platform::linux_desktop {

class XWatch {
 public:
  // The process-wide watch, started on first use (after GTK has opened its
  // display); it runs for the life of the process.
  static XWatch& get();

  uint32_t clipboard_changes() const { return changes_.load(); }
  // Waits until the count differs from `seen` or the time is up; the count.
  uint32_t wait_for_change(uint32_t seen, std::chrono::milliseconds limit);

  uintptr_t active_window() const { return static_cast<uintptr_t>(active_.load() >> 32); }
  // The process of the active window when `window` is still the active
  // one; none otherwise.
  bool active_process(uintptr_t window, uint32_t& process) const;

 private:
  XWatch();
  void run();
  void read_active_window(void* display);

  std::atomic<uint32_t> changes_{1};
  std::atomic<uint64_t> active_{0};  // window << 32 | process
  std::mutex mutex_;
  std::condition_variable changed_;
  XConnection requests_;  // for the active window's process (it may be gone)
  void* display_ = nullptr;
  int event_base_ = 0;
  bool has_xfixes_ = false;
};

}  // namespace platform::linux_desktop
