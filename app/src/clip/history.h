#pragma once
// The clipboard history: the records, newest first, and clip.json, which
// keeps their texts across restarts.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {
class FileSystem;
}

namespace pelmoran {

struct ClipText {
  std::string text;
};

struct ClipImage {
  std::string thumb;  // "data:image/png;base64,..."
  uint64_t w = 0;
  uint64_t h = 0;
  std::shared_ptr<const std::vector<uint8_t>> png;
  uint64_t hash = 0;
};

using ClipContent = std::variant<ClipText, ClipImage>;

struct ClipRecord {
  ClipContent content;
  uint64_t id = 0;
  uint64_t time = 0;  // Unix seconds
};

// One text entry of clip.json.
struct Saved {
  std::string text;
  uint64_t time = 0;
};

inline constexpr size_t kClipMaxRecords = 30;
inline constexpr size_t kClipMaxImages = 8;

struct ClipHistory {
  std::mutex lock;
  std::deque<ClipRecord> records;  // newest first
};
extern ClipHistory CLIP_HISTORY;
extern std::atomic<uint64_t> CLIP_NEXT_ID;

struct ClipPath {
  std::mutex lock;
  std::optional<std::filesystem::path> path;
};
extern ClipPath CLIP_PATH;

// Held by a save from its copy of the history to the replacement of the
// file, taken before CLIP_PATH and CLIP_HISTORY: saves land in the order in
// which they read the history.
struct ClipSave {
  std::mutex lock;
};
extern ClipSave CLIP_SAVE;

// Adds a new record at the front: records with the same content go first
// (a text by its bytes, an image by its hash), then images after the 8th
// and records after the 30th.
void add_clip_record(ClipContent content, uint64_t now);

// clip.json's text: compact, "text" before "time", newest first.
std::string clip_json(const std::vector<Saved>& saved);

// Replaces clip.json with the text records of the history. Nothing without
// a path; a failed write is logged at WARN and leaves the old file whole.
void save_clip_history(platform::FileSystem& files);

// The records of a clip.json text; none when any part of it is invalid.
std::optional<std::vector<Saved>> parse_saved_clips(const std::string& text);

// Setup's load: appends the first kClipMaxRecords entries of `file` to the
// history with fresh ids. A missing file loads nothing; one that cannot be
// used loads nothing and is first kept as clip.bad.json beside it, so that
// the next save does not destroy it.
void load_clip_history(platform::FileSystem& files, const std::filesystem::path& file);

}  // namespace pelmoran
