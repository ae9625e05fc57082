#pragma once
// The program itself as the tests see it from outside: its log, its windows,
// its tray menu, and the keys a person presses.
#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/text.h"
#include "process_support.h"
#include "tools/menu_probe.h"

namespace win32_test {

inline constexpr wchar_t kInstanceMutex[] = L"Local\\com.pelmoran.toolbox";
inline constexpr UINT kTrayIconMessage = WM_APP + 1;  // the tray window's callback message
inline constexpr UINT kTrayIconId = 1;
inline constexpr LONG kMascotSize = 62;  // logical pixels, at scale 1 here

inline std::filesystem::path program() { return build_folder() / L"pelmoran.exe"; }

inline std::filesystem::path program_log_file() {
  return *platform::win32::known_folder(FOLDERID_LocalAppData) / L"com.pelmoran.toolbox" / L"pelmoran.log";
}

inline uintmax_t program_log_size() {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(program_log_file(), ec);
  return ec ? 0 : size;
}

// The log from `start` on (all of it when it was moved aside and begun anew).
inline std::string program_log_since(uintmax_t start) {
  std::ifstream in(program_log_file(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return start <= text.size() ? text.substr(start) : text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& line : lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

inline std::wstring text_of(HWND hwnd) {
  wchar_t text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  return text;
}

// Ctrl+Alt+`key` pressed and let go on the keyboard.
inline void press_shortcut(char key) {
  const auto vk = static_cast<WORD>(key);
  send_keys({{VK_CONTROL, false}, {VK_MENU, false}, {vk, false}, {vk, true}, {VK_MENU, true}, {VK_CONTROL, true}});
}

inline void press_key(WORD vk) { send_keys({{vk, false}, {vk, true}}); }

// A key stroke for the thread of `target`, where an open menu's loop reads it.
inline void post_key(HWND target, WORD key) {
  PostMessageW(target, WM_KEYDOWN, key, 0);
  PostMessageW(target, WM_KEYUP, key, 0xC0000000);
}

// Reads the popup menu that a thread of another process shows, from inside
// that process (tools/menu_probe.cpp).
class MenuProbe {
 public:
  explicit MenuProbe(DWORD thread) {
    const DWORD self = GetCurrentProcessId();
    mapping_ = platform::win32::Handle(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                          kMenuProbeChars * sizeof(wchar_t),
                                                          menu_probe_mapping(self).c_str()));
    ready_ = platform::win32::Handle(CreateEventW(nullptr, FALSE, FALSE, menu_probe_ready(self).c_str()));
    module_ = LoadLibraryW((build_folder() / L"pelmoran_test_menu_probe.dll").c_str());
    if (!module_) return;
    auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module_, kMenuProbeHook)));
    if (hook) hook_ = SetWindowsHookExW(WH_GETMESSAGE, hook, module_, thread);
  }
  ~MenuProbe() {
    if (hook_) UnhookWindowsHookEx(hook_);
    if (module_) FreeLibrary(module_);
  }
  MenuProbe(const MenuProbe&) = delete;
  MenuProbe& operator=(const MenuProbe&) = delete;

  bool placed() const { return hook_ && mapping_ && ready_; }

  // The items of the menu open on the thread of `window`; none when no answer comes.
  std::optional<std::vector<std::wstring>> items(HWND window) {
    PostMessageW(window, RegisterWindowMessageW(kMenuProbeMessage), GetCurrentProcessId(), 0);
    if (WaitForSingleObject(ready_.get(), 10000) != WAIT_OBJECT_0) return std::nullopt;
    const auto* view = static_cast<const wchar_t*>(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) return std::nullopt;
    std::wstring text(view);
    UnmapViewOfFile(view);
    std::vector<std::wstring> out;
    for (size_t start = 0, end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    return out;
  }

 private:
  platform::win32::Handle mapping_;
  platform::win32::Handle ready_;
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

inline bool tray_icon_present(HWND tray_window) {
  // Changing nothing of it succeeds only while the icon is there.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray_window;
  data.uID = kTrayIconId;
  return Shell_NotifyIconW(NIM_MODIFY, &data);
}

inline bool menu_open(DWORD process) {
  for (HWND popup : windows_of(process, L"#32768")) {
    if (IsWindowVisible(popup)) return true;
  }
  return false;
}

// Opens the tray menu as a right click on the icon does; its items.
inline std::vector<std::wstring> open_tray_menu(HWND tray) {
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(tray, &process);
  PostMessageW(tray, kTrayIconMessage, kTrayIconId, WM_RBUTTONUP);
  EXPECT_TRUE(wait_until([&] { return menu_open(process); })) << "the tray menu did not open";
  MenuProbe probe(thread);
  EXPECT_TRUE(probe.placed()) << platform::win32::error_text(GetLastError());
  auto items = probe.items(tray);
  EXPECT_TRUE(items.has_value()) << "the menu could not be read";
  return items.value_or(std::vector<std::wstring>{});
}

// Chooses an item of the open tray menu with the keyboard, as the user may.
inline void choose(HWND tray, const std::vector<std::wstring>& menu, const std::wstring& label) {
  int downs = 0;
  for (const auto& item : menu) {
    if (!item.empty()) ++downs;
    if (item == label) break;
  }
  for (int i = 0; i < downs; ++i) post_key(tray, VK_DOWN);
  post_key(tray, VK_RETURN);
}

}  // namespace win32_test
