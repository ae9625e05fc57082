/*
 * Lists the media players on the session bus and skips any owned by this process or one of its
 * descendants. It then picks the first playing player in sorted name order, or else the first in
 * that order, and wraps it in a Session. Each Session read is a fresh, time-limited, blocking
 * Properties.Get call to that bus name. Properties holds a snapshot of the player's metadata
 * dictionary. A thumbnail comes only from a local file whose first bytes match a known picture
 * format. MprisSessions remembers when the bus could not be reached, under its mutex, and does not
 * try again for a while.
 */
#include "platform/linux/mpris.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/linux/fd.h"
#include "platform/linux/gobject.h"

namespace platform::linux_desktop {

namespace {

constexpr char kPlayerPrefix[] = "org.mpris.MediaPlayer2.";
constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// Every call below uses this limit, so a player that does not answer costs at most 2 s per call.
constexpr int kCallTimeoutMs = 2000;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Gives null on any failure, including a reply whose type differs from reply_type, which GDBus
// reports as an error. The error is freed at once. NO_AUTO_START keeps the bus from starting a
// service for a name that has no owner.
VariantPtr call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
                GVariant* parameters, const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
  GErrorPtr owned(error);
  return VariantPtr(reply);
}

// One property of one of the player's interfaces, unwrapped from its variant.
VariantPtr property_of(GDBusConnection* bus, const std::string& name, const char* interface, const char* property) {
  auto reply = call(bus, name.c_str(), kObjectPath, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface, property), "(v)");
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // The "(v)" format hands out a new reference to the inner value, which the returned pointer then
  // owns.
  g_variant_get(reply.get(), "(v)", &value);
  return VariantPtr(value);
}

VariantPtr player_property(GDBusConnection* bus, const std::string& name, const char* property) {
  return property_of(bus, name, kPlayerInterface, property);
}

std::optional<std::string> string_of(GVariant* v) {
  // A missing value, or one that is not a string, gives none rather than failing.
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(v, nullptr));
}

// A whole number of microseconds, whichever integer type the player sent.
std::optional<int64_t> microseconds_of(GVariant* v) {
  if (!v) return std::nullopt;
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(v);
  // The value is capped before the cast, so a huge unsigned length stays positive instead of
  // wrapping negative.
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT64))
    return static_cast<int64_t>(std::min<guint64>(g_variant_get_uint64(v), INT64_MAX));
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(v);
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(v);
  return std::nullopt;
}

// The time in 100-nanosecond units, saturated.
std::optional<int64_t> ticks_of(std::optional<int64_t> us) {
  if (!us) return std::nullopt;
  // The bounds are checked before multiplying so the product cannot overflow. Example: 3,000,000
  // µs (3 s) gives 30,000,000 ticks.
  if (*us > INT64_MAX / 10) return INT64_MAX;
  if (*us < INT64_MIN / 10) return INT64_MIN;
  return *us * 10;
}

