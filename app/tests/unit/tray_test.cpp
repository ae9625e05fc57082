#include <gtest/gtest.h>

#include "lib/setup.h"
#include "lib/tray.h"
#include "log/log.h"
#include "support/fixture.h"

namespace {

class Tray : public test_support::ProgramTest {
 protected:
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
  backend.failures["is_visible"] = "no answer";  // an unanswered question shows it
  main->visible = false;
  pelmoran::on_tray_menu_event(*app, "toggle");
  EXPECT_TRUE(main->visible);
  backend.pump();
  EXPECT_TRUE(events_of("main").empty());
}

TEST_F(Tray, CenterEmitsAndUnknownItemsDoNothing) {
  pelmoran::on_tray_menu_event(*app, "center");
  pelmoran::on_tray_menu_event(*app, "bogus");
  backend.pump();
  EXPECT_EQ(events_of("main"), std::vector<std::string>{"quab://center null"});
}

TEST_F(Tray, LogOpensTheLogFileInATask) {
  pelmoran::on_tray_menu_event(*app, "log");
  EXPECT_TRUE(shell.opened.empty());
  runner.run_all();
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], "text " + (app_data_dir() / "pelmoran.log").string());
}

TEST_F(Tray, QuitEndsWithCodeZero) {
  pelmoran::on_tray_menu_event(*app, "quit");
  backend.pump();
  EXPECT_EQ(backend.exit_code, 0);
}

TEST_F(Tray, OnlyAPressActsAndOnlyOnce) {
  const auto n = pelmoran::ctrl_alt('N');
  pelmoran::on_global_shortcut(*app, n, host::ShortcutState::pressed);
  pelmoran::on_global_shortcut(*app, n, host::ShortcutState::released);
  auto shifted = n;
  shifted.shift = true;
  pelmoran::on_global_shortcut(*app, shifted, host::ShortcutState::pressed);
  backend.pump();
  EXPECT_EQ(events_of("main"), std::vector<std::string>{"quab://new-note null"});
}

TEST_F(Tray, QuitAppAndAutostartCommands) {
  auto on = invoke("get_autostart", host::Json());
  EXPECT_EQ(on.value, false);
  EXPECT_TRUE(*invoke("set_autostart", {{"enabled", true}}).ok);
  EXPECT_EQ(invoke("get_autostart", host::Json()).value, true);
  EXPECT_TRUE(*invoke("set_autostart", {{"enabled", false}}).ok);
  EXPECT_EQ(invoke("get_autostart", host::Json()).value, false);
  backend.failures["set_autostart"] = "Access is denied.";
  auto denied = invoke("set_autostart", {{"enabled", true}});
  EXPECT_FALSE(*denied.ok);
  EXPECT_EQ(denied.value, "Access is denied.");

  EXPECT_TRUE(*invoke("quit_app", host::Json()).ok);
  EXPECT_EQ(backend.exit_code, 0);
}
