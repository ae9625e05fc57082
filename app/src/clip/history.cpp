/*
 * Keeps the process-wide clipboard history and its clip.json copy. add_clip_record changes
 * CLIP_HISTORY under its lock. save_clip_history copies the text records out under that lock and
 * writes the file afterwards; it holds CLIP_SAVE throughout and takes CLIP_PATH, then
 * CLIP_HISTORY, one at a time. load_clip_history parses a saved file and appends its entries with
 * ids from CLIP_NEXT_ID. Images never reach the file, so after a restart only texts come back.
 */
#include "clip/history.h"

#include <algorithm>

#include "base/strict_json.h"
#include "base/utf8.h"
#include "host/json.h"
#include "log/log.h"
#include "platform/file_system.h"

namespace pelmoran {

ClipHistory CLIP_HISTORY;
std::atomic<uint64_t> CLIP_NEXT_ID{1};
ClipPath CLIP_PATH;
ClipSave CLIP_SAVE;

namespace {

bool same_content(const ClipContent& a, const ClipContent& b) {
  // Different alternatives never match, which also keeps the std::get on b below from throwing.
  if (a.index() != b.index()) return false;
  if (auto* text = std::get_if<ClipText>(&a)) return text->text == std::get<ClipText>(b).text;
  return std::get<ClipImage>(a).hash == std::get<ClipImage>(b).hash;
}

bool is_image(const ClipRecord& r) { return std::holds_alternative<ClipImage>(r.content); }

// Accepts {"text": ..., "time": ...} (other keys ignored) or a two-element [text, time] array; a
// text that is not a string or a time that is not an unsigned number rejects the entry.
std::optional<Saved> saved_from(const host::Json& item) {
  const host::Json* text = nullptr;
  const host::Json* time = nullptr;
  if (item.is_object()) {
    auto t = item.find("text");
    auto s = item.find("time");
    if (t == item.end() || s == item.end()) return std::nullopt;
    text = &*t;
    time = &*s;
  } else if (item.is_array() && item.size() == 2) {
    text = &item[0];
    time = &item[1];
  } else {
    return std::nullopt;
  }
  if (!text->is_string() || !time->is_number_unsigned()) return std::nullopt;
  return Saved{text->get<std::string>(), time->get<uint64_t>()};
}

}  // namespace

void add_clip_record(ClipContent content, uint64_t now) {
  std::lock_guard lock(CLIP_HISTORY.lock);
  auto& records = CLIP_HISTORY.records;
  // Removing first means repeated content moves to the front with a new id: copying a, b, a leaves
  // [a, b].
  std::erase_if(records, [&](const ClipRecord& r) { return same_content(r.content, content); });
  records.push_front(ClipRecord{std::move(content), CLIP_NEXT_ID.fetch_add(1), now});
  size_t images = 0;
  // Counts images from the newest, so the ninth and older images are erased while the texts
  // between them stay.
  for (auto it = records.begin(); it != records.end();) {
    if (is_image(*it) && ++images > kClipMaxImages) {
      it = records.erase(it);
    } else {
      ++it;
    }
  }
  // Trimmed after the image pass, so dropped images free room; the oldest records go.
  if (records.size() > kClipMaxRecords) records.resize(kClipMaxRecords);
}

std::string clip_json(const std::vector<Saved>& saved) {
  host::Json array = host::Json::array();
  for (const auto& s : saved) array.push_back(host::Json{{"text", s.text}, {"time", s.time}});
  // Invalid UTF-8 in a text is replaced instead of making dump throw.
  return array.dump(-1, ' ', false, host::Json::error_handler_t::replace);
}

void save_clip_history(platform::FileSystem& files) {
  std::lock_guard saving(CLIP_SAVE.lock);
  std::filesystem::path path;
  {
    std::lock_guard lock(CLIP_PATH.lock);
    // Without a path the history is not even read.
    if (!CLIP_PATH.path) return;
    path = *CLIP_PATH.path;
  }
  std::vector<Saved> saved;
  {
    std::lock_guard lock(CLIP_HISTORY.lock);
    for (const auto& r : CLIP_HISTORY.records) {
      if (auto* text = std::get_if<ClipText>(&r.content)) saved.push_back(Saved{text->text, r.time});
    }
  }
  (void)files.make_dirs(path.parent_path());
  auto written = files.write_atomic(path, clip_json(saved));
  if (!written) write_log("WARN", "pano geçmişi kaydedilemedi: " + written.error());
}

std::optional<std::vector<Saved>> parse_saved_clips(const std::string& text) {
  auto json = parse_records(text, 1);
  if (!json || !json->is_array()) return std::nullopt;
  std::vector<Saved> out;
  out.reserve(json->size());
  for (const auto& item : *json) {
    auto saved = saved_from(item);
    if (!saved) return std::nullopt;
    out.push_back(std::move(*saved));
  }
  return out;
}

void load_clip_history(platform::FileSystem& files, const std::filesystem::path& file) {
  auto bytes = files.read(file);
  if (!bytes || !*bytes) return;
  const std::string& text = **bytes;
  auto saved = is_valid_utf8(text) ? parse_saved_clips(text) : std::nullopt;
  if (!saved) {
    (void)files.write_atomic(file.parent_path() / "clip.bad.json", text);
    return;
  }
  std::lock_guard lock(CLIP_HISTORY.lock);
  // File order, newest first, is kept behind any records already present; entries are not checked
  // for repeats here.
  for (size_t i = 0; i < saved->size() && i < kClipMaxRecords; ++i) {
    auto& s = (*saved)[i];
    CLIP_HISTORY.records.push_back(ClipRecord{ClipText{std::move(s.text)}, CLIP_NEXT_ID.fetch_add(1), s.time});
  }
}

}  // namespace pelmoran
