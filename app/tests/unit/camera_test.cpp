/*
 * Drives the camera commands through a started program that has a fake settings store.
 * get_cam_blocked reports blocked only for the consent value "Deny" in any letter case.
 * set_cam_blocked writes "Deny" or "Allow", first to the value and then to its NonPackaged copy.
 * Ctrl+Alt+K flips the setting on press and sends the new state to the main page. Failures are
 * injected per key through settings.write_failures, and log checks compare only the lines added
 * after a count taken just before the action.
 */
#include <gtest/gtest.h>

#include "controls/camera.h"
#include "core/setup.h"
#include "core/tray.h"
#include "log/log.h"
#include "support/fixture.h"

namespace {

using pelmoran::kCamConsentKey;

class Camera : public test_support::ProgramTest {
 protected:
  void SetUp() override { ASSERT_TRUE(start()); }

  // Keys in settings.values and settings.writes are the consent key joined to the value name by a
  // backslash, and the copy sits under the NonPackaged subkey.
  static std::string value_path() { return std::string(kCamConsentKey) + "\\Value"; }
  static std::string copy_path() { return std::string(kCamConsentKey) + "\\NonPackaged\\Value"; }
  // Returns the log lines from index `from` on, each cut to start at the first " [" so everything
  // before the level tag is dropped. A line without " [" is kept whole, since npos + 1 wraps to 0.
  std::vector<std::string> log_tail(size_t from) {
    auto lines = test_support::lines_of(test_support::read_file(app_data_dir() / "pelmoran.log"));
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i) out.push_back(lines[i].substr(lines[i].find(" [") + 1));
    return out;
  }
  size_t log_size() { return test_support::lines_of(test_support::read_file(app_data_dir() / "pelmoran.log")).size(); }
};

TEST_F(Camera, OnlyDenyInAnyLetterCaseBlocks) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {"Deny", true},   {"deny", true},   {"DENY", true},  {"dEnY", true},    {"Allow", false},
      {"Denyy", false}, {"Den", false},   {"", false},     {" Deny", false},  {std::nullopt, false},
      {std::string(63, 'x'), false},     {std::string(64, 'x'), false},
  };
  for (const auto& [value, blocked] : cases) {
    // Erasing first makes the std::nullopt case a truly missing value rather than whatever the
    // previous case left.
    settings.values.erase(value_path());
    if (value) settings.values[value_path()] = *value;
    auto out = invoke("get_cam_blocked", host::Json::object());
    EXPECT_EQ(out.ok, true);
    EXPECT_EQ(out.value, host::Json(blocked)) << value.value_or("(missing)");
  }
}

TEST_F(Camera, SetWritesTheValueThenItsCopyAndReadsBack) {
  auto out = invoke("set_cam_blocked", {{"blocked", true}});
  EXPECT_EQ(out.ok, true);
  EXPECT_EQ(out.value, host::Json());
  EXPECT_EQ(settings.writes, (std::vector<std::string>{value_path() + "=Deny", copy_path() + "=Deny"}));
  EXPECT_EQ(invoke("get_cam_blocked", host::Json::object()).value, host::Json(true));
  (void)invoke("set_cam_blocked", {{"blocked", false}});
  EXPECT_EQ(settings.values[value_path()], "Allow");
  EXPECT_EQ(settings.values[copy_path()], "Allow");
  EXPECT_EQ(invoke("get_cam_blocked", host::Json::object()).value, host::Json(false));
}

TEST_F(Camera, AFailedWriteIsLoggedAnsweredAndLeavesTheCopyAlone) {
  // The failure is keyed on the consent key itself, so the first write fails. Its message becomes
  // the answer, nothing is recorded in writes and the copy is never attempted.
  settings.write_failures[kCamConsentKey] = "Access is denied. (0x80070005)";
  const size_t before = log_size();
  auto out = invoke("set_cam_blocked", {{"blocked", true}});
  EXPECT_EQ(out.ok, false);
  EXPECT_EQ(out.value, host::Json("Access is denied. (0x80070005)"));
  EXPECT_TRUE(settings.writes.empty());
  EXPECT_EQ(log_tail(before),
            std::vector<std::string>{"[WARN] kamera ayarı yazılamadı: Access is denied. (0x80070005)"});
}

TEST_F(Camera, AFailedCopyIsNeitherReportedNorLogged) {
  // Only the NonPackaged key fails here, so the main write lands and the command still answers ok.
  settings.write_failures[std::string(kCamConsentKey) + "\\NonPackaged"] = "Access is denied. (0x80070005)";
  const size_t before = log_size();
  EXPECT_EQ(invoke("set_cam_blocked", {{"blocked", true}}).ok, true);
  EXPECT_EQ(settings.values[value_path()], "Deny");
  EXPECT_TRUE(log_tail(before).empty());
}

TEST_F(Camera, ShortcutFlipsTheSettingAndTellsThePages) {
  const host::Shortcut k = pelmoran::ctrl_alt('K');
  pelmoran::on_global_shortcut(*app, k, host::ShortcutState::pressed);
  pelmoran::on_global_shortcut(*app, k, host::ShortcutState::released);  // nothing on release
  // Values are checked after pump() so that any work the shortcut queued on the backend has run.
  backend.pump();
  EXPECT_EQ(settings.values[value_path()], "Deny");
  pelmoran::on_global_shortcut(*app, k, host::ShortcutState::pressed);
  backend.pump();
  EXPECT_EQ(settings.values[value_path()], "Allow");
  EXPECT_EQ(events_of("main"), (std::vector<std::string>{"quab://cam true", "quab://cam false"}));

  settings.write_failures[kCamConsentKey] = "Access is denied. (0x80070005)";
  const size_t before = log_size();
  pelmoran::on_global_shortcut(*app, k, host::ShortcutState::pressed);
  backend.pump();
  // With the write failing, no third event is sent, and the warning names the shortcut rather than
  // the setting.
  EXPECT_EQ(events_of("main").size(), 2u);
  EXPECT_EQ(log_tail(before), std::vector<std::string>{"[WARN] kamera kısayolu: Access is denied. (0x80070005)"});
}

}  // namespace