// The picture type of a file's first bytes; none when it is no picture the page shows.
std::optional<std::string> picture_type(const std::vector<uint8_t>& b) {
  // The size is checked before memcmp, so a short file is never read past its end. Because strlen
  // measures the pattern, a pattern cannot hold a zero byte. The WebP test needs at least 12
  // bytes, with one pattern at offset 0 and another at offset 8.
  auto starts = [&](const char* magic, size_t at = 0) {
    const size_t n = std::strlen(magic);
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  if (starts("BM")) return "image/bmp";
  return std::nullopt;
}

// The bytes of a local picture file named by a file:// address; anything
// else (another scheme, another host, no regular file, too large) gives none.
// Nothing is fetched from the network.
std::optional<std::vector<uint8_t>> read_local_picture(const std::string& uri) {
  // The scheme test ignores case. g_filename_from_uri then decodes the escapes into a local path
  // and gives null for an address it cannot convert.
  if (g_ascii_strncasecmp(uri.c_str(), "file://", 7) != 0) return std::nullopt;
  GCharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging on a FIFO, which fstat then rejects as not a regular
  // file. The file checked is the one read, because both use the same descriptor.
  Fd fd(::open(path.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kArtworkByteLimit) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // A read interrupted by a signal is retried. End of file or an error stops the loop, and the
  // vector is trimmed to the bytes actually read, so a file that shrank yields fewer bytes.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

class PictureStream final : public ArtworkStream {
 public:
  PictureStream(std::vector<uint8_t> bytes, std::string type) : bytes_(std::move(bytes)), type_(std::move(type)) {}
  std::optional<uint64_t> size() override { return bytes_.size(); }
  std::optional<std::string> content_type() override { return type_; }
  std::optional<std::vector<uint8_t>> read(uint32_t count) override {
    // Each call returns the first count bytes; there is no read position. Asking for more than the
    // picture holds gives none.
    if (count > bytes_.size()) return std::nullopt;
    return std::vector<uint8_t>(bytes_.begin(), bytes_.begin() + count);
  }

 private:
  std::vector<uint8_t> bytes_;
  std::string type_;
};

class Properties final : public MediaProperties {
 public:
  explicit Properties(VariantPtr metadata) : metadata_(std::move(metadata)) {}

  std::optional<std::string> title() override { return string_of(entry("xesam:title").get()); }
  // A list of artists, joined; a plain string is taken as it is.
  std::optional<std::string> artist() override {
    auto v = entry("xesam:artist");
    if (!v) return std::nullopt;
    if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)) return string_of(v.get());
    if (!g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING_ARRAY)) return std::nullopt;
    std::string joined;
    GVariantIter it;
    g_variant_iter_init(&it, v.get());
    const gchar* name = nullptr;
    // The "&s" format borrows each string from the variant. Empty names are skipped, so ["A", "",
    // "B"] gives "A, B". A list of only empty names gives an empty string, not none.
    while (g_variant_iter_next(&it, "&s", &name)) {
      if (!*name) continue;
      if (!joined.empty()) joined += ", ";
      joined += name;
    }
    return joined;
  }
  // A thumbnail needs three things in turn: a string artUrl, a readable local file within the size
  // limit, and a recognised picture type. Any one missing gives null.
  std::unique_ptr<ArtworkStream> open_thumbnail() override {
    auto url = string_of(entry("mpris:artUrl").get());
    if (!url) return nullptr;
    auto bytes = read_local_picture(*url);
    if (!bytes) return nullptr;
    auto type = picture_type(*bytes);
    if (!type) return nullptr;
    return std::make_unique<PictureStream>(std::move(*bytes), *type);
  }
  // The track length in microseconds. The player may send it as any of the integer types handled
  // by microseconds_of.
  std::optional<int64_t> length() { return microseconds_of(entry("mpris:length").get()); }

 private:
  VariantPtr entry(const char* key) {
    // Metadata that is not an a{sv} dictionary gives no entries. The lookup takes a value of any
    // type and returns a new reference.
    if (!metadata_ || !g_variant_is_of_type(metadata_.get(), G_VARIANT_TYPE_VARDICT)) return nullptr;
    return VariantPtr(g_variant_lookup_value(metadata_.get(), key, nullptr));
  }

  VariantPtr metadata_;
};

std::string player_bus_suffix(const std::string& bus_name) {
  // The prefix is removed only at the start; the part up to the next dot is kept.
  // "org.mpris.MediaPlayer2.foo.instance7" gives "foo", and a name with no dot after the prefix is
  // kept whole.
  std::string rest = bus_name.rfind(kPlayerPrefix, 0) == 0 ? bus_name.substr(std::strlen(kPlayerPrefix)) : bus_name;
  return rest.substr(0, rest.find('.'));
}

std::optional<PlaybackStatus> status_of(GDBusConnection* bus, const std::string& name) {
  // Only these three exact strings are recognised; any other text, or a missing property, gives
  // none.
  auto status = string_of(player_property(bus, name, "PlaybackStatus").get());
  if (!status) return std::nullopt;
  if (*status == "Playing") return PlaybackStatus::playing;
  if (*status == "Paused") return PlaybackStatus::paused;
  if (*status == "Stopped") return PlaybackStatus::stopped;
  return std::nullopt;
}

class Session final : public MediaSession {
 public:
  Session(GObjectPtr<GDBusConnection> bus, std::string name) : bus_(std::move(bus)), name_(std::move(name)) {}

  // The name the player gives itself; without one, the first part of its
  // bus name after the MPRIS prefix ("vlc" of "org.mpris.MediaPlayer2.vlc.instance42").
  std::optional<std::string> source_app() override {
    auto identity = string_of(property_of(bus_.get(), name_, kRootInterface, "Identity").get());
    if (identity && !identity->empty()) return identity;
    return player_bus_suffix(name_);
  }
  std::unique_ptr<MediaProperties> properties() override {
    // The metadata is read once here. The returned Properties keeps that snapshot, however the
    // player changes afterwards.
    auto metadata = player_property(bus_.get(), name_, "Metadata");
    if (!metadata) return nullptr;
    return std::make_unique<Properties>(std::move(metadata));
  }
  std::optional<PlaybackStatus> playback_status() override { return status_of(bus_.get(), name_); }
  std::optional<MediaTimeline> timeline() override {
    // The two reads are separate calls. If only one of them succeeds, the timeline still comes
    // back with the other field empty; start is always 0.
    auto metadata = player_property(bus_.get(), name_, "Metadata");
    auto position = player_property(bus_.get(), name_, "Position");
    if (!metadata && !position) return std::nullopt;
    MediaTimeline timeline;
    timeline.start = 0;
    timeline.end = ticks_of(Properties(std::move(metadata)).length());
    timeline.position = ticks_of(microseconds_of(position.get()));
    return timeline;
  }
  bool send(MediaCommand command) override {
    // Any command other than toggle_play_pause and next sends "Previous".
    const char* method = command == MediaCommand::toggle_play_pause ? "PlayPause"
                         : command == MediaCommand::next            ? "Next"
                                                                    : "Previous";
    // The "()" reply type means success is simply a non-null reply.
    return call(bus_.get(), name_.c_str(), kObjectPath, kPlayerInterface, method, nullptr, "()") != nullptr;
  }

