/*
 * Turns the clip history into host commands: list, delete, clear, copy text, and paste an earlier
 * clip. Every change to CLIP_HISTORY.records happens under its lock. The history is saved to files
 * only after that lock is released. clip_commands returns the table that ties each command name to
 * its mode, handler and arguments.
 */
#include "clip/clip_commands.h"

#include "base/png.h"
#include "base/utf8.h"
#include "clip/history.h"
#include "clip/image.h"
#include "clip/typing.h"
#include "clip/watcher.h"
#include "host/app.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace pelmoran {

namespace {

// List items carry at most this many characters of a text clip; the record itself keeps the whole
// text.
constexpr size_t kListTextChars = 400;

// A clock before the Unix epoch gives a negative count, which is clamped to 0 so it fits the
// unsigned record time.
uint64_t unix_now(platform::Clock& clock) {
  const int64_t now = clock.unix_seconds();
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

// Both kinds fill the same keys, with null or 0 where a kind has nothing, so every item has one
// shape.
host::Json list_item(const ClipRecord& r) {
  host::Json item;
  item["id"] = r.id;
  if (auto* text = std::get_if<ClipText>(&r.content)) {
    item["kind"] = "text";
    item["text"] = utf8_prefix(text->text, kListTextChars);
    item["thumb"] = nullptr;
    item["w"] = 0;
    item["h"] = 0;
  } else {
    // Any record that is not text is read as an image.
    const auto& image = std::get<ClipImage>(r.content);
    item["kind"] = "image";
    item["text"] = nullptr;
    item["thumb"] = image.thumb;
    item["w"] = image.w;
    item["h"] = image.h;
  }
  item["time"] = r.time;
  return item;
}

Answer clip_delete(CommandContext& ctx, uint64_t id) {
  {
    // The inner scope releases the lock before saving. erase_if drops every record with this id;
    // an unknown id removes nothing but still saves.
    std::lock_guard lock(CLIP_HISTORY.lock);
    std::erase_if(CLIP_HISTORY.records, [id](const ClipRecord& r) { return r.id == id; });
  }
  save_clip_history(ctx.app->platform().files);
  return host::Json();
}

Answer clip_clear(CommandContext& ctx) {
  {
    std::lock_guard lock(CLIP_HISTORY.lock);
    CLIP_HISTORY.records.clear();
  }
  save_clip_history(ctx.app->platform().files);
  return host::Json();
}

Answer copy_text(CommandContext& ctx, std::string text) {
  auto done = ctx.app->platform().clipboard.write_text(text);
  if (!done) return host::fail(done.error());
  return host::Json();
}

// Moves the record to the front with a new time; its content, or none.
std::optional<ClipContent> take_to_front(uint64_t id, uint64_t now) {
  // The erase and the push_front happen under one lock, so no reader sees the record missing. The
  // content is copied out before the lock is released.
  std::lock_guard lock(CLIP_HISTORY.lock);
  auto& records = CLIP_HISTORY.records;
  auto it = std::find_if(records.begin(), records.end(), [id](const ClipRecord& r) { return r.id == id; });
  if (it == records.end()) return std::nullopt;
  ClipRecord record = std::move(*it);
  records.erase(it);
  record.time = now;
  records.push_front(std::move(record));
  return records.front().content;
}

Answer clip_paste(CommandContext& ctx, uint64_t id) {
  host::App& app = *ctx.app;
  platform::Platform& p = app.platform();
  // The record moves to the front first. Its copied content is then written to the clipboard
  // without holding the history lock.
  auto content = take_to_front(id, unix_now(p.clock));
  if (!content) return host::fail("kayıt bulunamadı");

  host::Status written;
  if (auto* text = std::get_if<ClipText>(&*content)) {
    written = write_own(p.clipboard, [&] { return p.clipboard.write_text(text->text); });
  } else {
    // Images are kept as PNG and decoded here within kClipPixelLimit pixels before the pixels are
    // written.
    const auto& png = *std::get<ClipImage>(*content).png;
    auto image = decode_png(png, kClipPixelLimit);
    if (!image) return host::fail("görsel açılamadı");
    written = write_own(p.clipboard, [&] { return p.clipboard.write_image(*image); });
  }
  if (!written) return host::fail(written.error());

  save_clip_history(p.files);
  // The result of hiding the window is ignored. paste_thread then runs on its own thread with a
  // reference to the platform.
  if (auto pop = app.get_window("pop")) (void)pop->hide();
  app.spawn_thread([&p] { paste_thread(p); });
  return host::Json();
}

}  // namespace

host::Json clip_list() {
  host::Json list = host::Json::array();
  // The lock is held for the whole walk, so the list reflects one state of the history.
  std::lock_guard lock(CLIP_HISTORY.lock);
  for (const auto& r : CLIP_HISTORY.records) list.push_back(list_item(r));
  return list;
}

// Each entry gives the name, the mode, the handler, and the named arguments that are read and
// passed to the handler.
std::vector<CommandSpec> clip_commands() {
  return {
      command("clip_list", Mode::task, [](CommandContext&) -> Answer { return clip_list(); }),
      command("clip_delete", Mode::task, clip_delete, arg<uint64_t>("id")),
      command("clip_clear", Mode::task, clip_clear),
      command("copy_text", Mode::task, copy_text, arg<std::string>("text")),
      command("clip_paste", Mode::task, clip_paste, arg<uint64_t>("id")),
  };
}

}  // namespace pelmoran
