/*
 * Runs inside the hooked thread's process. When the probe message comes through that thread's
 * queue, the hook finds the thread's visible popup menu and gathers its item texts into one
 * string. It copies that string into the asker's named mapping and sets the asker's event. The
 * asker's process id, taken from wParam, names both objects, so the asker must create them before
 * posting.
 */
#include "menu_probe.h"

#include <string>

#include "platform/win32/handle.h"

namespace {

using platform::win32::Handle;

// Takes the first visible window of class "#32768" on this thread and asks it for its menu;
// returning FALSE ends the enumeration. Null when none is open.
HMENU open_popup_menu() {
  HMENU found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) {
        wchar_t name[16] = {};
        GetClassNameW(hwnd, name, 16);
        if (std::wstring(name) != L"#32768" || !IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HMENU*>(out) = reinterpret_cast<HMENU>(SendMessageW(hwnd, MN_GETHMENU, 0, 0));
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring items_of(HMENU menu) {
  std::wstring out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 255;
    // A separator, or an item that cannot be read, adds only the '\n'; a cch of 255 leaves room
    // for the terminator.
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item) && !(item.fType & MFT_SEPARATOR)) out += text;
    out += L'\n';
  }
  return out;
}

void answer(DWORD asker) {
  HMENU menu = open_popup_menu();
  if (!menu) return;
  const std::wstring items = items_of(menu);
  Handle mapping(OpenFileMappingW(FILE_MAP_WRITE, FALSE, menu_probe_mapping(asker).c_str()));
  Handle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, menu_probe_ready(asker).c_str()));
  if (!mapping || !ready) return;
  auto* view = static_cast<wchar_t*>(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
  if (!view) return;
  // At most 4095 characters, so the terminator always fits in the mapping.
  const size_t n = items.size() < kMenuProbeChars - 1 ? items.size() : kMenuProbeChars - 1;
  items.copy(view, n);
  view[n] = L'\0';
  UnmapViewOfFile(view);
  SetEvent(ready.get());
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK menu_probe_hook(int code, WPARAM wparam, LPARAM lparam) {
  static const UINT probe = RegisterWindowMessageW(kMenuProbeMessage);
  const auto* message = reinterpret_cast<const MSG*>(lparam);
  if (code == HC_ACTION && message && message->message == probe) answer(static_cast<DWORD>(message->wParam));
  // Every message is passed on to the next hook.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
