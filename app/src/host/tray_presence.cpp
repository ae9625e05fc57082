#include "host/tray_presence.h"

#include <algorithm>

namespace host {

void TrayPresence::add() {
  if (stopped_) return;
  if (shell_.add()) {
    shown_ = true;
    next_retry_ = kFirstRetry;
    shell_.retry_after(std::nullopt);
    return;
  }
  shown_ = false;
  shell_.retry_after(next_retry_);
  next_retry_ = std::min(next_retry_ * 2, kLastRetry);
}

void TrayPresence::shell_announced() {
  if (stopped_) return;
  // An icon of the old shell, or one whose add timed out after all, would
  // refuse the new add: it goes first.
  shell_.remove();
  shown_ = false;
  next_retry_ = kFirstRetry;
  add();
}

void TrayPresence::retry() {
  if (stopped_ || shown_) return;
  shell_.remove();
  add();
}

void TrayPresence::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (shown_) {
    shell_.remove();
  } else {
    shell_.retry_after(std::nullopt);  // a retry may be pending
  }
  shown_ = false;
}

}  // namespace host
