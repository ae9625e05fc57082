/*
 * Drives pelmoran's tray menu, tray icon and global shortcut handlers against the ProgramTest
 * fixture and checks what results: window visibility, events the main page received, capture mode,
 * threads started, opened files and the exit code. SetUp starts the program before every test.
 * Queued tasks are run with runner.run_all() and emitted events are read after backend.pump(), so
 * the steps call these before asserting. Table-driven tests compare only the events and threads
 * added since each case began.
 */
#include <gtest/gtest.h>

#include "core/setup.h"
#include "core/tray.h"
#include "log/log.h"
#include "support/fixture.h"

namespace {

class Tray : public test_support::ProgramTest {
 protected:
  // An ASSERT here stops each test if the program fails to start, since every test reads its
  // windows and state.
  void SetUp() override { ASSERT_TRUE(start()); }
};

}  // namespace

TEST_F(Tray, ToggleHidesAShownMascotAndShowsAHiddenOneWithoutEvents) {
  auto* main = backend.window("main");
  ASSERT_TRUE(main->visible);
  pelmoran::on_tray_menu_event(*app, "toggle");
  EXPECT_FALSE(main->visible);
  pelmoran::on_tray_menu_event(*app, "toggle");
  EXPECT_TRUE(main->visible);
  // is_visible fails from here on, and main->visible is forced false. This way the toggle can only
  // show that it treated the window as hidden by making it visible.
  backend.failures["is_visible"] = "no answer";  // an unanswered question shows it
  main->visible = false;
  pelmoran::on_tray_menu_event(*app, "toggle");
  EXPECT_TRUE(main->visible);
  backend.pump();
  // None of the three toggles sends any event to the main page.
  EXPECT_TRUE(events_of("main").empty());
}

TEST_F(Tray, CenterEmitsAndUnknownItemsDoNothing) {
  pelmoran::on_tray_menu_event(*app, "center");
  // "bogus" matches no menu item, so center's event is the only one.
  pelmoran::on_tray_menu_event(*app, "bogus");
  backend.pump();
  EXPECT_EQ(events_of("main"), std::vector<std::string>{"quab://center null"});
}

TEST_F(Tray, LogOpensTheLogFileInATask) {
  pelmoran::on_tray_menu_event(*app, "log");
  // The file is opened by a queued task, so nothing is opened until run_all.
  EXPECT_TRUE(shell.opened.empty());
  runner.run_all();
  ASSERT_EQ(shell.opened.size(), 1u);
  // Recorded as "text " followed by the log's path under app_data_dir.
  EXPECT_EQ(shell.opened[0], "text " + (app_data_dir() / "pelmoran.log").string());
}

TEST_F(Tray, QuitEndsWithCodeZero) {
  pelmoran::on_tray_menu_event(*app, "quit");
  backend.pump();
  EXPECT_EQ(backend.exit_code, 0);
}

// Each of the eight shortcuts and what it does, as a person would see it: the
// events the pages get, the capture mode asked for, the threads started.
TEST_F(Tray, EachShortcutDoesItsOwnThing) {
  struct Case {
    char key;
    std::vector<std::string> events;
    const char* capture_mode;  // "" when no capture is asked for
    size_t threads;            // started by the shortcut
  };
  const Case cases[] = {
      {'D', {"quab://toggle null"}, "", 0},  // the mascot is shown: its strip toggles
      {'S', {}, "shot", 1},
      {'V', {}, "", 1},                      // the dictation toggle, on a thread of its own
      {'M', {"quab://mic true"}, "", 0},
      {'K', {"quab://cam true"}, "", 0},
      {'P', {}, "pick", 1},
      {'O', {}, "ocr", 1},
      {'N', {"quab://new-note null"}, "", 0},
  };
  // capture_mode is shared state guarded by its own lock. It is cleared before each case so the
  // value read afterwards comes from that shortcut alone.
  auto& mode = app->state<pelmoran::AppState>().capture_mode;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Ctrl+Alt+") + c.key);
    {
      std::lock_guard lock(mode.lock);
      mode.value.clear();
    }
    const size_t events_before = events_of("main").size(), threads_before = threads.size();
    pelmoran::on_global_shortcut(*app, pelmoran::ctrl_alt(c.key), host::ShortcutState::pressed);
    runner.run_all();
    backend.pump();
    const auto all = events_of("main");
    // Slices from events_before to the end, leaving only this shortcut's events.
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(events_before), all.end()), c.events);
    {
      std::lock_guard lock(mode.lock);
      EXPECT_EQ(mode.value, c.capture_mode);
    }
    EXPECT_EQ(threads.size() - threads_before, c.threads);
  }
}

