// Global shortcuts: grabbed whatever the lock keys, pressed once however
// long they are held, and a clear refusal when another program has the keys.
#include <gtest/gtest.h>  // before X: Xlib's None would rename gtest's

#include <X11/keysym.h>

#include "layer_env.h"

namespace {

using layer::backend;
using layer::sink;
using namespace std::chrono_literals;

host::Shortcut ctrl_alt(char key) {
  host::Shortcut s;
  s.ctrl = s.alt = true;
  s.key = key;
  return s;
}

// Toggles a lock key (Caps Lock, Num Lock) with one press and release.
void toggle(unsigned long keysym) { layer::press_keys({keysym}); }

TEST(Shortcuts, PressAndReleaseAreReportedWhateverTheLockKeys) {
  static bool registered = false;
  if (!registered) {
    ASSERT_TRUE(backend().register_shortcut(ctrl_alt('D')));
  }
  registered = true;

  struct Case {
    const char* name;
    std::vector<unsigned long> locks;
  };
  const Case cases[] = {{"no lock", {}},
                        {"Caps Lock", {XK_Caps_Lock}},
                        {"Num Lock", {XK_Num_Lock}},
                        {"both", {XK_Caps_Lock, XK_Num_Lock}}};
  for (const auto& c : cases) {
    sink().clear();
    for (auto k : c.locks) toggle(k);
    layer::press_keys({XK_Control_L, XK_Alt_L, XK_d});
    EXPECT_TRUE(layer::pump_until([] { return sink().of("shortcut").size() >= 2; }, 3s)) << c.name;
    layer::pump_for(50ms);
    const auto got = sink().of("shortcut");
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_EQ(got[0].text, "D pressed") << c.name;
    EXPECT_EQ(got[1].text, "D released") << c.name;
    for (auto k : c.locks) toggle(k);
  }

  // Other combinations of the key are not the shortcut.
  sink().clear();
  layer::press_keys({XK_Control_L, XK_d});
  layer::press_keys({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_d});
  layer::pump_for(200ms);
  EXPECT_TRUE(sink().of("shortcut").empty());
}

TEST(Shortcuts, AHeldShortcutIsPressedOnce) {
  static bool registered = false;
  if (!registered) {
    ASSERT_TRUE(backend().register_shortcut(ctrl_alt('N')));
  }
  registered = true;
  sink().clear();
  Display* d = layer::x();
  const unsigned long keys[] = {XK_Control_L, XK_Alt_L, XK_n};
  for (auto k : keys) XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), True, CurrentTime);
  XSync(d, False);
  // The server repeats a held key; the repeats are presses again.
  for (int i = 0; i < 3; ++i) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_n), True, CurrentTime);
    XSync(d, False);
    layer::pump_for(20ms);
  }
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, *it), False, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(layer::pump_until([] { return sink().of("shortcut").size() >= 2; }, 3s));
  layer::pump_for(50ms);
  const auto got = sink().of("shortcut");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "N pressed");
  EXPECT_EQ(got[1].text, "N released");
}

TEST(Shortcuts, KeysHeldByAnotherProgramAreRefusedAndTheRestStillWork) {
  // Another program: a connection of its own grabbing Ctrl+Alt+K.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XK_k), ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);

  const auto taken = backend().register_shortcut(ctrl_alt('K'));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "the key combination is taken by another program");

  ASSERT_TRUE(backend().register_shortcut(ctrl_alt('S')));
  EXPECT_EQ(backend().register_shortcut(ctrl_alt('S')).error(), "the shortcut is already registered");
  sink().clear();
  layer::press_keys({XK_Control_L, XK_Alt_L, XK_s});
  EXPECT_TRUE(layer::pump_until([] { return sink().of("shortcut").size() >= 2; }, 3s));
  EXPECT_EQ(sink().of("shortcut").front().text, "S pressed");

  // Nothing of the refused one was kept: once free, it can be had.
  XCloseDisplay(other);
  EXPECT_TRUE(backend().register_shortcut(ctrl_alt('K')));
}

}  // namespace
