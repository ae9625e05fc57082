#include "clip/history.h"

#include "base/files.h"
#include "base/strict_json.h"

namespace pelmoran {

ClipHistory CLIP_HISTORY;
std::atomic<uint64_t> CLIP_NEXT_ID{1};
ClipPath CLIP_PATH;

namespace {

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

void load_clip_history(const std::filesystem::path& file) {
  auto text = read_utf8_file(file);
  if (!text) return;
  auto saved = parse_saved_clips(*text);
  if (!saved) return;
  std::lock_guard lock(CLIP_HISTORY.lock);
  for (size_t i = 0; i < saved->size() && i < kClipMaxRecords; ++i) {
    auto& s = (*saved)[i];
    CLIP_HISTORY.records.push_back(ClipRecord{ClipText{std::move(s.text)}, CLIP_NEXT_ID.fetch_add(1), s.time});
  }
}

}  // namespace pelmoran
