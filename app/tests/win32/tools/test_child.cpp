// A child process for the tests of the process layer, and the stand-in for
// Windows PowerShell in the brightness tests. What it does depends on the
// environment variable PELMORAN_TEST_CHILD:
//   args     writes each argument as "[arg]" (UTF-8) and exits with 3
//   handle   argument 1 is a handle value: writes "inherited" or "not inherited"
//   flood    writes 1 MB to standard error, then 1 MB to standard output
//   cwd      writes the current folder
//   env      writes the value of the variable named by argument 1, or "(unset)"
//   hang     reads one line, then never answers
//   pid      writes its process id to the file named by PELMORAN_TEST_PID_FILE,
//            then waits forever
//   parent   starts itself in the mode "pid" with its own standard handles
//            (the child holds its output open), then waits forever
//   (other)  the brightness helper's protocol: "g" answers
//            PELMORAN_TEST_BRIGHTNESS (or 37), anything else "ok"; it ends at
//            the end of its input. Its arguments go to the file named by
//            PELMORAN_TEST_ARGS_FILE, one a line.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void put(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::string mode = env("PELMORAN_TEST_CHILD", "");
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (mode == "args") {
    for (int i = 1; i < argc; ++i) {
      put(out, "[");
      put(out, utf8(argv[i]));
      put(out, "]");
    }
    return 3;
  }
  if (mode == "handle") {
    const auto value = static_cast<uintptr_t>(std::stoull(utf8(argv[1])));
    DWORD flags = 0;
    put(out, GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "inherited" : "not inherited");
    return 0;
  }
  if (mode == "flood") {
    const std::string block(1000000, 'x');
    put(GetStdHandle(STD_ERROR_HANDLE), block);
    put(out, block);
    return 0;
  }
  if (mode == "env") {
    const char* value = argc > 1 ? std::getenv(utf8(argv[1]).c_str()) : nullptr;
    put(out, value ? value : "(unset)");
    return 0;
  }
  if (mode == "cwd") {
    wchar_t dir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, dir);
    put(out, utf8(dir));
    return 0;
  }
  if (mode == "parent") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    SetEnvironmentVariableA("PELMORAN_TEST_CHILD", "pid");
    std::wstring line = L"\"" + std::wstring(self) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) return 9;
    Sleep(INFINITE);
  }
  if (mode == "pid") {
    const std::string pid_file = env("PELMORAN_TEST_PID_FILE", "");
    const std::string temp = pid_file + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
      std::fprintf(f, "%lu", GetCurrentProcessId());
      std::fclose(f);
      MoveFileExA(temp.c_str(), pid_file.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    Sleep(INFINITE);
  }
  const std::string args_file = env("PELMORAN_TEST_ARGS_FILE", "");
  if (!args_file.empty()) {
    if (FILE* f = std::fopen(args_file.c_str(), "wb")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", utf8(argv[i]).c_str());
      std::fclose(f);
    }
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (mode == "hang") Sleep(INFINITE);
    put(out, line == "g" ? env("PELMORAN_TEST_BRIGHTNESS", "37") : std::string("ok"));
    put(out, "\r\n");
  }
  return 0;
}
