// Output devices, the default switch and the applications' volumes.
#include <gtest/gtest.h>

#include "log/log.h"
#include "support/fixture.h"
#include "controls/app_names.h"

namespace {

using platform::AudioRole;
using platform::SessionState;
using Session = platform::fake::FakeAudio::Session;

// Adds a log path inside the test root and a helper that builds a fake audio session for a
// process, at full volume and unmuted unless told otherwise.
class AudioDevices : public test_support::ProgramTest {
 protected:
  std::filesystem::path log_file() const { return root / "pelmoran.log"; }
  static Session app(uint32_t pid, const char* image, float level = 1.0f, bool muted = false) {
    Session s;
    s.pid = pid;
    s.owner.image = image;
    s.level = level;
    s.muted = muted;
    return s;
  }
};

// A display name is the image's file name without its last extension and with its first letter
// capitalised. A non-blank app name wins, and a blank one is ignored. A missing or empty file name
// falls back to the numbered name, and pid 0 gets the system name even when it has an app name.
TEST(AppNames, StemsAndFallbacks) {
  struct Case {
    uint32_t pid;
    std::optional<std::string> image;
    std::optional<std::string> app_name;
    const char* name;
  };
  // For example, a.b.exe loses only .exe and becomes A.b, ß grows to SS when capitalised, and .exe
  // alone is kept whole because its only dot is the leading one.
  const Case cases[] = {
      {100, R"(C:\Program Files\Google\Chrome\Application\chrome.exe)", {}, "Chrome"},
      {100, R"(C:\x\a.b.exe)", {}, "A.b"},
      {100, R"(C:\Users\me\.bashrc)", {}, ".bashrc"},
      {100, R"(C:\x\ärger.exe)", {}, "Ärger"},
      {100, R"(C:\x\ßx.exe)", {}, "SSx"},
      {100, "/usr/bin/pacat", {}, "Pacat"},
      {100, "Zoom.exe", {}, "Zoom"},
      {4242, R"(C:\x\.exe)", {}, ".exe"},  // only a leading dot: whole
      {4242, R"(C:\x\)", {}, "Uygulama 4242"},
      {4242, {}, {}, "Uygulama 4242"},
      {4242, "/usr/bin/firefox-esr", "Firefox", "Firefox"},
      {4242, "/usr/bin/firefox-esr", " ", "Firefox-esr"},
      {0, "C:\\x\\audiodg.exe", "Audio", "Sistem sesleri"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pelmoran::app_display_name(c.pid, {c.image, c.app_name}), c.name) << c.image.value_or("-");
  }
}

TEST_F(AudioDevices, OutputsMarkTheDefaultAndNameTheUnnamed) {
  audio.devices = {{"{0.0.0}.{a}", "Speakers (Realtek)"}, {"{0.0.0}.{b}", std::nullopt}};
  audio.default_id = "{0.0.0}.{b}";
  auto out = invoke("audio_outputs", host::Json());
  EXPECT_EQ(out.value.dump(),
            R"j([{"id":"{0.0.0}.{a}","name":"Speakers (Realtek)","default":false},)j"
            R"j({"id":"{0.0.0}.{b}","name":"Ses cihazı","default":true}])j");

  // A default that cannot be read marks nothing, not even a device without an id.
  audio.devices.push_back({"", "Odd"});
  audio.default_id.reset();
  out = invoke("audio_outputs", host::Json());
  for (const auto& d : out.value) EXPECT_EQ(d["default"], false) << d.dump();

  // An empty device list answers an empty array, and a failing enumeration answers its error text
  // with ok false.
  audio.devices.clear();
  EXPECT_EQ(invoke("audio_outputs", host::Json()).value, host::Json::array());
  audio.fail("outputs", "Catastrophic failure (0x8000FFFF)");
  out = invoke("audio_outputs", host::Json());
  EXPECT_EQ(out.ok, false);
  EXPECT_EQ(out.value, "Catastrophic failure (0x8000FFFF)");
}

TEST_F(AudioDevices, SetOutputSwitchesEveryRoleOrStopsAtTheFirstFailure) {
  pelmoran::set_log_path(log_file());
  audio.devices = {{"a", "A"}, {"b", std::nullopt}};
  // A switch sets the same id for all three roles, console first. A success writes nothing to the
  // log, so the log file is never created.
  EXPECT_EQ(invoke("set_output", {{"id", "b"}}).value, nullptr);
  EXPECT_EQ(audio.defaults_set,
            (std::map<AudioRole, std::string>{
                {AudioRole::console, "b"}, {AudioRole::multimedia, "b"}, {AudioRole::communications, "b"}}));
  EXPECT_FALSE(std::filesystem::exists(log_file()));

  audio.calls.clear();
  // An unknown id fails on the first role, so the later roles are never tried and the earlier
  // default stays. One warning line carrying the error is logged.
  auto out = invoke("set_output", {{"id", "nope"}});
  EXPECT_EQ(out.ok, false);
  EXPECT_EQ(out.value, platform::fake::FakeAudio::kNotFound);
  EXPECT_EQ(audio.calls, std::vector<std::string>{"set_default_output nope console"});
  EXPECT_EQ(audio.defaults_set.at(AudioRole::console), "b");
  auto lines = test_support::lines_of(test_support::read_file(log_file()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[WARN] çıkış cihazı değiştirilemedi: Element not found. (0x80070490)"), std::string::npos)
      << lines[0];

  // The second role fails: the first keeps the new device.
  audio.calls.clear();
  // Nothing is rolled back: the reply is the failing role's error, console keeps a, and multimedia
  // keeps b.
  audio.fail("set_default_output multimedia", "refused");
  EXPECT_EQ(invoke("set_output", {{"id", "a"}}).value, "refused");
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"set_default_output a console", "set_default_output a multimedia"}));
  EXPECT_EQ(audio.defaults_set.at(AudioRole::console), "a");
  EXPECT_EQ(audio.defaults_set.at(AudioRole::multimedia), "b");
}

