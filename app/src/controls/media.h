#pragma once
// The media session commands of the main page: what the current session
// plays (`get_media`, polled by the page) and its transport controls
// (`media_cmd`).
#include <optional>
#include <string>
#include <vector>

#include "host/json.h"
#include "core/app_state.h"
#include "core/command.h"
#include "platform/media.h"

namespace pelmoran {

// The MediaInfo answer, or null when there is no session or it has neither a
// title nor an artist. The artwork is read only when the title, the artist or
// the application changed since the last read (kept in `cache`).
host::Json get_media(platform::MediaSessions& media, Guarded<ThumbCache>& cache);

// "toggle", "next" or "prev" (exactly); whether the session accepted it.
bool media_cmd(platform::MediaSessions& media, const std::string& cmd);

// The artwork of the current session as a data URL; none on any failure.
std::optional<std::string> read_artwork(platform::MediaSessions& media);

std::vector<CommandSpec> media_commands();

}  // namespace pelmoran
