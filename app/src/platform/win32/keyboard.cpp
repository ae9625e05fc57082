/*
 * Turns keystrokes into SendInput keyboard records and wraps the foreground-window calls, passing
 * windows as integers that are cast back to HWND.
 */
#include "platform/win32/keyboard.h"

#include <windows.h>

#include <vector>

namespace platform::win32 {

// The build fails on a target whose INPUT record is not the 40-byte 64-bit layout.
static_assert(sizeof(INPUT) == 40, "SendInput is given 64-bit INPUT records");

namespace {
HWND as_hwnd(uintptr_t window) { return reinterpret_cast<HWND>(window); }
}  // namespace

std::vector<INPUT> input_records(std::span<const KeyStroke> strokes) {
  std::vector<INPUT> inputs(strokes.size());
  for (size_t i = 0; i < strokes.size(); ++i) {
    INPUT& in = inputs[i];
    in.type = INPUT_KEYBOARD;
    const bool unicode = strokes[i].unicode;
    // A Unicode stroke sends its code unit in wScan with wVk zero; e.g. key 0x00E9 with up set
    // gives wScan 0x00E9 and KEYEVENTF_KEYUP | KEYEVENTF_UNICODE.
    in.ki.wVk = unicode ? 0 : strokes[i].key;
    in.ki.wScan = unicode ? strokes[i].key : 0;
    in.ki.dwFlags = (strokes[i].up ? KEYEVENTF_KEYUP : 0) | (unicode ? KEYEVENTF_UNICODE : 0);
    in.ki.time = 0;
    in.ki.dwExtraInfo = 0;
  }
  return inputs;
}

void SystemKeyboard::send(std::span<const KeyStroke> strokes) {
  auto inputs = input_records(strokes);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

uintptr_t SystemKeyboard::foreground_window() { return reinterpret_cast<uintptr_t>(GetForegroundWindow()); }

uint32_t SystemKeyboard::window_process(uintptr_t window) {
  DWORD process = 0;
  GetWindowThreadProcessId(as_hwnd(window), &process);
  return process;
}

uint32_t SystemKeyboard::own_process() { return GetCurrentProcessId(); }

// Zero is rejected before IsWindow is asked.
bool SystemKeyboard::is_window(uintptr_t window) { return window != 0 && IsWindow(as_hwnd(window)); }

void SystemKeyboard::bring_to_front(uintptr_t window) { SetForegroundWindow(as_hwnd(window)); }

}  // namespace platform::win32