TEST_F(AudioDevices, AppVolumesOneRowPerProcessSortedWithTheSystemLast) {
  Session system;
  system.pid = 0;
  Session expired = app(7, R"(C:\x\aaa.exe)");
  expired.state = SessionState::expired;
  Session unknown_state = app(8, R"(C:\x\aab.exe)");
  unknown_state.state.reset();
  Session no_pid = app(9, R"(C:\x\svchost.exe)", 0.3f);
  no_pid.pid.reset();  // shows as the system sounds, after the first of them
  Session unreadable = app(77, R"(C:\x\İnce.exe)");
  unreadable.unreadable = true;
  Session inactive = app(12, R"(C:\x\Zoom.exe)", 0.25f, true);
  inactive.state = SessionState::inactive;
  // Expired sessions and sessions with no state are dropped, while the inactive one stays. The
  // second chrome session of pid 11 is ignored, so the first session's level and mute stand. The
  // session without a pid folds into the pid 0 row, where the first session's values win.
  audio.session_list = {system, expired, unknown_state, app(10, R"(C:\x\zeta.exe)", 0.5f),
                        inactive, app(11, R"(C:\x\chrome.exe)", 0.4f), app(11, R"(C:\x\chrome.exe)", 0.9f, true),
                        no_pid, unreadable, app(13, R"(C:\x\Ärger.exe)")};
  auto out = invoke("app_volumes", host::Json());
  // Rows are sorted by name with the system row last. İnce coming before Zeta and Ärger coming
  // after Zoom show that names are not compared as raw bytes.
  EXPECT_EQ(out.value.dump(),
            R"([{"pid":11,"name":"Chrome","level":0.4,"muted":false},)"
            R"({"pid":77,"name":"İnce","level":1.0,"muted":false},)"
            R"({"pid":10,"name":"Zeta","level":0.5,"muted":false},)"
            R"({"pid":12,"name":"Zoom","level":0.25,"muted":true},)"
            R"({"pid":13,"name":"Ärger","level":1.0,"muted":false},)"
            R"({"pid":0,"name":"Sistem sesleri","level":1.0,"muted":false}])");
}

