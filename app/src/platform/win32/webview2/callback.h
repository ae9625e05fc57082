#pragma once
// The program's WebView2 handlers: small COM objects that hand each Invoke to
// a function. A fault in the function is reported as a panic and answered
// with E_FAIL: no exception crosses into the runtime.
#include <atomic>
#include <functional>
#include <utility>

#include "host/panic.h"
#include "platform/win32/com.h"
#include "platform/win32/webview2/abi.h"

namespace platform::win32::webview2 {

// The interfaces have no destructor slot (see abi.h): a handler is deleted by
// its own Release only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class Interface>
class Callback final : public Interface {
 public:
  using First = typename Interface::First;
  using Second = typename Interface::Second;
  using Function = std::function<HRESULT(First, Second)>;

  static ComPtr<Interface> make(Function function) {
    return ComPtr<Interface>::adopt(new Callback(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (!out) return E_POINTER;
    if (wanted == IID_IUnknown || wanted == Interface::iid) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    HRESULT result = E_FAIL;
    host::run_guarded([&] { result = function_(first, second); });
    return result;
  }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}
  ~Callback() = default;  // through Release only

  Function function_;
  std::atomic<ULONG> references_{1};
};

#pragma GCC diagnostic pop

}  // namespace platform::win32::webview2
