// Reads and drives the installer's and uninstaller's windows for the package
// tests, as a user would see and click them. Reads commands one a line until
// its input ends (one process for many looks: a Wine process is slow to
// start) and answers each with one line:
//   show
//     a JSON array with one object per visible dialog window whose title names
//     Pelmoran (the wizard, a message box): its process id, its handle and what
//     the wizard probe (wizard_probe.h) reads inside it.
//   click <window handle> <control id>
//     clicks the visible control with that id in that window: "ok" or "failed".
//   type <window handle> <control id> <text>
//     puts the text (UTF-8, the rest of the line) into the visible control with
//     that id, as typing it would: "ok" or "failed".
//   lock
//     takes every right to the running Pelmoran's process (the owner of its
//     instance window) from everyone, so that no other program of the user's
//     can open it, as with a copy started with administrator rights: "ok" or
//     "failed".
#include <windows.h>
#include <aclapi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "wizard_probe.h"

namespace {

using platform::win32::Handle;

std::vector<HWND> pelmoran_dialogs() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND hwnd, LPARAM list) {
        wchar_t cls[16] = {};
        wchar_t title[256] = {};
        GetClassNameW(hwnd, cls, 16);
        GetWindowTextW(hwnd, title, 256);
        if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770" && std::wstring(title).find(L"Pelmoran") != std::wstring::npos) {
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the probe reads inside `window`'s own thread, or "" when the thread does
// not answer (it is busy, or the window went away).
std::string probe(HWND window, HMODULE library, HOOKPROC hook) {
  const DWORD self = GetCurrentProcessId();
  Handle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kWizardProbeBytes,
                                    wizard_probe_mapping(self).c_str()));
  Handle ready(CreateEventW(nullptr, FALSE, FALSE, wizard_probe_ready(self).c_str()));
  if (!mapping || !ready) return {};
  HHOOK placed = SetWindowsHookExW(WH_GETMESSAGE, hook, library, GetWindowThreadProcessId(window, nullptr));
  if (!placed) return {};
  std::string json;
  if (PostMessageW(window, RegisterWindowMessageW(kWizardProbeMessage), self, 0) &&
      WaitForSingleObject(ready.get(), 10000) == WAIT_OBJECT_0) {
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (view) {
      json = view;
      UnmapViewOfFile(view);
    }
  }
  UnhookWindowsHookEx(placed);
  return json;
}

struct Probe {
  HMODULE library = nullptr;
  HOOKPROC hook = nullptr;
};

Probe load_probe() {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const auto dll = std::filesystem::path(exe).parent_path() / L"pelmoran_test_wizard_probe.dll";
  Probe probe;
  probe.library = LoadLibraryW(dll.c_str());
  if (probe.library) {
    probe.hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe.library, kWizardProbeHook)));
  }
  if (!probe.hook) std::fprintf(stderr, "cannot load %ls\n", dll.c_str());
  return probe;
}

std::string show(HMODULE library, HOOKPROC hook) {
  std::string out = "[";
  for (HWND window : pelmoran_dialogs()) {
    const std::string seen = probe(window, library, hook);
    if (seen.size() < 2) continue;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (out.size() > 1) out += ",";
    out += "{\"pid\":" + std::to_string(pid) + ",\"hwnd\":\"" +
           std::to_string(reinterpret_cast<uintptr_t>(window)) + "\"," + seen.substr(1);
  }
  return out + "]\n";
}

HWND visible_control(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  if (!control || !IsWindowVisible(control)) {
    control = nullptr;
    struct Search {
      int id;
      HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) {
          auto* s = reinterpret_cast<Search*>(data);
          if (GetDlgCtrlID(child) != s->id || !IsWindowVisible(child)) return TRUE;
          s->found = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    control = search.found;
  }
  return control;
}

int click(HWND window, int id) {
  HWND control = visible_control(window, id);
  return control && PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
}

// WM_SETTEXT, as typing does, makes the edit control tell its page (EN_CHANGE).
int type(HWND window, int id, const std::string& text) {
  HWND control = visible_control(window, id);
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (!control || length <= 0) return 1;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  return SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str())) ? 0 : 1;
}

int lock_running_pelmoran() {
  const HWND instance = FindWindowExW(HWND_MESSAGE, nullptr, L"Pelmoran.Dispatch", L"com.pelmoran.toolbox");
  DWORD pid = 0;
  if (!instance || !GetWindowThreadProcessId(instance, &pid)) return 1;
  Handle process(OpenProcess(WRITE_DAC, FALSE, pid));
  ACL nobody;
  if (!process || !InitializeAcl(&nobody, sizeof nobody, ACL_REVISION)) return 1;
  return SetSecurityInfo(process.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                         nullptr, nullptr, &nobody, nullptr) == ERROR_SUCCESS
             ? 0
             : 1;
}

HWND window_of(const char* text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 10)));
}

int serve() {
  const Probe probe = load_probe();
  if (!probe.hook) return 1;
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    char window[32] = {};
    int id = 0;
    int at = 0;
    std::string answer;
    if (std::string(line).rfind("show", 0) == 0) {
      answer = show(probe.library, probe.hook);
    } else if (std::sscanf(line, "type %31s %d %n", window, &id, &at) == 2 && at > 0) {
      std::string text(line + at);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      answer = type(window_of(window), id, text) == 0 ? "ok\n" : "failed\n";
    } else if (std::sscanf(line, "click %31s %d", window, &id) == 2) {
      answer = click(window_of(window), id) == 0 ? "ok\n" : "failed\n";
    } else if (std::string(line).rfind("lock", 0) == 0) {
      answer = lock_running_pelmoran() == 0 ? "ok\n" : "failed\n";
    } else {
      answer = "unknown\n";
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main() { return serve(); }
