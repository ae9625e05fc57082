#include "notes/store.h"

#include "base/files.h"
#include "base/strict_json.h"

namespace pelmoran {

NotesStoreSlot NOTES_STORE;

namespace {

std::optional<Meta> meta_from(const host::Json& v) {
  const host::Json *x, *y, *w, *h, *open;
  if (v.is_object()) {
    const char* keys[] = {"x", "y", "w", "h", "open"};
    const host::Json* found[5];
    for (int i = 0; i < 5; ++i) {
      auto it = v.find(keys[i]);
      if (it == v.end()) return std::nullopt;
      found[i] = &*it;
    }
    x = found[0], y = found[1], w = found[2], h = found[3], open = found[4];
  } else if (v.is_array() && v.size() == 5) {
    x = &v[0], y = &v[1], w = &v[2], h = &v[3], open = &v[4];
  } else {
    return std::nullopt;
  }
  if (!x->is_number() || !y->is_number() || !w->is_number() || !h->is_number() || !open->is_boolean()) {
    return std::nullopt;
  }
  return Meta{x->get<double>(), y->get<double>(), w->get<double>(), h->get<double>(), open->get<bool>()};
}

}  // namespace

std::optional<std::map<std::string, Meta>> parse_notes_meta(const std::string& text) {
  auto json = parse_records(text, 1);
  if (!json || !json->is_object()) return std::nullopt;
  std::map<std::string, Meta> out;
  for (const auto& [id, value] : json->items()) {
    auto meta = meta_from(value);
    if (!meta) return std::nullopt;
    out[id] = *meta;
  }
  return out;
}

void load_notes_store(const std::filesystem::path& notes_dir, const std::filesystem::path& meta_path) {
  std::error_code ec;
  std::filesystem::create_directories(notes_dir, ec);
  std::map<std::string, Meta> map;
  if (auto text = read_utf8_file(meta_path)) {
    if (auto parsed = parse_notes_meta(*text)) map = std::move(*parsed);
  }
  std::lock_guard lock(NOTES_STORE.lock);
  NOTES_STORE.store = NotesStore{notes_dir, meta_path, std::move(map)};
}

}  // namespace pelmoran
