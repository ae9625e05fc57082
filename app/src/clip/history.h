#pragma once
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

// The records of a clip.json text; none when any part of it is invalid.
std::optional<std::vector<Saved>> parse_saved_clips(const std::string& text);

// Setup's load: appends the first kClipMaxRecords entries of `file` to the
// history with fresh ids; a missing or invalid file loads nothing.
void load_clip_history(const std::filesystem::path& file);

}  // namespace pelmoran