// The tray icon answers the left button's release over it, nothing else.
TEST_F(Tray, OnlyReleasingTheLeftButtonOnTheIconRevealsTheMascot) {
  using host::MouseButton;
  using host::TrayIconEvent;
  struct Case {
    TrayIconEvent event;
    MouseButton button;
    bool up;
    bool reveals;
  };
  const Case cases[] = {
      {TrayIconEvent::click, MouseButton::left, true, true},
      {TrayIconEvent::click, MouseButton::left, false, false},
      {TrayIconEvent::click, MouseButton::right, true, false},
      {TrayIconEvent::click, MouseButton::middle, true, false},
      {TrayIconEvent::double_click, MouseButton::left, true, false},
      {TrayIconEvent::enter, MouseButton::left, true, false},
      {TrayIconEvent::move, MouseButton::left, true, false},
      {TrayIconEvent::leave, MouseButton::left, true, false},
  };
  auto* main = backend.window("main");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.event) << " " << static_cast<int>(c.button) << " " << c.up);
    // Hidden before each case, so a reveal shows up as visible turning true.
    main->visible = false;
    const size_t events_before = events_of("main").size();
    pelmoran::on_tray_icon_event(*app, c.event, c.button, c.up);
    backend.pump();
    EXPECT_EQ(main->visible, c.reveals);
    const auto all = events_of("main");
    // A reveal adds exactly one event, and it must be the expand.
    EXPECT_EQ(all.size() - events_before, c.reveals ? 1u : 0u);
    if (c.reveals) {
      EXPECT_EQ(all.back(), "quab://expand null");
    }
  }
}

TEST_F(Tray, OnlyAPressActsAndOnlyOnce) {
  const auto n = pelmoran::ctrl_alt('N');
  pelmoran::on_global_shortcut(*app, n, host::ShortcutState::pressed);
  pelmoran::on_global_shortcut(*app, n, host::ShortcutState::released);
  auto shifted = n;
  shifted.shift = true;
  pelmoran::on_global_shortcut(*app, shifted, host::ShortcutState::pressed);
  backend.pump();
  // Of the press, the release and the shifted press, only the plain press emits its event.
  EXPECT_EQ(events_of("main"), std::vector<std::string>{"quab://new-note null"});
}

TEST_F(Tray, QuitAppAndAutostartCommands) {
  auto on = invoke("get_autostart", host::Json());
  EXPECT_EQ(on.value, false);
  EXPECT_TRUE(*invoke("set_autostart", {{"enabled", true}}).ok);
  EXPECT_EQ(invoke("get_autostart", host::Json()).value, true);
  EXPECT_TRUE(*invoke("set_autostart", {{"enabled", false}}).ok);
  EXPECT_EQ(invoke("get_autostart", host::Json()).value, false);
  // A failing set_autostart returns ok false, with the backend's message as the value.
  backend.failures["set_autostart"] = "Access is denied.";
  auto denied = invoke("set_autostart", {{"enabled", true}});
  EXPECT_FALSE(*denied.ok);
  EXPECT_EQ(denied.value, "Access is denied.");

  // quit_app also ends the program with exit code zero.
  EXPECT_TRUE(*invoke("quit_app", host::Json()).ok);
  EXPECT_EQ(backend.exit_code, 0);
}
