#pragma once
// What the stand-in runtime library (embedded_browser.cpp) records of the
// last call of its environment entry, read by the tests through its export
// "fake_runtime_last_call".
#include <windows.h>

struct FakeRuntimeCall {
  int calls;
  bool check_running_instance;
  int runtime_type;
  wchar_t user_data_folder[MAX_PATH];
  bool had_options;
  bool answered;  // the completion handler has been invoked
};

// The error the stand-in answers with.
inline constexpr HRESULT kFakeRuntimeError = static_cast<HRESULT>(0x80070005);  // access denied
