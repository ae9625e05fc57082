/*
 * Holds the notes store and reads and writes its meta file, a JSON object that maps each note id
 * to its geometry and open flag. load_notes_store reads the file at startup and keeps a copy as
 * notes.bad.json when the file is invalid or holds bad ids. It sets keep_meta_file when the
 * original cannot be read or the copy cannot be written, and every later save_note_geometry is
 * then a no-op for the session. Each save writes the whole map atomically in a fixed,
 * pretty-printed layout.
 */
#include "notes/store.h"

#include "base/strict_json.h"
#include "host/json.h"
#include "log/log.h"
#include "platform/file_system.h"

namespace pelmoran {

NotesStoreSlot NOTES_STORE;

bool valid_note_id(std::string_view id) {
  // Only ASCII letters, digits, '-' and '_' are allowed, so an id cannot carry a path separator
  // into its file name.
  if (id.empty() || id.size() > kMaxNoteIdLength) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::filesystem::path note_file_path(const std::filesystem::path& dir, const std::string& id) {
  return dir / ("not-" + id + ".txt");
}

namespace {

std::optional<Meta> meta_from(const host::Json& v) {
  const host::Json *x, *y, *w, *h, *open;
  // The object form needs all five keys and ignores any others; the array form needs exactly five
  // values in the order x, y, w, h, open.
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
  // The four sizes may be any JSON number, but open must be a boolean.
  if (!x->is_number() || !y->is_number() || !w->is_number() || !h->is_number() || !open->is_boolean()) {
    return std::nullopt;
  }
  return Meta{x->get<double>(), y->get<double>(), w->get<double>(), h->get<double>(), open->get<bool>()};
}

// The shortest text that reads back as the same double, whole values with
// ".0"; null for a value JSON cannot hold.
std::string number_text(double v) { return host::Json(v).dump(); }

}  // namespace

std::optional<ParsedMeta> parse_notes_meta(const std::string& text) {
  auto json = parse_records(text, 1);
  if (!json || !json->is_object()) return std::nullopt;
  ParsedMeta out;
  for (const auto& [id, value] : json->items()) {
    auto meta = meta_from(value);
    // One malformed entry rejects the whole file, while an invalid id only drops its own entry and
    // is counted.
    if (!meta) return std::nullopt;
    if (!valid_note_id(id)) {
      ++out.dropped;
      continue;
    }
    out.map[id] = *meta;
  }
  return out;
}

std::string notes_json_text(const std::map<std::string, Meta>& map) {
  // An empty map is written as "{}".
  if (map.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (const auto& [id, m] : map) {
    if (!first) out += ",\n";
    first = false;
    // The id is quoted and escaped through Json. std::map iterates in key order, so the same map
    // always gives the same text.
    out += "  " + host::Json(id).dump() + ": {\n";
    out += "    \"x\": " + number_text(m.x) + ",\n";
    out += "    \"y\": " + number_text(m.y) + ",\n";
    out += "    \"w\": " + number_text(m.w) + ",\n";
    out += "    \"h\": " + number_text(m.h) + ",\n";
    out += std::string("    \"open\": ") + (m.open ? "true" : "false") + "\n";
    out += "  }";
  }
  out += "\n}";
  return out;
}

host::Status save_note_geometry(platform::FileSystem& files, NotesStore& store) {
  // With keep_meta_file set, this returns success without writing anything.
  if (store.keep_meta_file) return {};
  (void)files.make_dirs(store.meta_path.parent_path());
  return files.write_atomic(store.meta_path, notes_json_text(store.map));
}

void log_unsaved_geometry(const host::Status& saved) {
  if (!saved) write_log("WARN", "notes.json yazılamadı: " + saved.error());
}

void set_note_open(platform::FileSystem& files, const std::string& id, bool open) {
  host::Status saved;
  {
    std::lock_guard lock(NOTES_STORE.lock);
    if (!NOTES_STORE.store) return;
    auto& store = *NOTES_STORE.store;
    // Deleted ids are ignored, so a late close cannot bring a deleted note's entry back.
    if (store.deleted.count(id)) return;
    auto it = store.map.find(id);
    if (it == store.map.end()) {
      // An unknown note gets a default entry at 200, 200, sized 220 by 96.
      store.map[id] = Meta{200.0, 200.0, 220.0, 96.0, open};
    } else {
      it->second.open = open;
    }
    saved = save_note_geometry(files, store);
  }
  log_unsaved_geometry(saved);
}

void load_notes_store(platform::FileSystem& files, const std::filesystem::path& notes_dir,
                      const std::filesystem::path& meta_path) {
  (void)files.make_dirs(notes_dir);
  NotesStore store{notes_dir, meta_path, {}, {}, false};
  auto read = files.read(meta_path);
  if (!read) {
    // Unreadable (locked, denied): left alone rather than replaced by an empty map.
    store.keep_meta_file = true;
    write_log("WARN", "notes.json okunamadı, bu oturumda üzerine yazılmayacak: " + read.error());
  } else if (*read) {
    const std::string& text = **read;
    auto parsed = parse_notes_meta(text);
    // The valid entries are kept even when some were dropped, but the text is still copied aside.
    if (parsed) store.map = std::move(parsed->map);
    if (!parsed || parsed->dropped) {
      // Kept aside before anything overwrites it.
      const auto bad = meta_path.parent_path() / "notes.bad.json";
      auto kept = files.write_atomic(bad, text);
      if (kept) {
        write_log("WARN", "notes.json geçersiz; notes.bad.json olarak saklandı");
      } else {
        // When the copy fails, the original file is kept for the whole session instead of being
        // overwritten.
        store.keep_meta_file = true;
        write_log("WARN", "notes.json geçersiz ve saklanamadı, bu oturumda üzerine yazılmayacak: " + kept.error());
      }
    }
  }
  // The store is built without the lock and swapped in with a single assignment.
  std::lock_guard lock(NOTES_STORE.lock);
  NOTES_STORE.store = std::move(store);
}

}  // namespace pelmoran
