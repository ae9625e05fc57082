/*
 * Reports the current media session as MediaInfo JSON and sends its transport commands through
 * MediaSessions. Artwork is read into a data URL and cached in a shared ThumbCache keyed by title,
 * artist and application. A poll for a song whose key is already cached reuses the stored URL
 * instead of reading the thumbnail again.
 */
#include "controls/media.h"

#include <algorithm>

#include "base/base64.h"
#include "host/app.h"
#include "platform/platform.h"

namespace pelmoran {

namespace {

// Timeline values are ticks of 100 ns, so 25,000,000 ticks is 2.5 s. A missing value reads as 0.
constexpr double kTicksPerSecond = 10'000'000.0;

double seconds(const std::optional<int64_t>& ticks) {
  return ticks ? static_cast<double>(*ticks) / kTicksPerSecond : 0.0;
}

}  // namespace

std::optional<std::string> read_artwork(platform::MediaSessions& media) {
  auto session = media.current();
  if (!session) return std::nullopt;
  auto properties = session->properties();
  if (!properties) return std::nullopt;
  auto stream = properties->open_thumbnail();
  if (!stream) return std::nullopt;
  auto size = stream->size();
  // Empty or oversized thumbnails give no artwork.
  if (!size || *size == 0 || *size > platform::kArtworkByteLimit) return std::nullopt;
  const std::string type = stream->content_type().value_or("image/png");
  auto bytes = stream->read(static_cast<uint32_t>(*size));
  if (!bytes) return std::nullopt;
  // For example, "data:image/png;base64,...", where the type defaults to PNG when the stream
  // reports none.
  return "data:" + type + ";base64," + base64_encode(std::span<const uint8_t>(*bytes));
}

host::Json get_media(platform::MediaSessions& media, Guarded<ThumbCache>& cache) {
  auto session = media.current();
  if (!session) return nullptr;
  auto properties = session->properties();
  if (!properties) return nullptr;
  const std::string title = properties->title().value_or("");
  const std::string artist = properties->artist().value_or("");
  const std::string app = session->source_app().value_or("");
  const bool playing = session->playback_status() == platform::PlaybackStatus::playing;
  double position = 0.0, duration = 0.0;
  if (auto timeline = session->timeline()) {
    position = seconds(timeline->position);
    // With start 0 and end 1,800,000,000 ticks, the duration is 180 s. An end before the start
    // gives 0. The position is not made relative to the start.
    duration = std::max(seconds(timeline->end) - seconds(timeline->start), 0.0);
  }
  if (title.empty() && artist.empty()) return nullptr;

  const std::string key = title + "|" + artist + "|" + app;
  std::optional<std::string> thumb;
  bool read_here = false;
  {
    // The key is claimed before the read, so overlapping polls read an
    // artwork once; they answer without it meanwhile instead of waiting.
    std::lock_guard lock(cache.lock);
    // A new key clears the old URL at once, so a poll never shows the previous song's artwork.
    if (cache.value.key != key) {
      cache.value = ThumbCache{key, std::nullopt};
      read_here = true;
    }
    // A poll for a key another call is still reading gets its data_url, which is none until that
    // read stores it.
    thumb = cache.value.data_url;
  }
  if (read_here) {
    thumb = read_artwork(media);
    std::lock_guard lock(cache.lock);
    // If a later song claimed the cache during the read, this result is dropped.
    if (cache.value.key == key) cache.value.data_url = thumb;
  }

  host::Json info = host::Json::object();
  info["title"] = title;
  info["artist"] = artist;
  info["app"] = app;
  info["playing"] = playing;
  info["position"] = position;
  info["duration"] = duration;
  info["thumb"] = thumb ? host::Json(*thumb) : host::Json(nullptr);
  return info;
}

// The match is case-sensitive. An unknown command or no current session gives false without
// sending anything.
bool media_cmd(platform::MediaSessions& media, const std::string& cmd) {
  std::optional<platform::MediaCommand> command;
  if (cmd == "toggle") command = platform::MediaCommand::toggle_play_pause;
  else if (cmd == "next") command = platform::MediaCommand::next;
  else if (cmd == "prev") command = platform::MediaCommand::previous;
  if (!command) return false;
  auto session = media.current();
  if (!session) return false;
  return session->send(*command);
}

std::vector<CommandSpec> media_commands() {
  return {
      command("get_media", Mode::task,
              [](CommandContext& ctx) -> Answer {
                return get_media(ctx.app->platform().media, ctx.state->thumb_cache);
              }),
      command(
          "media_cmd", Mode::task,
          [](CommandContext& ctx, std::string cmd) -> Answer {
            return host::Json(media_cmd(ctx.app->platform().media, cmd));
          },
          arg<std::string>("cmd")),
  };
}

}  // namespace pelmoran
