#pragma once
// What the clipboard watcher, the foreground tracker and the hover watcher
// poll, kept current from X events on a connection and thread of their own:
// a count of the CLIPBOARD selection's owner changes (XFixes), the active
// window (_NET_ACTIVE_WINDOW) with its process (_NET_WM_PID), and a count of
// the events after which the pointer may stand elsewhere relative to one
// followed window (XInput 2 raw motion, and the window or one of its
// ancestors configured, reparented, mapped, unmapped or destroyed). Reading
// them costs a few atomics and no round trip.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/linux/fd.h"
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

  // True while `window` is followed and every change of the pointer's place
  // relative to it adds to placement_changes(). Asking for another window
  // moves the following there (set up by the watch's thread, so at first
  // false). False for a short while after pointer motion, while the watch
  // does not listen for more, and always without XInput 2. A warp of the
  // pointer by another program makes no raw motion: callers ask the server
  // now and then anyway.
  bool follow(uintptr_t window);
  uint64_t placement_changes() const { return placement_changes_.load(); }
  // Every event the server has sent so far is read and counted. Checked
  // before reading a count that is to stand for "nothing happened".
  bool caught_up() const;

 private:
  XWatch();
  void run();
  void drain();
  void read_active_window(void* display);
  void follow_wanted();

  std::atomic<uint32_t> changes_{1};
  std::atomic<uint64_t> active_{0};  // window << 32 | process
  std::atomic<uint64_t> placement_changes_{0};
  std::atomic<uintptr_t> wanted_{0};    // asked for by follow()
  std::atomic<uintptr_t> followed_{0};  // set up by the watch's thread
  std::atomic<bool> reading_{false};    // the watch's thread is taking events in
  std::atomic<bool> hearing_motion_{false};
  std::chrono::steady_clock::time_point deaf_until_;  // the watch's thread's own
  Fd wake_;                             // eventfd: follow() has a new window
  std::mutex mutex_;
  std::condition_variable changed_;
  XConnection requests_;  // for the active window's process (it may be gone)
  void* display_ = nullptr;
  unsigned long active_atom_ = 0;
  int event_base_ = 0;
  bool has_xfixes_ = false;
  int xi_opcode_ = -1;  // -1 without XInput 2
};

}  // namespace platform::linux_desktop
