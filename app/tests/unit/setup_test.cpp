/*
 * Tests the program's setup step: where the log, clip history and notes store are placed, how the
 * saved clip and note files are parsed, where the main window lands, which shortcuts register, and
 * when a large log is set aside. Most tests call start() on the shared fixture and then read back
 * the globals setup fills (CLIP_HISTORY, CLIP_PATH, NOTES_STORE, the log path) and the fake
 * backend's record of calls, windows and shortcuts. Tests that run setup more than once reset
 * those globals, the app and the backend's windows between runs, because each setup writes into
 * the same process-wide state.
 */
#include <gtest/gtest.h>

#include <regex>

#include "clip/history.h"
#include "core/setup.h"
#include "log/log.h"
#include "notes/store.h"
#include "support/fixture.h"

using test_support::lines_of;
using test_support::read_file;
using test_support::write_file;

namespace {

class Setup : public test_support::ProgramTest {};

// Builds a clip file of n valid entries, e.g. n = 2 gives
// [{"text":"t1","time":1001},{"text":"t2","time":1002}], so entry i has text "ti" and time 1000 +
// i.
std::string clip_entries(int n) {
  std::string s = "[";
  for (int i = 1; i <= n; ++i) {
    if (i > 1) s += ",";
    s += R"({"text":"t)" + std::to_string(i) + R"(","time":)" + std::to_string(1000 + i) + "}";
  }
  return s + "]";
}

// Copies the loaded records under the history's own lock; std::get throws if a record holds
// anything but ClipText, so a non-text record fails the test.
std::vector<std::pair<uint64_t, std::string>> history() {
  std::vector<std::pair<uint64_t, std::string>> out;
  std::lock_guard lock(pelmoran::CLIP_HISTORY.lock);
  for (const auto& r : pelmoran::CLIP_HISTORY.records) {
    out.emplace_back(r.id, std::get<pelmoran::ClipText>(r.content).text);
  }
  return out;
}

}  // namespace

TEST_F(Setup, StartLineOpensTheLogInTheDataDirectory) {
  ASSERT_TRUE(start());
  auto lines = lines_of(read_file(app_data_dir() / "pelmoran.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[INFO\] Pelmoran 1\.2\.0 başladı)")))
      << lines[0];
}

TEST_F(Setup, WithoutAppDataEverythingGoesToTheTemporaryFolder) {
  folders.app_data.reset();
  write_file(root / "tmp" / "pelmoran" / "clip.json", R"([{"text":"kept","time":1}])");
  ASSERT_TRUE(start());
  EXPECT_TRUE(std::filesystem::exists(root / "tmp" / "pelmoran" / "pelmoran.log"));
  EXPECT_EQ(*pelmoran::CLIP_PATH.path, root / "tmp" / "pelmoran" / "clip.json");
  EXPECT_EQ(history().size(), 1u);
  std::lock_guard lock(pelmoran::NOTES_STORE.lock);
  EXPECT_EQ(pelmoran::NOTES_STORE.store->meta_path, root / "tmp" / "pelmoran" / "notes.json");
  EXPECT_EQ(pelmoran::NOTES_STORE.store->dir, root / "Documents" / "QuabNotes");
  EXPECT_TRUE(std::filesystem::is_directory(root / "Documents" / "QuabNotes"));
}

TEST_F(Setup, WithoutDocumentsNotesLiveInTheDataDirectory) {
  folders.docs.reset();
  ASSERT_TRUE(start());
  std::lock_guard lock(pelmoran::NOTES_STORE.lock);
  EXPECT_EQ(pelmoran::NOTES_STORE.store->dir, app_data_dir() / "QuabNotes");
}

// The main window is created before the hook is set, so the checks run only for windows that
// setup_app itself creates, proving the state exists before the first of them.
TEST_F(Setup, StateIsInPlaceBeforeAnyWindowItCreates) {
  make_app();
  int checked = 0;
  ASSERT_TRUE(app->create_window(app->config().windows[0]));
  backend.on_create = [&](const host::WindowOptions&) {
    ++checked;
    EXPECT_TRUE(pelmoran::log_path().has_value());
    EXPECT_TRUE(pelmoran::CLIP_PATH.path.has_value());
    EXPECT_TRUE(pelmoran::NOTES_STORE.store.has_value());
  };
  ASSERT_TRUE(pelmoran::setup_app(*app));
  EXPECT_TRUE(pelmoran::log_path().has_value());
  EXPECT_TRUE(pelmoran::CLIP_PATH.path.has_value());
  EXPECT_TRUE(pelmoran::NOTES_STORE.store.has_value());
}

