#pragma once
// The commands over the last capture: the picture for the editor page, copy
// and save of what the page exports, the screenshots folder, and reading
// the text in a region.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.h"
#include "host/result.h"
#include "core/command.h"

namespace pelmoran {

inline constexpr const char* kShotsFolder = "QuabShots";

// The bytes after the first comma (the whole text without one), strict Base64.
host::Result<std::vector<uint8_t>> decode_data_url(std::string_view data_url);

// A region of the capture, physical pixels.
struct Region {
  uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Region&) const = default;
};
// Moves the region inside a width × height picture, at least 1 × 1.
Region clamp_region(uint32_t width, uint32_t height, Region r);
// Shows "QuabShots" under Pictures in the file manager, creating it first.
host::Status open_shots_folder_in_explorer(host::App& app);

std::vector<CommandSpec> shot_commands();

}  // namespace pelmoran
