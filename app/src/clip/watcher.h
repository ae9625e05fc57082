#pragma once
// The clipboard watcher: records every new content of the clipboard, except
// the program's own paste-backs.
#include <atomic>
#include <cstdint>
#include <functional>

#include "host/result.h"

namespace platform {
class Clipboard;
struct Platform;
}  // namespace platform

namespace pelmoran {

// The sequence number that followed the program's last paste-back.
extern std::atomic<uint32_t> OWN_PASTE_SEQ;

// The program's own clipboard writes (paste-backs): how many are under way,
// and the numbers of the latest, from the one before it to the one after it
// (first << 32 | last), all of which the watcher skips.
struct OwnWrite {
  std::atomic<uint32_t> writing{0};
  std::atomic<uint64_t> range{0};
};
extern OwnWrite OWN_WRITE;

// Runs `write` as one of the program's own writes and, when it succeeds,
// sets OWN_WRITE's range and OWN_PASTE_SEQ.
host::Status write_own(platform::Clipboard& clipboard, const std::function<host::Status()>& write);
// Whether a sequence number belongs to the program's latest own write.
bool is_own_write(uint32_t sequence);

class ClipboardWatcher {
 public:
  // The content on the clipboard now is never recorded.
  explicit ClipboardWatcher(platform::Platform& platform);
  // One poll: records the content when the clipboard changed.
  void step();
  [[noreturn]] void run();  // a poll every 400 ms

 private:
  void handle();
  platform::Platform& platform_;
  uint32_t last_;
};

void clipboard_watcher(platform::Platform& platform);

}  // namespace pelmoran