// With no output device, both listing and setting application volumes fail with the not-found
// error.
TEST_F(AudioDevices, AppVolumesFailWithoutAnOutput) {
  audio.speaker.reset();
  auto out = invoke("app_volumes", host::Json());
  EXPECT_EQ(out.ok, false);
  EXPECT_EQ(out.value, platform::fake::FakeAudio::kNotFound);
  EXPECT_EQ(invoke("set_app_volume", {{"pid", 1u}, {"muted", true}}).value, platform::fake::FakeAudio::kNotFound);
}

TEST_F(AudioDevices, SetAppVolumeChangesEverySessionOfTheProcess) {
  struct Case {
    const char* name;
    host::Json args;
    float level;
    bool muted;
  };
  // Each case starts from fresh sessions: pid 5 twice (indexes 0 and 2), pid 4, and an expired pid
  // 5, and only the live pid 5 sessions may change. A level above 1 is clamped and unmutes, a
  // level of 0 leaves the mute, and a mute given with a level is applied after it.
  const Case cases[] = {
      {"above 1 is 1 and unmutes", {{"pid", 5u}, {"level", 1.5}}, 1.0f, false},
      {"0 keeps the mute", {{"pid", 5u}, {"level", 0}}, 0.0f, true},
      {"a level and a mute: the mute wins", {{"pid", 5u}, {"level", 0.5}, {"muted", true}}, 0.5f, true},
      {"only a mute", {{"pid", 5u}, {"muted", false}}, 0.8f, false},
      {"null changes nothing", {{"pid", 5u}, {"level", nullptr}, {"muted", nullptr}}, 0.8f, true},
      {"another process", {{"pid", 6u}, {"level", 0.1}, {"muted", false}}, 0.8f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session expired = app(5, "x.exe", 0.8f, true);
    expired.state = SessionState::expired;
    audio.session_list = {app(5, "x.exe", 0.8f, true), app(4, "y.exe", 0.8f, true), app(5, "x.exe", 0.8f, true),
                          expired};
    EXPECT_EQ(invoke("set_app_volume", c.args).value, nullptr);
    for (size_t i : {0u, 2u}) {
      EXPECT_EQ(audio.session_list[i].level, c.level);
      EXPECT_EQ(audio.session_list[i].muted, c.muted);
    }
    for (size_t i : {1u, 3u}) {
      EXPECT_EQ(audio.session_list[i].level, 0.8f);
      EXPECT_TRUE(audio.session_list[i].muted);
    }
  }
  // Set calls that fail are ignored.
  audio.session_list = {app(5, "x.exe")};
  // A fixed session ignores sets, yet the command still answers null.
  audio.session_list[0].fixed = true;
  EXPECT_EQ(invoke("set_app_volume", {{"pid", 5u}, {"level", 0.5}}).value, nullptr);
  // Arguments of the wrong type are refused before anything changes.
  auto out = invoke("set_app_volume", {{"pid", -1}, {"level", 0.5}});
  // The pid must be an unsigned 32-bit integer, and the refusal names the argument, the command
  // and the expected type.
  EXPECT_EQ(out.value, "invalid args `pid` for command `set_app_volume`: invalid value: integer `-1`, expected u32");
  out = invoke("set_app_volume", {{"pid", 5u}, {"level", "loud"}});
  EXPECT_EQ(out.ok, false);
  // The refused string level left the session at the full level it was built with.
  EXPECT_EQ(audio.session_list[0].level, 1.0f);
}

}  // namespace