TEST_F(Setup, ClipHistoryLoading) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    size_t loaded;
  };
  // A single bad entry (missing or duplicate field, negative or fractional time, bad UTF-8,
  // trailing text) is expected to reject the whole file, while extra keys, trailing whitespace and
  // the [text, time] pair form are accepted.
  const Case cases[] = {
      {"missing file", "", 0},
      {"31 entries keep the first 30", clip_entries(31), 30},
      {"one entry without time", R"([{"text":"a"}])", 0},
      {"text after the array", R"([{"text":"a","time":1}] x)", 0},
      {"whitespace after the array", "[{\"text\":\"a\",\"time\":1}] \n\t", 1},
      {"extra key", R"([{"text":"a","time":1,"pinned":true}])", 1},
      {"a [text, time] pair", R"([["a",5]])", 1},
      {"negative time", R"([{"text":"a","time":-1}])", 0},
      {"fractional time", R"([{"text":"a","time":1.5}])", 0},
      {"a field twice", R"([{"text":"a","text":"b","time":1}])", 0},
      {"not UTF-8", "[{\"text\":\"\xff\",\"time\":1}]", 0},
      {"an object, not an array", R"({"text":"a","time":1})", 0},
      {"one bad among good", R"([{"text":"a","time":1},{"text":2,"time":1}])", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs a full start again, so globals, the old file, the app and the backend's
    // windows are cleared first or the previous case's history would remain.
    test_support::reset_globals();
    std::filesystem::remove(app_data_dir() / "clip.json");
    if (!c.file.empty()) write_file(app_data_dir() / "clip.json", c.file);
    app.reset();
    backend.windows.clear();
    ASSERT_TRUE(start());
    EXPECT_EQ(history().size(), c.loaded);
    EXPECT_EQ(*pelmoran::CLIP_PATH.path, app_data_dir() / "clip.json");
  }
}

TEST_F(Setup, LoadedClipsKeepFileOrderAndTakeIdsFromOne) {
  write_file(app_data_dir() / "clip.json", clip_entries(31));
  ASSERT_TRUE(start());
  auto h = history();
  ASSERT_EQ(h.size(), 30u);
  for (size_t i = 0; i < h.size(); ++i) {
    EXPECT_EQ(h[i].first, i + 1);
    EXPECT_EQ(h[i].second, "t" + std::to_string(i + 1));
  }
  // With 30 records numbered 1 to 30, the next id handed out is 31.
  EXPECT_EQ(pelmoran::CLIP_NEXT_ID.load(), 31u);
}

