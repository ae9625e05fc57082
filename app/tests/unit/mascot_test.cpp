/*
 * Drives the mascot's window logic through ProgramTest's fake backend and desktop: the commands
 * set_bounds, set_hot, the drag commands and cursor_local are invoked as the page would call them,
 * and HoverWatcher and FullscreenWatcher are stepped one cycle at a time from the test. Events for
 * the page are read from the main window's to_page queue after pump runs the work posted to the
 * main thread, and platform calls are recorded as strings in desktop.calls. The hot rectangles are
 * shared state in HOT_RECTS, read under its lock; the hover watcher hit-tests the cursor against
 * them to set the window's ignore_cursor, while the fullscreen watcher hides and restores windows
 * during busy episodes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "core/page_lost.h"
#include "mascot/mascot.h"
#include "base/numbers.h"
#include "core/setup.h"
#include "core/tray.h"
#include "log/log.h"
#include "support/fixture.h"
#include "mascot/drag.h"

using host::Json;

namespace {

class Mascot : public test_support::ProgramTest {
 protected:
  // Every test starts the program first, so the main window and the other startup windows exist.
  void SetUp() override { ASSERT_TRUE(start()); }
  platform::fake::FakeWindow& main() { return *backend.window("main"); }
  std::vector<std::string> events() {
    // Pumping first runs work posted to the main thread, so the events it emits are in to_page
    // before they are read.
    backend.pump();
    return events_of("main");
  }
  // Drops what the page has received so far, so the next events() shows only what came after.
  void clear_events() { main().to_page.clear(); }
  pelmoran::HotRects hot() {
    // Copies the list under the lock the program uses, so the test never reads it while a command
    // replaces it.
    std::lock_guard lock(pelmoran::HOT_RECTS.lock);
    return pelmoran::HOT_RECTS.rects;
  }
};

}  // namespace

TEST_F(Mascot, RevealShowsAHiddenWindowOrTogglesAShownOne) {
  clear_events();
  // Right after start the window is shown, so reveal only sends toggle; once it is hidden, reveal
  // makes it visible and sends expand instead.
  pelmoran::reveal_main_window(*app);
  EXPECT_EQ(events(), std::vector<std::string>{"quab://toggle null"});
  clear_events();
  main().visible = false;
  pelmoran::reveal_main_window(*app);
  EXPECT_TRUE(main().visible);
  EXPECT_EQ(events(), std::vector<std::string>{"quab://expand null"});
}

TEST_F(Mascot, ReleasingCtrlAltDRevealsOnce) {
  clear_events();
  main().visible = false;
  // Only the release reveals: a press followed by its release gives exactly one expand event.
  pelmoran::on_global_shortcut(*app, pelmoran::ctrl_alt('D'), host::ShortcutState::pressed);
  pelmoran::on_global_shortcut(*app, pelmoran::ctrl_alt('D'), host::ShortcutState::released);
  EXPECT_EQ(events(), std::vector<std::string>{"quab://expand null"});
}

TEST_F(Mascot, SetBoundsConvertsWithRoundingAndSaturation) {
  // One monitor at scale 1.5, so every logical value is multiplied by 1.5 and rounded.
  backend.monitor_list = {{"m", {0, 0}, {1920, 1080}, 1.5}};
  struct Case {
    Json args;
    std::string bounds;
  };
  const Case cases[] = {
      {{{"x", 10.5}, {"y", 0}, {"w", 1040}, {"h", 62}}, "set_window_bounds 16,0,1560,93"},
      {{{"x", -10.5}, {"y", 1.0 / 3}, {"w", 1}, {"h", 0.3}}, "set_window_bounds -16,1,2,0"},
      {{{"x", 1e300}, {"y", -1e300}, {"w", 2e9}, {"h", 62}}, "set_window_bounds 2147483647,-2147483648,2147483647,93"},
  };
  for (const auto& c : cases) {
    desktop.calls.clear();
    auto out = invoke("set_bounds", c.args);
    EXPECT_TRUE(*out.ok);
    ASSERT_EQ(desktop.calls.size(), 1u);
    EXPECT_EQ(desktop.calls[0], c.bounds);
  }
  // NaN maps to 0, and −0.5 rounds away from zero to −1.
  EXPECT_EQ(pelmoran::round_to_i32(std::nan("")), 0);
  EXPECT_EQ(pelmoran::round_to_i32(-0.5), -1);

  // When the scale factor cannot be read, the command answers with the backend's message and sets
  // no bounds.
  backend.failures["scale_factor"] = "no monitor";
  desktop.calls.clear();
  auto failed = invoke("set_bounds", {{"x", 1}, {"y", 1}, {"w", 1}, {"h", 1}});
  EXPECT_EQ(failed.value, "no monitor");
  EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(Mascot, SetHotReplacesOrKeepsTheList) {
  EXPECT_TRUE(*invoke("set_hot", {{"rects", {{7, 7, 48, 48}, {7, 8, 300, 46}}}}).ok);
  const pelmoran::HotRects two{{7, 7, 48, 48}, {7, 8, 300, 46}};
  EXPECT_EQ(hot(), two);
  // Inner arrays of three or five numbers, a flat array and a missing key are each refused with an
  // error naming rects, and the list set before stays.
  for (const char* bad : {R"({"rects":[[1,2,3]]})", R"({"rects":[[1,2,3,4,5]]})", R"({"rects":[7,7,48,48]})", "{}"}) {
    auto out = invoke("set_hot", Json::parse(bad));
    EXPECT_FALSE(*out.ok) << bad;
    EXPECT_NE(out.value.get<std::string>().find("invalid args `rects` for command `set_hot`"), std::string::npos);
    EXPECT_EQ(hot(), two);
  }
  // An empty array is valid and clears the list.
  EXPECT_TRUE(*invoke("set_hot", {{"rects", Json::array()}}).ok);
  EXPECT_TRUE(hot().empty());
}

TEST_F(Mascot, HoverHitTestOnTheGrownRectangle) {
  // With the window at x 100 and the rectangle spanning 7 to 55, the rectangle grown by 2 on each
  // side takes gx 5 through 57; ignore_cursor must be false exactly on hits.
  main().position = {100, 0};
  ASSERT_TRUE(*invoke("set_hot", {{"rects", {{7, 7, 48, 48}}}}).ok);
  pelmoran::HoverWatcher watcher(*app);
  struct Case {
    int gx;
    bool hit;
  };
  for (const Case c : {Case{4, false}, Case{5, true}, Case{57, true}, Case{58, false}, Case{30, true}}) {
    desktop.cursor = host::Point{100 + c.gx, 30};
    watcher.step();
    EXPECT_EQ(main().ignore_cursor, !c.hit) << c.gx;
  }
  // An empty list never hits.
  EXPECT_FALSE(pelmoran::hits({}, 0, 0));
}

TEST_F(Mascot, FirstHoverCycleReportsOnceThenOnlyChanges) {
  ASSERT_TRUE(*invoke("set_hot", {{"rects", {{7, 7, 48, 48}}}}).ok);
  desktop.cursor = host::Point{900, 500};
  clear_events();
  desktop.calls.clear();
  pelmoran::HoverWatcher watcher(*app);
  // The first cycle reports the state once; a second cycle with the same state reports nothing.
  watcher.step();
  watcher.step();
  EXPECT_TRUE(main().ignore_cursor);
  EXPECT_EQ(events(), std::vector<std::string>{"quab://hover false"});
  // One restyle of the main window when click-through is first set, run on the main thread.
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"keep_no_activate main"});  // restyled on the main thread

  // Moving the cursor into the rectangle: two cycles add exactly one hover true.
  desktop.cursor = host::Point{main().position.x + 20, main().position.y + 20};
  watcher.step();
  watcher.step();
  EXPECT_FALSE(main().ignore_cursor);
  EXPECT_EQ(events(), (std::vector<std::string>{"quab://hover false", "quab://hover true"}));
}

// A crashed or hung page of the main window: its hot rectangles are gone
// with it, and the window lets every click through, also over the mascot,
// until the page (loaded again) sends new ones.
TEST_F(Mascot, ALostMainPageLeavesTheWholeWindowClickThroughUntilItSendsRectsAgain) {
  // Routes the backend's page-lost event to on_page_lost, as the program's setup would.
  app->on_page_lost_event(
      [this](const std::string& label, const std::string& why) { pelmoran::on_page_lost(*app, label, why); });
  ASSERT_TRUE(*invoke("set_hot", {{"rects", {{7, 7, 48, 48}}}}).ok);
  desktop.cursor = host::Point{main().position.x + 20, main().position.y + 20};
  pelmoran::HoverWatcher watcher(*app);
  watcher.step();
  ASSERT_FALSE(main().ignore_cursor);

  // A lost page of any other window leaves hit state and rectangles as they were.
  backend.page_lost("pop");  // not the main window: nothing changes
  EXPECT_FALSE(main().ignore_cursor);
  EXPECT_EQ(hot().size(), 1u);

  desktop.calls.clear();
  // The main page lost: the rectangles are cleared and the window is set click-through at once,
  // before any watcher cycle.
  backend.page_lost("main");
  EXPECT_TRUE(main().ignore_cursor);
  EXPECT_TRUE(hot().empty());
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"keep_no_activate main"});
  // With the list empty, later cycles find no hit even though the cursor has not moved.
  watcher.step();
  watcher.step();
  EXPECT_TRUE(main().ignore_cursor) << "the cursor over the old mascot does not count";

  ASSERT_TRUE(*invoke("set_hot", {{"rects", {{7, 7, 48, 48}}}}).ok);
  // New rectangles from the page make the next cycle hit again.
  watcher.step();
  EXPECT_FALSE(main().ignore_cursor);
}

TEST_F(Mascot, HoverUsesTheScaleReadOncePerFortyCycles) {
  // Scale 2: the cursor at physical 20,20 is 10,10 in logical pixels, inside the grown rectangle.
  backend.monitor_list = {{"m", {0, 0}, {1920, 1080}, 2.0}};
  main().position = {0, 0};
  ASSERT_TRUE(*invoke("set_hot", {{"rects", {{0, 0, 10, 10}}}}).ok);
  pelmoran::HoverWatcher watcher(*app);
  desktop.cursor = host::Point{20, 20};  // 10 logical pixels at scale 2: a hit
  watcher.step();
  EXPECT_FALSE(main().ignore_cursor);
  backend.monitor_list[0].scale_factor = 1.0;  // not read again until the 41st cycle
  // Cycles 2 to 40 keep the scale read in cycle 1.
  for (int i = 0; i < 39; ++i) watcher.step();
  EXPECT_FALSE(main().ignore_cursor);
  // The 41st cycle reads scale 1, so the cursor is 20,20 in logical pixels, past the rectangle
  // grown to 12, and click-through returns.
  watcher.step();
  EXPECT_TRUE(main().ignore_cursor);
}

// The watchers run on threads of their own. At rest they ask nothing of the
// main thread, and they see the window's scale as it was after its last move.
TEST_F(Mascot, WatchersAtRestPostNothingToTheMainThread) {
  backend.monitor_list = {{"m", {0, 0}, {1920, 1080}, 2.0}};
  // Moving the window through the app lets the watchers pick up the window's scale after this
  // move.
  ASSERT_TRUE(app->get_window("main")->set_position({host::Unit::physical, 0, 0}));
  ASSERT_TRUE(*invoke("set_hot", {{"rects", {{0, 0, 10, 10}}}}).ok);
  desktop.cursor = host::Point{20, 20};  // 10 logical pixels at scale 2: a hit
  pelmoran::HoverWatcher hover(*app);
  pelmoran::FullscreenWatcher fullscreen(*app);
  hover.step();  // the first cycle reports
  clear_events();
  backend.pump();

  // 81 cycles of each watcher on another thread while this thread pumps every 5 ms and counts the
  // tasks run; the cursor stays on a hit, so the state never changes and any posted task would
  // show as a count above 0.
  auto cycles = std::async(std::launch::async, [&] {
    for (int i = 0; i < 81; ++i) {  // the scale is read twice on the way
      hover.step();
      fullscreen.step();
    }
  });
  size_t posted = 0;
  while (cycles.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) posted += backend.pump();
  cycles.get();
  posted += backend.pump();
  EXPECT_EQ(posted, 0u);
  EXPECT_FALSE(main().ignore_cursor);
  EXPECT_TRUE(events().empty());
}

TEST_F(Mascot, DragFollowsTheCursorOnlyBetweenBeginAndEnd) {
  // Cursor minus window gives an offset of 20,16 that the drag keeps.
  main().position = {500, 14};
  desktop.cursor = host::Point{520, 30};
  desktop.calls.clear();
  // A step before drag_begin moves nothing.
  EXPECT_TRUE(*invoke("drag_step", Json()).ok);
  EXPECT_TRUE(desktop.calls.empty());  // no drag under way

  // Two monitors of different scale: the window follows with the same physical offset on both, and
  // at negative coordinates.
  backend.monitor_list = {{"a", {0, 0}, {1920, 1080}, 1.0}, {"b", {1920, 0}, {3840, 2160}, 2.0}};
  EXPECT_TRUE(*invoke("drag_begin", Json()).ok);
  for (const auto& [cx, cy] : std::vector<std::pair<int, int>>{{600, 40}, {2500, 900}, {-100, -5}}) {
    desktop.cursor = host::Point{cx, cy};
    EXPECT_TRUE(*invoke("drag_step", Json()).ok);
    EXPECT_EQ(main().position, (host::Point{cx - 20, cy - 16}));  // same physical offset on every monitor
  }
  EXPECT_TRUE(*invoke("drag_end", Json()).ok);
  // After drag_end a step moves nothing, so the window stays at the last step's −100−20, −5−16.
  desktop.cursor = host::Point{0, 0};
  invoke("drag_step", Json());
  EXPECT_EQ(main().position, (host::Point{-120, -21}));
}

TEST_F(Mascot, DragArithmeticWrapsInsteadOfOverflowing) {
  // The window-minus-cursor offset 2147483000 − (−2147483000) overflows int32; the position must
  // equal the same sum done with wrapping arithmetic.
  main().position = {2147483000, 0};
  desktop.cursor = host::Point{-2147483000, 0};
  invoke("drag_begin", Json());
  desktop.cursor = host::Point{2147483000, 0};
  invoke("drag_step", Json());
  EXPECT_EQ(main().position.x, pelmoran::wrap_add(2147483000, pelmoran::wrap_sub(2147483000, -2147483000)));
}

TEST_F(Mascot, CursorLocalIsLogicalOrNull) {
  // (315 − 300) / 1.5 = 10 and (30 − 15) / 1.5 = 10 give [10.0,10.0]; if the window position
  // cannot be read, the answer is null.
  backend.monitor_list = {{"m", {0, 0}, {1920, 1080}, 1.5}};
  main().position = {300, 15};
  desktop.cursor = host::Point{315, 30};
  EXPECT_EQ(invoke("cursor_local", Json()).value.dump(), "[10.0,10.0]");
  backend.failures["outer_position"] = "gone";
  EXPECT_TRUE(invoke("cursor_local", Json()).value.is_null());
}

namespace {

class Fullscreen : public Mascot {
 protected:
  // Adds a shown note-a and a hidden note-hidden and shows pop, so main, pop and note-a are the
  // three visible windows.
  void SetUp() override {
    Mascot::SetUp();
    for (const char* label : {"note-a", "note-hidden"}) {
      host::WindowOptions o;
      o.label = label;
      o.visible = std::string(label) == "note-a";
      ASSERT_TRUE(app->create_window(o));
    }
    backend.window("pop")->visible = true;
  }
  std::vector<std::string> log_lines() {
    // The program's own log, which setup keeps in the app data folder.
    return test_support::lines_of(test_support::read_file(app_data_dir() / "pelmoran.log"));
  }
  bool shown(const char* label) { return backend.window(label)->visible; }
};

}  // namespace

TEST_F(Fullscreen, AnEpisodeHidesOnceAndRestoresAllButTheCards) {
  pelmoran::FullscreenWatcher watcher(*app);
  desktop.state = platform::UserState::busy;
  // A busy user state hides the three visible windows in one step and logs one INFO line with the
  // count 3.
  watcher.step();
  EXPECT_FALSE(shown("main"));
  EXPECT_FALSE(shown("pop"));
  EXPECT_FALSE(shown("note-a"));
  auto lines = log_lines();
  EXPECT_NE(lines.back().find("[INFO] tam ekran uygulama algılandı, 3 pencere gizlendi"), std::string::npos);

  // A window opened during the episode is left alone, now and at its end.
  host::WindowOptions late;
  late.label = "note-late";
  // A window created during the episode stays shown, and no second log line is written.
  ASSERT_TRUE(app->create_window(late));
  watcher.step();
  EXPECT_TRUE(shown("note-late"));
  EXPECT_EQ(log_lines().size(), lines.size());  // one line per episode

  backend.window("note-late")->visible = false;
  // Back to normal: main and note-a return; pop stays hidden, note-hidden stays hidden, and
  // note-late, hidden by the test, is not shown by the watcher.
  desktop.state = platform::UserState::normal;
  watcher.step();
  EXPECT_TRUE(shown("main"));
  EXPECT_TRUE(shown("note-a"));
  EXPECT_FALSE(shown("pop"));
  EXPECT_FALSE(shown("note-hidden"));
  EXPECT_FALSE(shown("note-late"));
}

TEST_F(Fullscreen, TheEditorSuspendsAnEpisodeAndTurningItOffEndsIt) {
  pelmoran::FullscreenWatcher watcher(*app);
  desktop.state = platform::UserState::busy;
  host::WindowOptions editor;
  editor.label = "editor";
  ASSERT_TRUE(app->create_window(editor));
  // With the editor window open, a busy state hides nothing.
  watcher.step();
  EXPECT_TRUE(shown("main"));

  // Once that window is destroyed, the next step hides main, so the episode resumes.
  ASSERT_TRUE(backend.destroy(backend.windows.rbegin()->first));
  watcher.step();
  EXPECT_FALSE(shown("main"));

  // Turning fullscreen hiding off ends the episode at the next step and restores the windows.
  EXPECT_TRUE(*invoke("set_fs_hide", {{"on", false}}).ok);
  watcher.step();
  EXPECT_TRUE(shown("main"));
  EXPECT_TRUE(shown("note-a"));
}

TEST_F(Fullscreen, AFailedQueryIsNotBusyAndNothingHiddenStillLogs) {
  pelmoran::FullscreenWatcher watcher(*app);
  // A failed state query counts as not busy, so nothing is hidden.
  desktop.state.reset();
  watcher.step();
  EXPECT_TRUE(shown("main"));
  // With every window already hidden, a busy step still writes its line, with the count 0.
  for (const char* label : {"main", "pop", "note-a"}) backend.window(label)->visible = false;
  desktop.state = platform::UserState::busy;
  watcher.step();
  EXPECT_NE(log_lines().back().find("tam ekran uygulama algılandı, 0 pencere gizlendi"), std::string::npos);
}
