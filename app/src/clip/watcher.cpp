#include "clip/watcher.h"

#include <chrono>
#include <string>

#include "base/utf8.h"
#include "clip/history.h"
#include "clip/image.h"
#include "host/panic.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace pelmoran {

std::atomic<uint32_t> OWN_PASTE_SEQ{0};
OwnWrite OWN_WRITE;

namespace {

// A text is recorded only below this many bytes (UTF-8).
constexpr size_t kClipTextLimit = 200'000;

uint64_t unix_now(platform::Clock& clock) {
  const int64_t now = clock.unix_seconds();
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

}  // namespace

host::Status write_own(platform::Clipboard& clipboard, const std::function<host::Status()>& write) {
  // Raised before the clipboard is touched: a poll that lands inside the
  // write leaves the change for a later poll, which then knows its range.
  OWN_WRITE.writing.fetch_add(1);
  const uint32_t before = clipboard.sequence_number();
  host::Status done = write();
  if (done) {
    const uint32_t after = clipboard.sequence_number();
    OWN_WRITE.range.store(uint64_t{before} << 32 | after);
    OWN_PASTE_SEQ.store(after);
  }
  OWN_WRITE.writing.fetch_sub(1);
  return done;
}

bool is_own_write(uint32_t sequence) {
  const uint64_t range = OWN_WRITE.range.load();
  const uint32_t first = static_cast<uint32_t>(range >> 32), last = static_cast<uint32_t>(range);
  // Unsigned differences: the numbers may wrap around.
  return sequence - first <= last - first || sequence == OWN_PASTE_SEQ.load();
}

ClipboardWatcher::ClipboardWatcher(platform::Platform& platform)
    : platform_(platform), last_(platform.clipboard.sequence_number()) {}

void ClipboardWatcher::step() {
  const uint32_t sequence = platform_.clipboard.sequence_number();
  if (sequence == last_) return;
  if (OWN_WRITE.writing.load() != 0) return;
  last_ = sequence;
  if (is_own_write(sequence)) return;
  handle();
}

void ClipboardWatcher::handle() {
  auto& clipboard = platform_.clipboard;
  if (clipboard.is_private()) return;
  if (auto text = clipboard.read_text()) {
    if (auto nul = text->find('\0'); nul != std::string::npos) text->resize(nul);
    // A blank text, or one too long, ends here: a picture copied with it is
    // not looked at either.
    if (trim_white_space(*text).empty() || text->size() >= kClipTextLimit) return;
    add_clip_record(ClipText{std::move(*text)}, unix_now(platform_.clock));
    save_clip_history(platform_.files);
    return;
  }
  auto image = clipboard.read_image(kClipPixelLimit);
  if (!image || !within_pixel_limit(image->width, image->height, kClipPixelLimit)) return;
  auto record = make_clip_image(*image);
  if (!record) return;
  add_clip_record(std::move(*record), unix_now(platform_.clock));
}

void ClipboardWatcher::run() {
  for (;;) {
    platform_.clock.sleep_for(std::chrono::milliseconds(400));
    host::run_guarded([this] { step(); });
  }
}

void clipboard_watcher(platform::Platform& platform) { ClipboardWatcher(platform).run(); }

}  // namespace pelmoran