TEST_F(Setup, NotesGeometryLoading) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> ids;
  };
  // Expected ids are listed in key order, not file order: the "both forms" file names b first, but
  // a is expected first.
  const Case cases[] = {
      {"both forms", R"({"b":{"x":1,"y":2,"w":240,"h":96.5,"open":true},"a":[0,0,200,100,false]})", {"a", "b"}},
      {"member missing", R"({"a":{"x":1,"y":2,"w":240,"open":true}})", {}},
      {"member twice", R"({"a":{"x":1,"x":3,"y":2,"w":240,"h":9,"open":true}})", {}},
      {"open not a boolean", R"({"a":{"x":1,"y":2,"w":240,"h":9,"open":1}})", {}},
      {"extra member", R"({"a":{"x":1,"y":2,"w":240,"h":9,"open":true,"z":0}})", {"a"}},
      {"trailing text", R"({"a":[0,0,1,1,true]}})", {}},
      {"empty", "", {}},
      {"an id that is no note id is dropped", R"({"a/b":[0,0,1,1,true],"ok":[0,0,1,1,true]})", {"ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = pelmoran::parse_notes_meta(c.file);
    std::vector<std::string> ids;
    if (parsed) {
      for (const auto& [id, m] : parsed->map) ids.push_back(id);
    }
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(Setup, OpenNotesAreReopenedInIdOrder) {
  write_file(app_data_dir() / "notes.json",
             R"({"b":[0,0,200,100,true],"a":[0,0,200,100,true],"c":[0,0,200,100,false],"B":[1,1,1,1,true]})");
  ASSERT_TRUE(start());
  // Only open notes are reopened, in byte order of their ids, so the uppercase "B" comes before
  // "a".
  EXPECT_EQ(pelmoran::notes_to_reopen(), (std::vector<std::string>{"B", "a", "b"}));
  std::vector<std::string> built;
  for (const auto& call : backend.calls) {
    // substr(14) strips the "create_window " prefix, leaving the window label such as "note-B".
    if (call.rfind("create_window note-", 0) == 0) built.push_back(call.substr(14));
  }
  EXPECT_EQ(built, (std::vector<std::string>{"note-B", "note-a", "note-b"}));
  for (const char* label : {"note-B", "note-a", "note-b"}) EXPECT_FALSE(backend.window(label)->options.focused);
}

TEST_F(Setup, MainWindowIsPlacedAtTheTopCentreAndShown) {
  backend.monitor_list = {{"primary", {0, 0}, {1920, 1080}, 1.5}};
  ASSERT_TRUE(start());
  auto* main = backend.window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->size.width, 93u);
  // At scale 1.5 the 93-pixel window gives x = (1920 - 93) / 2 = 913 and y = 14 logical pixels ×
  // 1.5 = 21.
  EXPECT_EQ(main->position, (host::Point{913, 21}));
  EXPECT_TRUE(main->visible);
  EXPECT_FALSE(main->focused);
}

TEST(TopCentre, Arithmetic) {
  struct Case {
    host::Monitor monitor;
    std::optional<uint32_t> width;
    host::Point expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Worked cases: a missing width counts as 300, so (1920 - 300) / 2 = 810; on the left monitor x
  // = -1920 + (1920 - 78) / 2 = -999 and y = -200 + 17 (14 × 1.25 = 17.5, truncated) = -183; with
  // a NaN scale the expected downward offset is 0, so y stays at the monitor's 10.
  const Case cases[] = {
      {{"", {0, 0}, {1920, 1080}, 1.5}, 93, {913, 21}},
      {{"", {0, 0}, {1920, 1080}, 1.0}, std::nullopt, {810, 14}},  // unreadable width: 300
      {{"", {-1920, -200}, {1920, 1080}, 1.25}, 78, {-999, -183}},
      {{"", {0, 0}, {1919, 1080}, 1.0}, 62, {928, 14}},
      {{"", {0, 0}, {61, 100}, 1.0}, 62, {0, 14}},  // (61 - 62) / 2 truncates toward zero
      {{"", {0, 10}, {1920, 1080}, nan}, 62, {929, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pelmoran::top_centre(c.monitor, c.width), c.expected)
        << c.monitor.position.x << "," << c.monitor.size.width << " s=" << c.monitor.scale_factor;
  }
}

TEST_F(Setup, NoPrimaryMonitorLeavesThePositionAlone) {
  backend.primary_index.reset();
  ASSERT_TRUE(start());
  EXPECT_EQ(backend.window("main")->position, (host::Point{0, 0}));
  EXPECT_TRUE(backend.window("main")->visible);
}

// The failing size query falls back to a width of 300, so the expected point equals the 1920-wide,
// scale 1 case in TopCentre.
TEST_F(Setup, UnreadableWidthCentresThreeHundredPixels) {
  backend.failures["outer_size"] = "gone";
  ASSERT_TRUE(start());
  EXPECT_EQ(backend.window("main")->position, (host::Point{810, 14}));
}

// The taken K is left out of the registered keys, and the only line after the start line is its
// warning.
TEST_F(Setup, ShortcutsRegisterInOrderAndATakenOneIsLogged) {
  backend.taken_keys = {'K'};
  ASSERT_TRUE(start());
  std::string keys;
  for (const auto& s : backend.shortcuts) {
    EXPECT_TRUE(s.ctrl && s.alt && !s.shift && !s.super);
    keys += s.key;
  }
  EXPECT_EQ(keys, "DSVMPON");
  auto lines = lines_of(read_file(app_data_dir() / "pelmoran.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("[WARN] kısayol kaydedilemedi Ctrl+Alt+K (başka bir program kullanıyor olabilir): "
                          "HotKey already registered"),
            std::string::npos)
      << lines[1];
}

TEST_F(Setup, LargeLogIsMovedAsideBeforeTheStartLine) {
  struct Case {
    size_t size;
    bool moved;
  };
  // 524288 bytes (512 KiB) stays in place with the start line appended after it; one byte more
  // moves the file over pelmoran.old.log, replacing the "older" contents.
  for (const Case c : {Case{524288, false}, Case{524289, true}}) {
    SCOPED_TRACE(c.size);
    test_support::reset_globals();
    std::filesystem::remove_all(app_data_dir());
    write_file(app_data_dir() / "pelmoran.old.log", "older");
    write_file(app_data_dir() / "pelmoran.log", std::string(c.size, 'x'));
    app.reset();
    backend.windows.clear();
    ASSERT_TRUE(start());
    auto log = read_file(app_data_dir() / "pelmoran.log");
    auto old = read_file(app_data_dir() / "pelmoran.old.log");
    if (c.moved) {
      EXPECT_EQ(old.size(), c.size);
      EXPECT_EQ(lines_of(log).size(), 1u);
      EXPECT_NE(log.find("[INFO] Pelmoran 1.2.0 başladı"), std::string::npos);
    } else {
      EXPECT_EQ(old, "older");
      EXPECT_EQ(log.substr(0, c.size), std::string(c.size, 'x'));
    }
  }
}

TEST_F(Setup, AMainPageThatLoadsDuringSetupKeepsTheMascotCentred) {
  backend.monitor_list = {{"primary", {0, 0}, {1920, 1080}, 1.5}};
  make_app();
  ASSERT_TRUE(app->create_window(app->config().windows[0]));
  // While setup builds its first window the main page starts: it takes the
  // window's position as the mascot's anchor and widens the window to its strip.
  backend.on_create = [&](const host::WindowOptions&) {
    auto* main = backend.window("main");
    const double s = 1.5;
    // set_bounds takes logical pixels, so the physical position is divided by the scale 1.5; a
    // 1040 × 62 strip becomes 1560 × 93 physical pixels.
    invoke("set_bounds", {{"x", main->position.x / s}, {"y", main->position.y / s}, {"w", 1040}, {"h", 62}});
  };
  ASSERT_TRUE(pelmoran::setup_app(*app));
  auto* main = backend.window("main");
  EXPECT_EQ(main->size, (host::Size{1560, 93}));
  // The mascot's 62 x 62 cell (93 physical pixels) at the window's left is centred, 14 logical pixels down.
  EXPECT_EQ(main->position, (host::Point{913, 21}));
}
