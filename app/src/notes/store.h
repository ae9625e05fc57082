#pragma once
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "host/result.h"

namespace platform {
class FileSystem;
}

namespace pelmoran {

// A note window's geometry: outer top-left corner and inner size, logical pixels.
struct Meta {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool open = false;
  bool operator==(const Meta&) const = default;
};

struct NotesStore {
  std::filesystem::path dir;
  std::filesystem::path meta_path;
  std::map<std::string, Meta> map;  // ids ascending byte by byte
  // Ids deleted since start: nothing of theirs is written again, so a late
  // save from a closing page cannot bring a deleted note back.
  std::set<std::string> deleted;
  // notes.json could neither be read nor kept aside: it is left as it is.
  bool keep_meta_file = false;
};

struct NotesStoreSlot {
  std::mutex lock;
  std::optional<NotesStore> store;
};
extern NotesStoreSlot NOTES_STORE;

inline constexpr size_t kMaxNoteIdLength = 64;
inline constexpr const char* kInvalidNote = "geçersiz not";

// ASCII letters, digits, "-" and "_"; 1 to 64 of them.
bool valid_note_id(std::string_view id);

// The folder joined with "not-", the id and ".txt".
std::filesystem::path note_file_path(const std::filesystem::path& dir, const std::string& id);

struct ParsedMeta {
  std::map<std::string, Meta> map;
  size_t dropped = 0;  // entries whose id is not a note id
};
// The map of a notes.json text; none when any part of it is invalid.
std::optional<ParsedMeta> parse_notes_meta(const std::string& text);

// notes.json as it is written: two-space indentation, members x, y, w, h,
// open in that order, "{}" when empty, no final line break.
std::string notes_json_text(const std::map<std::string, Meta>& map);

// Writes notes.json whole (atomically). The caller holds the store lock; it
// logs a failure once it has let go of the lock.
host::Status save_note_geometry(platform::FileSystem& files, NotesStore& store);

// Marks a note open or closed (an id without an entry gets one at 200, 200,
// 220 x 96) and saves. Nothing for a deleted id or without a store.
void set_note_open(platform::FileSystem& files, const std::string& id, bool open);

// Setup's load: creates the notes folder, reads the geometry file (an empty
// map when it is missing or invalid; an invalid one is first copied to
// notes.bad.json beside it) and installs the store.
void load_notes_store(platform::FileSystem& files, const std::filesystem::path& notes_dir,
                      const std::filesystem::path& meta_path);

// Writes a WARN line for a failed save of notes.json; nothing on success.
void log_unsaved_geometry(const host::Status& saved);

}  // namespace pelmoran
