#pragma once
// A variable of this process's environment, set while the object lives (the
// processes started meanwhile inherit it) and then put back as it was.
#include <windows.h>

#include <optional>
#include <string>

namespace platform::win32 {

class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    if (const DWORD size = GetEnvironmentVariableW(name, nullptr, 0); size > 0) {
      std::wstring previous(size, L'\0');
      previous.resize(GetEnvironmentVariableW(name, previous.data(), size));
      previous_ = std::move(previous);
    }
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

}  // namespace platform::win32
