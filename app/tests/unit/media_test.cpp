// get_media and media_cmd against a fake media session.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "controls/media.h"

namespace {

using platform::MediaCommand;
using platform::PlaybackStatus;

constexpr int64_t kSecond = 10'000'000;  // 100-nanosecond units

class MediaTest : public test_support::ProgramTest {
 protected:
  // By default a session is present and playing, 30.5 s into 215 s, with three bytes of JPEG
  // artwork.
  MediaTest() {
    media.state.present = true;
    media.state.title = "Song";
    media.state.artist = "Band";
    media.state.app = "Spotify.exe";
    media.state.status = PlaybackStatus::playing;
    media.state.timeline = {0, 215 * kSecond, 305 * kSecond / 10};
    media.state.artwork = {'a', 'b', 'c'};
    media.state.content_type = "image/jpeg";
  }

  // get_media must answer ok even when it has nothing to show; only its value changes.
  host::Json get() {
    auto out = invoke("get_media", host::Json::object());
    EXPECT_EQ(out.ok, true) << out.value.dump();
    return out.value;
  }
  std::string thumb() {
    auto answer = get();
    // Maps both a null answer and a null thumb to "null", so cases compare one string.
    return answer.is_null() || answer["thumb"].is_null() ? "null" : answer["thumb"].get<std::string>();
  }
  pelmoran::ThumbCache cache() {
    // Copies the thumbnail cache under its lock.
    auto& guarded = app->state<pelmoran::AppState>().thumb_cache;
    std::lock_guard lock(guarded.lock);
    return guarded.value;
  }
};

TEST_F(MediaTest, AnswersTheSessionWithItsArtworkAsADataUrl) {
  EXPECT_EQ(get().dump(),
            R"({"title":"Song","artist":"Band","app":"Spotify.exe","playing":true,"position":30.5,)"
            R"("duration":215.0,"thumb":"data:image/jpeg;base64,YWJj"})");
  // The cache key joins title, artist and app with '|'.
  EXPECT_EQ(cache().key, "Song|Band|Spotify.exe");
}

TEST_F(MediaTest, NoSessionOrNothingToShowIsNull) {
  struct Case {
    const char* what;
    bool present;
    const char* fail;
    std::string title, artist;
  };
  const Case cases[] = {
      {"no session", false, "", "Song", "Band"},
      {"the session lookup fails", true, "session", "Song", "Band"},
      {"its properties cannot be had", true, "properties", "Song", "Band"},
      {"neither title nor artist, though playing", true, "", "", ""},
      {"both unreadable", true, "title artist", "Song", "Band"},
  };
  for (const auto& c : cases) {
    // media.fail names the parts the fake refuses to read; c.fail may name several, as in "title
    // artist", since each part is found by substring.
    media.state.present = c.present;
    media.state.title = c.title;
    media.state.artist = c.artist;
    media.fail.clear();
    for (std::string part : {"session", "properties", "title", "artist"}) {
      if (std::string(c.fail).find(part) != std::string::npos) media.fail.insert(part);
    }
    EXPECT_TRUE(get().is_null()) << c.what;
  }
  // In none of these cases is the artwork read.
  EXPECT_EQ(media.artwork_reads, 0);
}

TEST_F(MediaTest, UnreadablePartsDegradeOneByOne) {
  // A title alone is enough for an answer; the app, status and timeline that cannot be read become
  // "", false and 0.0.
  media.state.artist = "";
  media.fail = {"app", "status", "timeline"};
  auto answer = get();
  EXPECT_EQ(answer["title"], "Song");
  EXPECT_EQ(answer["artist"], "");
  EXPECT_EQ(answer["app"], "");
  EXPECT_EQ(answer["playing"], false);
  EXPECT_EQ(answer["position"].dump(), "0.0");
  EXPECT_EQ(answer["duration"].dump(), "0.0");
  // The empty artist and unread app still form a key, "Song||".
  EXPECT_EQ(cache().key, "Song||");

  // Once the app can be read the key changes to "Song||App".
  media.state.app = "App";
  media.fail.clear();
  get();
  EXPECT_EQ(cache().key, "Song||App");
}

TEST_F(MediaTest, PlayingOnlyForThePlayingStatus) {
  // Only playing maps to true; the out-of-range value 9 gives false as well.
  const std::pair<PlaybackStatus, bool> cases[] = {
      {PlaybackStatus::closed, false},   {PlaybackStatus::opened, false}, {PlaybackStatus::changing, false},
      {PlaybackStatus::stopped, false},  {PlaybackStatus::playing, true}, {PlaybackStatus::paused, false},
      {static_cast<PlaybackStatus>(9), false},
  };
  for (auto [status, playing] : cases) {
    media.state.status = status;
    EXPECT_EQ(get()["playing"], playing) << static_cast<int>(status);
  }
}

TEST_F(MediaTest, TimelineInSeconds) {
  struct Case {
    platform::MediaTimeline timeline;
    const char* position;
    const char* duration;
  };
  const Case cases[] = {
      {{0, 215 * kSecond, 305 * kSecond / 10}, "30.5", "215.0"},
      {{100 * kSecond, 40 * kSecond, 50 * kSecond}, "50.0", "0.0"},  // the end before the start
      {{10 * kSecond, 70 * kSecond, 5 * kSecond}, "5.0", "60.0"},    // not made relative to the start
      {{0, 10 * kSecond, 99 * kSecond}, "99.0", "10.0"},             // nor limited to the duration
      {{std::nullopt, 20 * kSecond, std::nullopt}, "0.0", "20.0"},   // unreadable parts count 0
      {{5 * kSecond, std::nullopt, 1}, "1e-07", "0.0"},
  };
  for (const auto& c : cases) {
    media.state.timeline = c.timeline;
    auto answer = get();
    EXPECT_EQ(answer["position"].dump(), c.position);
    EXPECT_EQ(answer["duration"].dump(), c.duration);
  }
}

TEST_F(MediaTest, ArtworkIsReadOncePerTitleArtistAndApplication) {
  EXPECT_EQ(thumb(), "data:image/jpeg;base64,YWJj");
  // A new position or status keeps the key, so the artwork is not read again.
  media.state.timeline.position = 99 * kSecond;
  media.state.status = PlaybackStatus::paused;
  EXPECT_EQ(thumb(), "data:image/jpeg;base64,YWJj");
  EXPECT_EQ(media.artwork_reads, 1);

  // Each change of title, artist or app makes a new key and one more read: 1 + 3 = 4.
  for (auto change : {&platform::fake::FakeMediaState::title, &platform::fake::FakeMediaState::artist,
                      &platform::fake::FakeMediaState::app}) {
    media.state.*change += "!";
    get();
  }
  EXPECT_EQ(media.artwork_reads, 4);
  // A poll that reads the artwork looks the session up twice, any other poll once.
  EXPECT_EQ(media.lookups, 2 + 1 + 3 * 2);
}

TEST_F(MediaTest, AFailedReadStaysNullUntilTheTrackChanges) {
  // The failed read is cached without a data URL; a readable thumbnail is not tried again while
  // the key stays.
  media.fail = {"thumbnail"};
  EXPECT_EQ(thumb(), "null");
  media.fail.clear();
  EXPECT_EQ(thumb(), "null");
  EXPECT_EQ(media.artwork_reads, 1);
  EXPECT_FALSE(cache().data_url.has_value());

  // A new title is a new key, so the artwork is read a second time.
  media.state.title = "Next song";
  EXPECT_EQ(thumb(), "data:image/jpeg;base64,YWJj");
  EXPECT_EQ(media.artwork_reads, 2);
}

TEST_F(MediaTest, ArtworkStreamCases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<uint64_t> size;
    std::string type;
    const char* fail;
    const char* thumb;
  };
  const Case cases[] = {
      {"bytes of its type", {'a', 'b', 'c', 'd'}, {}, "image/png", "", "data:image/png;base64,YWJjZA=="},
      {"size 0", {}, {}, "image/png", "", "null"},
      {"size unreadable", {'a'}, {}, "image/png", "size", "null"},
      {"type unreadable", {'a', 'b'}, {}, "image/jpeg", "content_type", "data:image/png;base64,YWI="},
      {"type empty", {'a', 'b'}, {}, "", "", "data:;base64,YWI="},
      {"bytes unreadable", {'a'}, {}, "image/png", "read", "null"},
      {"fewer bytes than its size", {'a'}, 2, "image/png", "", "null"},
      {"more than one read can hold", {'a'}, uint64_t{1} << 32, "image/png", "", "null"},
      {"no thumbnail", {'a'}, {}, "image/png", "thumbnail", "null"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a new title, so the artwork is read for every case.
    media.state.title = "Song " + std::to_string(++n);  // a new key: read again
    media.state.artwork = c.bytes;
    // artwork_size overrides the stream size the fake reports; a size above the bytes held leaves
    // the read short.
    media.state.artwork_size = c.size;
    media.state.content_type = c.type;
    media.fail.clear();
    if (*c.fail) media.fail.insert(c.fail);
    EXPECT_EQ(thumb(), c.thumb) << c.what;
  }
}

TEST_F(MediaTest, ArtworkAboveSixteenMebibytesIsNotRead) {
  constexpr uint64_t kLimit = uint64_t{16} << 20;
  media.state.content_type = "image/png";
  // Exactly 16 MiB is still read; the data URL is the prefix plus (n + 2) / 3 × 4 base64
  // characters.
  media.state.artwork.assign(kLimit, 'x');
  const std::string at_limit = thumb();
  EXPECT_EQ(at_limit.rfind("data:image/png;base64,eHh4", 0), 0u);
  EXPECT_EQ(at_limit.size(), std::string("data:image/png;base64,").size() + (kLimit + 2) / 3 * 4);

  // One byte more under a new key gives null, and byte_reads shows no read was tried for it.
  media.state.title = "Longer song";
  media.state.artwork.push_back('x');
  EXPECT_EQ(thumb(), "null");
  EXPECT_EQ(media.byte_reads, (std::vector<uint32_t>{kLimit})) << "the larger one is not read at all";
}

// Polls that overlap a slow artwork read neither wait for it nor read again.
TEST_F(MediaTest, TheArtworkIsReadOutsideTheCacheLock) {
  auto& cache = make_app().state<pelmoran::AppState>().thumb_cache;
  bool lock_free = false, asked = false;
  std::string overlapping;
  // Runs once, during the artwork read of the first poll: the cache lock must be free, and a poll
  // made then must answer a null thumb without reading again.
  media.on_read = [&] {
    if (std::exchange(asked, true)) return;
    lock_free = cache.lock.try_lock();
    if (!lock_free) return;  // as it was: a poll now would wait for this read
    cache.lock.unlock();
    overlapping = pelmoran::get_media(media, cache)["thumb"].dump();
  };
  // The overlapping poll did not read, so artwork_reads stays 1 and the finished read is still
  // cached.
  EXPECT_EQ(thumb(), "data:image/jpeg;base64,YWJj");
  EXPECT_TRUE(lock_free);
  EXPECT_EQ(overlapping, "null");
  EXPECT_EQ(media.artwork_reads, 1);
  EXPECT_EQ(thumb(), "data:image/jpeg;base64,YWJj");
}

TEST_F(MediaTest, CommandsReachTheSessionOnlyByTheirExactNames) {
  struct Case {
    const char* cmd;
    bool answer;
    std::vector<MediaCommand> sent;
  };
  // Only the exact names toggle, next and prev send a command; other names, in any case, answer
  // false and send nothing, and the call still succeeds.
  const Case cases[] = {
      {"toggle", true, {MediaCommand::toggle_play_pause}},
      {"next", true, {MediaCommand::next}},
      {"prev", true, {MediaCommand::previous}},
      {"Toggle", false, {}},
      {"pause", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    media.commands.clear();
    auto out = invoke("media_cmd", {{"cmd", c.cmd}});
    EXPECT_EQ(out.ok, true);
    EXPECT_EQ(out.value, c.answer) << c.cmd;
    EXPECT_EQ(media.commands, c.sent) << c.cmd;
  }
}

TEST_F(MediaTest, CommandsAnswerFalseWhenNothingTakesThem) {
  // A session that does not accept the command, or a failed send, answers false.
  media.state.accepts = false;
  EXPECT_EQ(invoke("media_cmd", {{"cmd", "next"}}).value, false);
  media.state.accepts = true;
  media.fail = {"send"};
  EXPECT_EQ(invoke("media_cmd", {{"cmd", "next"}}).value, false);

  // Without a session, nothing is sent and the answer is false.
  media.state.present = false;
  media.commands.clear();
  EXPECT_EQ(invoke("media_cmd", {{"cmd", "toggle"}}).value, false);
  EXPECT_TRUE(media.commands.empty());

  // A missing cmd key fails the call itself, with an error naming the key and the command.
  auto missing = invoke("media_cmd", host::Json::object());
  EXPECT_EQ(missing.ok, false);
  EXPECT_EQ(missing.value, "invalid args `cmd` for command `media_cmd`: command media_cmd missing required key cmd");
}

}  // namespace
