#pragma once
// A media session to order: every part readable or failing on demand, every
// session lookup, artwork read and command counted.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/media.h"

namespace platform::fake {

struct FakeMediaState {
  bool present = false;  // a current session exists
  std::string title, artist, app;
  PlaybackStatus status = PlaybackStatus::paused;
  MediaTimeline timeline;
  bool has_thumbnail = true;
  std::vector<uint8_t> artwork;
  std::optional<uint64_t> artwork_size;  // the size the stream reports, when not artwork.size()
  std::string content_type = "image/jpeg";
  bool accepts = true;  // the session's answer to commands
};

class FakeMediaSessions final : public MediaSessions {
 public:
  FakeMediaState state;
  // Parts that fail: "session", "properties", "title", "artist", "app",
  // "status", "timeline", "thumbnail", "size", "content_type", "read", "send".
  std::set<std::string> fail;

  int lookups = 0;
  int artwork_reads = 0;               // thumbnails opened
  std::vector<uint32_t> byte_reads;    // the counts asked of opened thumbnails
  std::function<void()> on_read;       // runs inside each such read
  std::vector<MediaCommand> commands;  // requests sent to a session

  std::unique_ptr<MediaSession> current() override;
};


namespace media_detail {

class Stream final : public ArtworkStream {
 public:
  explicit Stream(FakeMediaSessions& f) : f_(f) {}
  std::optional<uint64_t> size() override {
    if (f_.fail.count("size")) return std::nullopt;
    return f_.state.artwork_size.value_or(f_.state.artwork.size());
  }
  std::optional<std::string> content_type() override {
    if (f_.fail.count("content_type")) return std::nullopt;
    return f_.state.content_type;
  }
  std::optional<std::vector<uint8_t>> read(uint32_t count) override {
    f_.byte_reads.push_back(count);
    if (f_.on_read) f_.on_read();
    if (f_.fail.count("read") || count > f_.state.artwork.size()) return std::nullopt;
    return std::vector<uint8_t>(f_.state.artwork.begin(), f_.state.artwork.begin() + count);
  }

 private:
  FakeMediaSessions& f_;
};

class Properties final : public MediaProperties {
 public:
  explicit Properties(FakeMediaSessions& f) : f_(f) {}
  std::optional<std::string> title() override {
    if (f_.fail.count("title")) return std::nullopt;
    return f_.state.title;
  }
  std::optional<std::string> artist() override {
    if (f_.fail.count("artist")) return std::nullopt;
    return f_.state.artist;
  }
  std::unique_ptr<ArtworkStream> open_thumbnail() override {
    ++f_.artwork_reads;
    if (f_.fail.count("thumbnail") || !f_.state.has_thumbnail) return nullptr;
    return std::make_unique<Stream>(f_);
  }

 private:
  FakeMediaSessions& f_;
};

class Session final : public MediaSession {
 public:
  explicit Session(FakeMediaSessions& f) : f_(f) {}
  std::optional<std::string> source_app() override {
    if (f_.fail.count("app")) return std::nullopt;
    return f_.state.app;
  }
  std::unique_ptr<MediaProperties> properties() override {
    if (f_.fail.count("properties")) return nullptr;
    return std::make_unique<Properties>(f_);
  }
  std::optional<PlaybackStatus> playback_status() override {
    if (f_.fail.count("status")) return std::nullopt;
    return f_.state.status;
  }
  std::optional<MediaTimeline> timeline() override {
    if (f_.fail.count("timeline")) return std::nullopt;
    return f_.state.timeline;
  }
  bool send(MediaCommand command) override {
    f_.commands.push_back(command);
    return !f_.fail.count("send") && f_.state.accepts;
  }

 private:
  FakeMediaSessions& f_;
};

}  // namespace media_detail

inline std::unique_ptr<MediaSession> FakeMediaSessions::current() {
  ++lookups;
  if (!state.present || fail.count("session")) return nullptr;
  return std::make_unique<media_detail::Session>(*this);
}

}  // namespace platform::fake
