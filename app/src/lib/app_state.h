#pragma once
// The managed application state. Each field has its own lock and no code
// holds two of them at once.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelmoran {

struct RawShot {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // rows top-down, alpha 255
};

template <class T>
struct Guarded {
  std::mutex lock;
  T value{};
};

struct ThumbCache {
  std::string key;
  std::optional<std::string> data_url;
};

struct AppState {
  Guarded<std::optional<std::vector<uint8_t>>> shot_png;
  Guarded<std::optional<RawShot>> shot_raw;
  Guarded<std::string> capture_mode;
  Guarded<std::string> requested_view;
  Guarded<ThumbCache> thumb_cache;
};

}  // namespace pelmoran
