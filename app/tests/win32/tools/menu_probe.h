#pragma once
// The menu probe: a hook library that the tests place on a thread of another
// process, to read the popup menu that thread shows (a menu can be read only
// from its own process).
//
// Placed with SetWindowsHookExW(WH_GETMESSAGE, menu_probe_hook, ...), it
// answers the registered message kMenuProbeMessage, posted to any window of
// that thread with the asking process's id as wParam: it writes the items of
// the open popup menu, each followed by '\n' (a separator as an empty line),
// into the asker's file mapping menu_probe_mapping(id), then sets its event
// menu_probe_ready(id).
#include <windows.h>

#include <string>

inline constexpr wchar_t kMenuProbeMessage[] = L"Pelmoran.Test.MenuProbe";
inline constexpr char kMenuProbeHook[] = "menu_probe_hook";
inline constexpr DWORD kMenuProbeChars = 4096;

inline std::wstring menu_probe_mapping(DWORD asker) {
  return L"Local\\pelmoran-test-menu-probe-" + std::to_wstring(asker);
}
inline std::wstring menu_probe_ready(DWORD asker) { return menu_probe_mapping(asker) + L"-ready"; }
