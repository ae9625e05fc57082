#pragma once
// Whether the tray icon is really in the notification area, and when to try
// again. The shell may refuse the icon or time out (at logon, before Explorer
// has started, or while it restarts): that is no failure of the tray, which
// keeps its icon data and adds the icon when the shell announces itself or
// when a retry timer fires. The shell also announces itself on display-scale
// and remote-session changes while the icon is still there: the icon is then
// removed and added again.
#include <chrono>
#include <functional>
#include <optional>

namespace host {

class TrayPresence {
 public:
  // What the shell and the tray's timer do; add and remove answer whether
  // the shell took the call.
  struct Shell {
    std::function<bool()> add;
    std::function<bool()> remove;
    // Fires retry() once after the delay; none stops a pending one.
    std::function<void(std::optional<std::chrono::milliseconds>)> retry_after;
  };

  explicit TrayPresence(Shell shell) : shell_(std::move(shell)) {}

  // The first attempt, when the tray is built.
  void start() { add(); }
  // The shell announced itself (it started, or restarted).
  void shell_announced();
  // The retry timer fired.
  void retry();
  // Quitting: the icon is removed when it is there; nothing else is tried.
  void stop();
  bool shown() const { return shown_; }

  // Waits between retries: they grow from the first to the last, which then repeats.
  static constexpr std::chrono::milliseconds kFirstRetry{1000};
  static constexpr std::chrono::milliseconds kLastRetry{30000};

 private:
  void add();

  Shell shell_;
  bool shown_ = false;
  bool stopped_ = false;
  std::chrono::milliseconds next_retry_ = kFirstRetry;
};

}  // namespace host