 private:
  GObjectPtr<GDBusConnection> bus_;
  std::string name_;
};

// The process that owns a name on the bus; none when the bus cannot tell.
std::optional<pid_t> owner_process(GDBusConnection* bus, const std::string& name) {
  // Asks the bus daemon for the process id of the connection that owns the name. A name with no
  // owner, or a bus that refuses, gives none.
  auto reply = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
  if (!reply) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply.get(), "(u)", &pid);
  return static_cast<pid_t>(pid);
}

// The parent of a process, from /proc; none when it is gone.
std::optional<pid_t> parent_process(pid_t pid) {
  gchar* raw = nullptr;
  if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/stat").c_str(), &raw, nullptr, nullptr)) {
    return std::nullopt;
  }
  GCharPtr text(raw);
  // "PID (NAME) STATE PPID ...": the name may hold blanks and parentheses.
  const char* close = std::strrchr(text.get(), ')');
  if (!close) return std::nullopt;
  char state = 0;
  int parent = 0;
  if (std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return std::nullopt;
  return static_cast<pid_t>(parent);
}

// Whether the process is this program or one it started: the program's own
// pages register a player (WebKit's media session) from its web process.
bool of_this_program(pid_t pid) {
  const pid_t self = ::getpid();
  // Walks up the chain of parents. It stops at pid 1 or below, at a process that has vanished, or
  // after 64 steps, so a broken chain cannot loop forever.
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    if (pid == self) return true;
    auto parent = parent_process(pid);
    if (!parent) return false;
    pid = *parent;
  }
  return false;
}

}  // namespace

std::unique_ptr<MediaSession> MprisSessions::current() {
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Within kRetryAfter of a failed connection, returns null without trying again. The lock
    // guards only no_bus_since_ and is released during the connection attempt, so two threads may
    // both try.
    if (no_bus_since_ && now - *no_bus_since_ < kRetryAfter) return nullptr;
  }
  // GLib keeps the connection once it is made: later calls only take a reference.
  GError* error = nullptr;
  // adopt takes over the reference that g_bus_get_sync returned.
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  GErrorPtr owned(error);
  {
    std::lock_guard lock(mutex_);
    if (bus) {
      no_bus_since_.reset();
    } else {
      // Each failure restarts the waiting period, and any success clears it.
      no_bus_since_ = now;
    }
  }
  if (!bus) return nullptr;
  auto names = call(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                    nullptr, "(as)");
  if (!names) return nullptr;
  std::vector<std::string> players;
  GVariantIter* it = nullptr;
  g_variant_get(names.get(), "(as)", &it);
  const gchar* name = nullptr;
  // A player whose owner process cannot be found is still counted; only a proven descendant of
  // this process is skipped.
  while (g_variant_iter_next(it, "&s", &name)) {
    if (!g_str_has_prefix(name, kPlayerPrefix)) continue;
    auto owner = owner_process(bus.get(), name);
    if (owner && of_this_program(*owner)) continue;
    players.emplace_back(name);
  }
  // The "(as)" format allocated this iterator, so the caller must free it.
  g_variant_iter_free(it);
  if (players.empty()) return nullptr;
  // Sorting keeps the choice stable from one call to the next. Each status check is another bus
  // call, so in the worst case every player is asked once.
  std::sort(players.begin(), players.end());
  std::string chosen = players.front();
  for (const auto& player : players) {
    if (status_of(bus.get(), player) == PlaybackStatus::playing) {
      chosen = player;
      break;
    }
  }
  // The session keeps the bus and the player's name. Later calls go to that name, and they fail
  // once the player leaves the bus.
  return std::make_unique<Session>(std::move(bus), std::move(chosen));
}

}  // namespace platform::linux_desktop

namespace platform {

MediaSessions& system_media_sessions() {
  // A single instance, created on first use with thread-safe initialisation, so every caller
  // shares the retry state.
  static linux_desktop::MprisSessions sessions;
  return sessions;
}

}  // namespace platform
