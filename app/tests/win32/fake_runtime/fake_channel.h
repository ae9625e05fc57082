#pragma once
// How a test steers the stand-in runtime (embedded_browser.cpp) loaded in
// another process, the program it started, and reads what it did there. The
// program inherits two variables from the test:
//   PELMORAN_FAKE_WEBVIEW2_DELAY_MS  the time every environment and controller
//                                    creation takes before it is answered
//   PELMORAN_FAKE_WEBVIEW2_CHANNEL   the name of a FakeChannel block the test
//                                    has made; beside it, by that name and:
//     "-lock"     a mutex held while either side reads or writes the block
//     "-fail"     an event: the browser process ends (ProcessFailed "browser
//                 process exited" on every live web view, whose environment
//                 makes no controller any more); the queued page messages
//                 follow at once, as calls that came just as it ended
//     "-message"  an event: the queued page messages are delivered now
//     "-answer"   an event: every creation under way is answered now, but
//                 for the page of `held_window`
// The stand-in looks at the events from a timer of the thread that asked for
// its first environment: everything it does still comes from that thread's
// message loop.
#include <windows.h>

inline constexpr wchar_t kFakeDelayVariable[] = L"PELMORAN_FAKE_WEBVIEW2_DELAY_MS";
inline constexpr wchar_t kFakeChannelVariable[] = L"PELMORAN_FAKE_WEBVIEW2_CHANNEL";
inline constexpr wchar_t kFakeChannelLock[] = L"-lock";
inline constexpr wchar_t kFakeChannelFail[] = L"-fail";
inline constexpr wchar_t kFakeChannelMessage[] = L"-message";
inline constexpr wchar_t kFakeChannelAnswer[] = L"-answer";

inline constexpr int kFakeChannelWindows = 64;
inline constexpr int kFakeChannelMessages = 16;

// A message of the page shown in `parent`, from the address `source`.
struct FakePageMessage {
  ULONGLONG parent;  // HWND
  wchar_t source[128];
  wchar_t text[512];
};

struct FakeChannel {
  // Set by the test: the time an environment (a controller) creation takes;
  // negative for the one the variable gave.
  LONG environment_delay_ms;
  LONG controller_delay_ms;
  ULONGLONG held_window;  // HWND, or 0
  // Page messages waiting for "-fail" or "-message"; the stand-in empties it.
  LONG queued;
  FakePageMessage messages[kFakeChannelMessages];

  // Recorded by the stand-in.
  LONG environments_asked;
  LONG environments_answered;
  LONG environments_made;
  LONG browser_ends;
  LONG messages_delivered;
  // The windows (HWNDs) whose web view lives, and those whose controller is
  // being made, once for each creation under way.
  LONG live_count;
  ULONGLONG live[kFakeChannelWindows];
  LONG pending_count;
  ULONGLONG pending[kFakeChannelWindows];
};
