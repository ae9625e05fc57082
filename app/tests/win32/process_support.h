#pragma once
// Other processes for the tests: the program itself and the small tools built
// beside the tests, started by full path and ended when the test is done.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/handle.h"

namespace win32_test {

// The folder of the test executable, where the program and the tools are built.
inline std::filesystem::path build_folder() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return std::filesystem::path(exe).parent_path();
}

inline bool running_under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Polls `done` until it holds or `ms` pass; dispatches this thread's messages
// meanwhile, so windows of this thread go on answering.
inline bool wait_until(const std::function<bool()>& done, DWORD ms = 10000) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
}

// A started process; one still running when the object goes is ended.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { end(); }
  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    end();
    process_ = std::move(other.process_);
    id_ = other.id_;
    thread_id_ = other.thread_id_;
    return *this;
  }

  // Empty (see started()) when the system cannot start it.
  static ChildProcess start(const std::filesystem::path& exe, const std::wstring& arguments = L"") {
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ChildProcess child;
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      return child;
    }
    platform::win32::Handle thread(info.hThread);
    child.process_ = platform::win32::Handle(info.hProcess);
    child.id_ = info.dwProcessId;
    child.thread_id_ = info.dwThreadId;
    return child;
  }

  bool started() const { return static_cast<bool>(process_); }
  DWORD id() const { return id_; }
  DWORD main_thread_id() const { return thread_id_; }
  HANDLE handle() const { return process_.get(); }

  bool running() const { return started() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

  // The exit code once the process has ended, waiting up to `ms`; none while
  // it runs on.
  std::optional<DWORD> wait(DWORD ms) const {
    if (!started() || WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
    return code;
  }

  void end() {
    if (running()) {
      TerminateProcess(process_.get(), 255);
      WaitForSingleObject(process_.get(), 10000);
    }
    process_.reset();
  }

 private:
  platform::win32::Handle process_;
  DWORD id_ = 0;
  DWORD thread_id_ = 0;
};

// Keys pressed and let go on the keyboard, in that order: each pair is a
// virtual key and whether it goes up.
inline void send_keys(std::initializer_list<std::pair<WORD, bool>> strokes) {
  std::vector<INPUT> inputs;
  for (const auto& [vk, up] : strokes) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The top-level windows of one class that belong to a process.
inline std::vector<HWND> windows_of(DWORD process, const std::wstring& class_name) {
  struct Search {
    DWORD process;
    const std::wstring& class_name;
    std::vector<HWND> found;
  } search{process, class_name, {}};
  EnumWindows(
      [](HWND hwnd, LPARAM param) {
        auto& s = *reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t name[128] = {};
        GetClassNameW(hwnd, name, 128);
        if (owner == s.process && s.class_name == name) s.found.push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Ctrl+Alt+`key` held by a process of its own, as another program holds it.
class HeldHotKey {
 public:
  explicit HeldHotKey(char key) {
    static int count = 0;
    const std::wstring base = L"Local\\pelmoran-test-hotkey-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++count);
    ready_ = platform::win32::Handle(CreateEventW(nullptr, TRUE, FALSE, (base + L"-ready").c_str()));
    release_ = platform::win32::Handle(CreateEventW(nullptr, TRUE, FALSE, (base + L"-release").c_str()));
    holder_ = ChildProcess::start(build_folder() / L"pelmoran_test_hotkey_holder.exe",
                                  std::wstring(1, static_cast<wchar_t>(key)) + L" " + base + L"-ready " + base +
                                      L"-release");
    if (!holder_.started()) return;
    const HANDLE either[] = {ready_.get(), holder_.handle()};
    held_ = WaitForMultipleObjects(2, either, FALSE, 10000) == WAIT_OBJECT_0;
  }
  bool held() const { return held_; }
  // Lets the key go; the holder's exit code.
  std::optional<DWORD> release() {
    SetEvent(release_.get());
    return holder_.wait(10000);
  }

 private:
  platform::win32::Handle ready_;
  platform::win32::Handle release_;
  ChildProcess holder_;
  bool held_ = false;
};

}  // namespace win32_test
