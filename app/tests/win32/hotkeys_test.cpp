// Global shortcuts: registration, conflicts, and press/release from input.
#include <gtest/gtest.h>

#include "platform/win32/win32_backend.h"
#include "process_support.h"
#include "win32_test_support.h"

namespace {

using platform::win32::Win32Backend;
using win32_test::send_keys;

// A Ctrl+Alt shortcut on `key`; every other field keeps Shortcut's default.
host::Shortcut ctrl_alt(char key) {
  host::Shortcut s;
  s.ctrl = s.alt = true;
  s.key = key;
  return s;
}

TEST(HotKeysTest, CombinationHeldByAnotherProgramGivesAClearError) {
  // A separate process holds Ctrl+Alt+K, so the system refuses the backend's own registration of
  // it.
  win32_test::HeldHotKey other_program('K');
  ASSERT_TRUE(other_program.held());

  Win32Backend backend{win32_test::plain_windows()};
  const host::Status taken = backend.register_shortcut(ctrl_alt('K'));
  ASSERT_FALSE(taken.ok());
  // The error leaves the shortcut's name out, because the caller adds it; it must carry the
  // system's code in the "(os error N)" form.
  EXPECT_EQ(taken.error().find("Ctrl+Alt+K"), std::string::npos) << "setup names the shortcut itself";
  EXPECT_NE(taken.error().find("(os error 1409)"), std::string::npos) << taken.error();

  // The others still register.
  EXPECT_TRUE(backend.register_shortcut(ctrl_alt('D')).ok());
  EXPECT_TRUE(backend.register_shortcut(ctrl_alt('N')).ok());

  // Once the other program lets it go, it is free.
  EXPECT_EQ(other_program.release(), 0u);
  EXPECT_TRUE(backend.register_shortcut(ctrl_alt('K')).ok());
}

TEST(HotKeysTest, OwnDuplicatesAndUnsupportedKeysAreRefused) {
  Win32Backend backend{win32_test::plain_windows()};
  ASSERT_TRUE(backend.register_shortcut(ctrl_alt('S')).ok());
  // The backend itself refuses a second registration of the same combination with this text; '%'
  // is a key it does not support.
  EXPECT_EQ(backend.register_shortcut(ctrl_alt('S')).error(), "shortcut Ctrl+Alt+S is already registered");
  EXPECT_EQ(backend.register_shortcut(ctrl_alt('%')).error(), "unsupported key in shortcut Ctrl+Alt+%");
}

TEST(HotKeysTest, ReleasedWhenTheBackendGoes) {
  { Win32Backend first{win32_test::plain_windows()}; ASSERT_TRUE(first.register_shortcut(ctrl_alt('V')).ok()); }
  Win32Backend second{win32_test::plain_windows()};
  EXPECT_TRUE(second.register_shortcut(ctrl_alt('V')).ok());
}

// Ends the loop once a release arrives.
class ExitOnRelease : public win32_test::RecordingSink {
 public:
  explicit ExitOnRelease(Win32Backend& backend) : backend_(backend) {}
  void on_shortcut(const host::Shortcut& s, host::ShortcutState state) override {
    // Records through RecordingSink first, then ends the loop, so run_loop returns once the
    // release has been seen.
    RecordingSink::on_shortcut(s, state);
    if (state == host::ShortcutState::released) backend_.exit(0);
  }

 private:
  Win32Backend& backend_;
};

TEST(HotKeysTest, PressAndReleaseReachTheSink) {
  Win32Backend backend{win32_test::plain_windows()};
  ASSERT_TRUE(backend.register_shortcut(ctrl_alt('M')).ok());
  ExitOnRelease sink(backend);
  // The press is sent before the loop runs; the release is posted, so it is sent only once the
  // loop is running.
  win32_test::run_loop(backend, sink, [&] {
    send_keys({{VK_CONTROL, false}, {VK_MENU, false}, {'M', false}});
    backend.post([&] { send_keys({{'M', true}, {VK_MENU, true}, {VK_CONTROL, true}}); });
  });
  // Keys left down by a run that failed would disturb the tests after it.
  send_keys({{'M', true}, {VK_MENU, true}, {VK_CONTROL, true}});
  // Exactly one press and then one release, both for Ctrl+Alt+M.
  ASSERT_EQ(sink.shortcuts.size(), 2u);
  EXPECT_EQ(sink.shortcuts[0].first, ctrl_alt('M'));
  EXPECT_EQ(sink.shortcuts[0].second, host::ShortcutState::pressed);
  EXPECT_EQ(sink.shortcuts[1].first, ctrl_alt('M'));
  EXPECT_EQ(sink.shortcuts[1].second, host::ShortcutState::released);
}

}  // namespace
