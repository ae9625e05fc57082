#pragma once
// When a renderer that the runtime reports unresponsive counts as lost. The
// runtime repeats the report every few seconds while the renderer stays
// unresponsive and stops once it answers again. A page that is merely busy
// for a while is not loaded again (that would lose its state): only one that
// stays unresponsive for the grace time is.
#include <chrono>
#include <optional>

namespace platform::win32::webview2 {

inline constexpr std::chrono::milliseconds kUnresponsiveGrace{10000};

class UnresponsiveRenderer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit UnresponsiveRenderer(std::chrono::milliseconds grace = kUnresponsiveGrace) : grace_(grace) {}

  // A report at `now`. True when the renderer has been unresponsive for the
  // grace time or longer (its page is to be loaded again); a later report
  // then starts anew. No report for a whole grace time means it answered
  // again meanwhile.
  bool reported(TimePoint now);
  // The renderer ended: its successor starts with a clean record.
  void reset() { since_.reset(); }

 private:
  std::chrono::milliseconds grace_;
  std::optional<TimePoint> since_;  // the first report of the current spell
  TimePoint last_{};
};

}  // namespace platform::win32::webview2
