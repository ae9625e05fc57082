#pragma once
// The system's current media session: what the player that the system
// considers current is playing, and its transport controls. Every call looks
// the session up anew; a player that vanishes meanwhile makes calls fail,
// never hang (each backend bounds its waits: on Windows one bound covers a
// lookup and every call through what it hands out).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The session's playback status, numbered as the system's media transport
// controls number it.
enum class PlaybackStatus : int32_t { closed = 0, opened = 1, changing = 2, stopped = 3, playing = 4, paused = 5 };

// The session's timeline in 100-nanosecond units; each part none when it
// cannot be read.
struct MediaTimeline {
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  std::optional<int64_t> position;
};

enum class MediaCommand { toggle_play_pause, next, previous };

// Artwork larger than this is not read: it would travel with every answer.
inline constexpr uint64_t kArtworkByteLimit = uint64_t{16} << 20;

// The opened artwork of the media item.
class ArtworkStream {
 public:
  virtual ~ArtworkStream() = default;
  virtual std::optional<uint64_t> size() = 0;               // bytes; none when unreadable
  virtual std::optional<std::string> content_type() = 0;    // none when unreadable ("" is kept)
  virtual std::optional<std::vector<uint8_t>> read(uint32_t count) = 0;  // `count` bytes from the start
};

// The media item's properties, read when they were asked for.
class MediaProperties {
 public:
  virtual ~MediaProperties() = default;
  virtual std::optional<std::string> title() = 0;
  virtual std::optional<std::string> artist() = 0;
  // None when the item has no artwork or it cannot be opened.
  virtual std::unique_ptr<ArtworkStream> open_thumbnail() = 0;
};

class MediaSession {
 public:
  virtual ~MediaSession() = default;
  // The source application's id (a Windows app user model id; on Linux the
  // player's bus name).
  virtual std::optional<std::string> source_app() = 0;
  virtual std::unique_ptr<MediaProperties> properties() = 0;  // none on failure
  virtual std::optional<PlaybackStatus> playback_status() = 0;
  virtual std::optional<MediaTimeline> timeline() = 0;        // none on failure
  // Whether the session accepted the request; false on any failure.
  virtual bool send(MediaCommand command) = 0;
};

class MediaSessions {
 public:
  virtual ~MediaSessions() = default;
  // The current session; none when there is none or it cannot be had.
  virtual std::unique_ptr<MediaSession> current() = 0;
};

// The system's sessions (the media transport controls on Windows, MPRIS on Linux).
MediaSessions& system_media_sessions();

}  // namespace platform
