// A stand-in for the WebView2 runtime's library, for the tests under Wine:
// its environment entry records how it was called and answers later, from the
// caller's message loop, that no environment could be made. It calls the
// handler through raw vtable slots, independently of the program's own
// declarations.
#include <windows.h>
#include <objbase.h>

#include "fake_call.h"

namespace {

FakeRuntimeCall last_call{};
IUnknown* pending = nullptr;

// A completion handler's Invoke comes right after IUnknown's three methods.
using InvokeFn = HRESULT(STDMETHODCALLTYPE*)(IUnknown* self, HRESULT result, void* environment);

void CALLBACK answer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  IUnknown* handler = pending;
  pending = nullptr;
  if (!handler) return;
  auto invoke = reinterpret_cast<InvokeFn>((*reinterpret_cast<void***>(handler))[3]);
  invoke(handler, kFakeRuntimeError, nullptr);
  last_call.answered = true;
  handler->Release();
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, const wchar_t* user_data_folder, IUnknown* options,
    IUnknown* handler) {
  ++last_call.calls;
  last_call.check_running_instance = check_running_instance;
  last_call.runtime_type = runtime_type;
  lstrcpynW(last_call.user_data_folder, user_data_folder ? user_data_folder : L"", MAX_PATH);
  last_call.had_options = options != nullptr;
  last_call.answered = false;
  if (!handler) return E_POINTER;
  handler->AddRef();
  pending = handler;
  SetTimer(nullptr, 0, 10, answer);
  return S_OK;
}

extern "C" __declspec(dllexport) const FakeRuntimeCall* fake_runtime_last_call() { return &last_call; }
