// Paste-back: clip_paste's outcomes and order, the program's own writes
// skipped by the watcher, and the keystrokes of the typing helpers.
#include <gtest/gtest.h>

#include "base/png.h"
#include "clip/history.h"
#include "clip/image.h"
#include "clip/typing.h"
#include "clip/watcher.h"
#include "support/fixture.h"

using host::Json;
using platform::KeyStroke;
using pelmoran::ClipText;
using pelmoran::RgbaImage;
using std::chrono::milliseconds;
using test_support::read_file;

namespace {

std::vector<KeyStroke> downs_ups(std::initializer_list<std::pair<uint16_t, bool>> keys) {
  std::vector<KeyStroke> out;
  for (auto [key, up] : keys) out.push_back(KeyStroke{key, up});
  return out;
}
const std::vector<KeyStroke> kAltTap = downs_ups({{18, false}, {18, true}});
const std::vector<KeyStroke> kReleases =
    downs_ups({{162, true}, {163, true}, {17, true}, {164, true}, {165, true}, {18, true}, {16, true}, {91, true}});
const std::vector<KeyStroke> kCtrlV = downs_ups({{17, false}, {86, false}, {86, true}, {17, true}});

RgbaImage picture(uint32_t w, uint32_t h) {
  RgbaImage image{w, h, std::vector<uint8_t>(uint64_t{w} * h * 4)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 13);
  return image;
}

std::vector<std::pair<uint64_t, uint64_t>> ids_and_times() {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
  for (const auto& r : pelmoran::CLIP_HISTORY.records) out.emplace_back(r.id, r.time);
  return out;
}

class PasteTest : public test_support::ProgramTest {
 protected:
  PasteTest() {
    {
      std::lock_guard lock(pelmoran::CLIP_PATH.lock);
      pelmoran::CLIP_PATH.path = root / "clip.json";
    }
    clock.set_unix_seconds(500);
    make_app();
    host::WindowOptions pop;
    pop.label = "pop";
    pop.page = "pop.html";
    (void)app->create_window(pop);
  }
  std::string saved() { return read_file(root / "clip.json"); }
};

// Pasting id 1 is expected to put its text on the clipboard, move the record to the front with the
// clock's time, save the history, hide "pop" and queue one typing thread, in that order, without
// sending any key from the command itself.
TEST_F(PasteTest, ATextGoesBackToTheClipboardAndIsTypedIntoTheOtherWindow) {
  // Each add_clip_record call takes the next id, so "first" is id 1 and "second" is id 2; after
  // the paste id 1 leads with time 900 and id 2 keeps its time 200.
  pelmoran::add_clip_record(ClipText{"first"}, 100);
  pelmoran::add_clip_record(ClipText{"second"}, 200);
  clock.set_unix_seconds(900);
  const uint32_t before = clipboard.sequence_number();
  bool checked_during_write = false;
  // during_write runs inside the clipboard write, so its checks show that the save, the hiding of
  // "pop" and the queuing of the thread all come after the write has finished.
  clipboard.during_write = [&] {
    // Nothing follows the write before it is done.
    EXPECT_FALSE(std::filesystem::exists(root / "clip.json"));
    EXPECT_TRUE(backend.window("pop")->visible);
    EXPECT_TRUE(threads.empty());
    checked_during_write = true;
  };

  auto out = invoke("clip_paste", {{"id", 1u}});
  EXPECT_EQ(out.ok, true);
  EXPECT_EQ(out.value, Json());
  EXPECT_TRUE(checked_during_write);
  EXPECT_EQ(clipboard.text(), "first");
  EXPECT_EQ(pelmoran::OWN_PASTE_SEQ.load(), clipboard.sequence_number());
  EXPECT_TRUE(pelmoran::is_own_write(before));
  EXPECT_EQ(ids_and_times(), (std::vector<std::pair<uint64_t, uint64_t>>{{1, 900}, {2, 200}}));
  EXPECT_EQ(saved(), R"([{"text":"first","time":900},{"text":"second","time":200}])");
  EXPECT_FALSE(backend.window("pop")->visible);
  // The thread is only queued; calling threads[0]() below runs its body on this thread, so the
  // keystrokes and sleeps can be checked in order.
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_TRUE(keyboard.sent.empty());  // the keys come from the paste thread

  // The user was in an editor of another process, now behind the cards.
  keyboard.windows = {{77, 9000}};
  // Window 77 is remembered but not in front (front is 0), so a refocus is expected. The keys go
  // out as kAltTap, kReleases, kCtrlV, and the sleeps as 80, 140, 40 ms, with the 140 ms coming
  // from the refocus (compare the two tests below).
  pelmoran::LAST_FOREGROUND = 77;
  keyboard.front = 0;
  threads[0]();
  EXPECT_EQ(keyboard.sent, (std::vector<std::vector<KeyStroke>>{kAltTap, kReleases, kCtrlV}));
  EXPECT_EQ(keyboard.front, 77u);
  EXPECT_EQ(clock.sleeps_so_far(), (std::vector<milliseconds>{milliseconds(80), milliseconds(140), milliseconds(40)}));
}

// Each paste writes the clipboard, and the watcher polls once during the write and twice after it.
// The history must keep its two records with the pasted one in front, so none of these writes is
// added as a new copy.
TEST_F(PasteTest, TheWatcherDoesNotRecordTheProgramsOwnWrite) {
  pelmoran::add_clip_record(ClipText{"a"}, 1);
  // The image record is built from a 4×3 picture, and the check after the loop expects the
  // clipboard to hold exactly those pixels again.
  pelmoran::add_clip_record(*pelmoran::make_clip_image(picture(4, 3)), 2);
  pelmoran::ClipboardWatcher watcher(platform);
  // A poll that lands in the middle of the write.
  clipboard.during_write = [&] { watcher.step(); };
  // Id 2 is pasted twice in a row, so a repeated write of the same image is skipped just as a
  // change between records is.
  for (uint64_t id : {1, 2, 2}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(invoke("clip_paste", {{"id", id}}).ok, true);
    watcher.step();
    watcher.step();
    EXPECT_EQ(pelmoran::CLIP_HISTORY.records.size(), 2u);
    EXPECT_EQ(pelmoran::CLIP_HISTORY.records.front().id, id);
  }
  EXPECT_EQ(clipboard.image()->pixels, picture(4, 3).pixels);

  // The next copy of another program is recorded as usual.
  clipboard.copy("other");
  watcher.step();
  EXPECT_EQ(pelmoran::CLIP_HISTORY.records.size(), 3u);
}

// Every failure answers ok=false with its text, and afterwards no clipboard content exists, no
// file is saved, "pop" stays visible, no thread is queued and OWN_PASTE_SEQ remains 0.
TEST_F(PasteTest, FailuresAnswerTheirTextAndTypeNothing) {
  pelmoran::add_clip_record(ClipText{"t"}, 1);
  // A copy of a valid image whose png bytes are replaced by three bytes that cannot be decoded,
  // stored as record 2 with its own hash value.
  pelmoran::ClipImage broken = *pelmoran::make_clip_image(picture(2, 2));
  broken.png = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  broken.hash = 99;
  pelmoran::add_clip_record(broken, 2);
  clock.set_unix_seconds(700);

  struct Case {
    const char* name;
    uint64_t id;
    std::string fail_write;
    std::string error;
    std::vector<std::pair<uint64_t, uint64_t>> after;
  };
  // The cases run in sequence on shared state, so each "after" list builds on the one before. An
  // unknown id changes nothing. The undecodable image still gets time 700 and stays in front. In
  // the last case id 1 moves to the front with time 700, and id 2 keeps the 700 it received in the
  // previous case.
  const Case cases[] = {
      {"unknown id", 42, "", "kayıt bulunamadı", {{2, 2}, {1, 1}}},
      {"an image that does not decode", 2, "", "görsel açılamadı", {{2, 700}, {1, 1}}},
      {"a busy clipboard", 1, platform::kClipboardHeld, platform::kClipboardHeld, {{1, 700}, {2, 700}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The write failure is set only for the last case and is never cleared, which works only
    // because that case comes last.
    if (!c.fail_write.empty()) clipboard.fail["write_text"] = c.fail_write;
    auto out = invoke("clip_paste", {{"id", c.id}});
    EXPECT_EQ(out.ok, false);
    EXPECT_EQ(out.value, c.error);
    EXPECT_EQ(ids_and_times(), c.after);
    EXPECT_FALSE(clipboard.text().has_value());
    EXPECT_FALSE(clipboard.image().has_value());
    EXPECT_FALSE(std::filesystem::exists(root / "clip.json"));
    EXPECT_TRUE(backend.window("pop")->visible);
    EXPECT_TRUE(threads.empty());
  }
  EXPECT_EQ(pelmoran::OWN_PASTE_SEQ.load(), 0u);
}

// ---- typing helpers ---------------------------------------------------------

TEST_F(PasteTest, RefocusOnlyWhenThereIsALiveWindowBehind) {
  // The windows are 5 (pid 100) and 8 (pid 200). A refocus is expected only when the remembered
  // handle is one of them and is not already in front: 0 and the unlisted 6 send nothing, 5 in
  // front sends nothing, and 5 behind 8 sends kAltTap, brings 5 forward and sleeps 140 ms.
  struct Case {
    const char* name;
    uintptr_t last;
    uintptr_t front;
    bool refocused;
  };
  const Case cases[] = {
      {"no window seen yet", 0, 5, false},
      {"the window is gone", 6, 5, false},
      {"already in front", 5, 5, false},
      {"behind another", 5, 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.sent.clear();
    keyboard.windows = {{5, 100}, {8, 200}};
    keyboard.front = c.front;
    pelmoran::LAST_FOREGROUND = c.last;
    // Sleeps already recorded are counted here, so only the sleeps of this refocus_target call are
    // compared below.
    const size_t slept = clock.sleeps_so_far().size();
    pelmoran::refocus_target(platform);
    EXPECT_EQ(keyboard.sent, c.refocused ? std::vector<std::vector<KeyStroke>>{kAltTap} : std::vector<std::vector<KeyStroke>>{});
    EXPECT_EQ(keyboard.front, c.refocused ? 5u : c.front);
    const auto sleeps = clock.sleeps_so_far();
    EXPECT_EQ(std::vector<milliseconds>(sleeps.begin() + static_cast<long>(slept), sleeps.end()),
              c.refocused ? std::vector<milliseconds>{milliseconds(140)} : std::vector<milliseconds>{});
  }
}

// release_modifiers on its own sends one kReleases batch. paste_thread with its target already in
// front skips the refocus, so it sends only kReleases and kCtrlV and sleeps 80 ms and 40 ms, with
// no 140 ms.
TEST_F(PasteTest, ReleasesEveryModifierAndPastesWithoutWaitingWhenInFront) {
  pelmoran::release_modifiers(keyboard);
  EXPECT_EQ(keyboard.sent, std::vector<std::vector<KeyStroke>>{kReleases});

  keyboard.sent.clear();
  keyboard.windows = {{5, 100}};
  keyboard.front = 5;
  pelmoran::LAST_FOREGROUND = 5;
  pelmoran::paste_thread(platform);
  EXPECT_EQ(keyboard.sent, (std::vector<std::vector<KeyStroke>>{kReleases, kCtrlV}));
  EXPECT_EQ(clock.sleeps_so_far(), (std::vector<milliseconds>{milliseconds(80), milliseconds(40)}));
}

// The program's own pid is 10, so window 1 is never remembered. The trace: 1 leaves 0, 2 sets 2, 1
// keeps 2, a front of 0 keeps 2, 3 sets 3, and window 4, which has no listed process, sets 4.
TEST_F(PasteTest, TrackerRemembersTheLastWindowOfAnotherProcess) {
  keyboard.own = 10;
  keyboard.windows = {{1, 10}, {2, 20}, {3, 30}};
  pelmoran::ForegroundTracker tracker(platform);
  struct Step {
    uintptr_t front;
    uintptr_t remembered;
  };
  const Step steps[] = {{1, 0}, {2, 2}, {1, 2}, {0, 2}, {3, 3}, {4, 4} /* no process known: not ours */};
  for (const auto& s : steps) {
    keyboard.front = s.front;
    tracker.step();
    EXPECT_EQ(pelmoran::LAST_FOREGROUND.load(), s.remembered) << "front " << s.front;
  }
}

}  // namespace
