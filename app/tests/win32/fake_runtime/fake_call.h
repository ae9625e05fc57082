#pragma once
// What the stand-in runtime library (embedded_browser.cpp) records and how a
// test steers it, through its exports:
//   fake_runtime_last_call()   the last call of its environment entry
//   fake_runtime_state()       the steering fields and the record of calls
//   fake_runtime_reset()       back to the defaults (environments and
//                              controllers start; options are offered)
//   fake_runtime_fail_process(kind, index)
//                              raises ProcessFailed with that kind (0 browser
//                              exited, 1 renderer exited, 2 renderer
//                              unresponsive) on the live web view of that
//                              index, or on every one for -1; answers how many
//   fake_runtime_raise(slot, uri)
//                              raises the event that the web view's method at
//                              `slot` registered (navigation 7, frame
//                              navigation 17, permission 23, download 75) on
//                              every live web view; answers how many
//   fake_runtime_post_message(source, text)
//                              a message of the page (WebMessageReceived) from
//                              that source on every live web view; answers how
//                              many
//   fake_runtime_press_key(kind, virtual_key)
//                              raises AcceleratorKeyPressed with that key event
//                              kind (0 down, 1 up) and key on every live
//                              controller that registered it; answers how many
// Loaded in a program that a test started, it is steered and read through
// fake_channel.h instead.
#include <windows.h>

struct FakeRuntimeCall {
  int calls;
  bool check_running_instance;
  int runtime_type;
  wchar_t user_data_folder[MAX_PATH];
  bool had_options;
  wchar_t default_background[16];  // WEBVIEW2_DEFAULT_BACKGROUND_COLOR when it was called
  bool answered;  // the completion handler has been invoked
};

// The kinds of the stand-in's objects.
enum FakeKind : int {
  kFakeEnvironment,
  kFakeController,
  kFakeWebView,
  kFakeSettings,
  kFakeControllerOptions,
  kFakeProcessFailedArgs,
  kFakeNavigationArgs,
  kFakePermissionArgs,
  kFakeDownloadArgs,
  kFakeWebMessageArgs,
  kFakeAcceleratorKeyArgs,
};

// One call of a method: the object (numbered from 1 in order of making), its
// kind, the method's vtable slot and its first argument.
struct FakeRecord {
  int object;
  int kind;
  int slot;
  long long arg;
};

struct FakeRuntimeState {
  // Steering: this many environment (controller) creations fail first, with
  // this error; whether the environment offers controller options; whether
  // the object handed over as the environment denies being one.
  int environment_failures;
  HRESULT environment_error;
  int controller_failures;
  HRESULT controller_error;
  bool offers_controller_options;
  bool environment_not_an_environment;
  // The time an environment or controller creation takes before it is
  // answered (a cold runtime takes about 800 ms); at least one loop turn.
  int answer_delay_ms;
  // Recorded.
  int environments_made;
  int controllers_asked;
  int live_web_views;
  int record_count;
  FakeRecord records[2048];
};

// The error the stand-in answers with unless told otherwise.
inline constexpr HRESULT kFakeRuntimeError = static_cast<HRESULT>(0x80070005);  // access denied
