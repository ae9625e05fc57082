/*
 * Serves the thread's message queue during a wait, either until a condition holds or until a
 * deadline, so the runtime's callbacks arrive. Both return kProgramEnding on the quit message,
 * which ending() posts again for the outer loop.
 */
#include "platform/win32/webview2/wait.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace platform::win32::webview2 {

namespace {

void dispatch(const MSG& message) {
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

// The quit message goes back for the outer loop.
host::Status ending(const MSG& message) {
  PostQuitMessage(static_cast<int>(message.wParam));
  return host::fail(kProgramEnding);
}

}  // namespace

host::Status pump_until(const std::function<bool()>& done) {
  // `done` is checked before each message, so a condition already met returns without dispatching
  // anything.
  while (!done()) {
    MSG message{};
    // GetMessageW gives -1 on error and 0 for the quit message.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return last_error("cannot wait for the web view");
    if (got == 0) return ending(message);
    dispatch(message);
  }
  return {};
}

host::Status pump_for(std::chrono::milliseconds time) {
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(time.count());
  for (;;) {
    MSG message{};
    // Drains everything queued before checking the time, so a zero wait still serves the messages
    // already there.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return ending(message);
      dispatch(message);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return {};
    // Sleeps until a message arrives or the time left runs out, then the loop drains again.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace platform::win32::webview2
