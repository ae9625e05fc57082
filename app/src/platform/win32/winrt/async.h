#pragma once
// Asynchronous operations of the Windows Runtime (IAsyncOperation<T>) and the
// program's one way of waiting for them: bounded, on a worker thread of the
// multithreaded apartment. A wait that runs out counts as a failure, so one
// stuck operation never holds a thread (or a lock around the wait) for long.
//
// A result type T names its ABI type and its signature (see pinterface.h):
//   struct T { using abi = ISomething*; static constexpr char signature[] = "..."; };
#include <windows.h>
#include <asyncinfo.h>
#include <inspectable.h>

#include <atomic>
#include <chrono>

#include "platform/win32/com.h"
#include "platform/win32/winrt/pinterface.h"

namespace platform::win32::winrt {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

constexpr GUID to_guid(const Iid& iid) {
  return GUID{iid.data1, iid.data2, iid.data3,
              {iid.data4[0], iid.data4[1], iid.data4[2], iid.data4[3], iid.data4[4], iid.data4[5], iid.data4[6],
               iid.data4[7]}};
}
constexpr GUID guid(std::string_view text) { return to_guid(parse_iid(text)); }

// Ids that mingw-w64 declares but its libraries do not define.
inline constexpr GUID kIInspectableId = guid("af86e2e0-b12d-4c6a-9c5a-d7aa65101e90");
inline constexpr GUID kIAsyncInfoId = guid("00000036-0000-0000-c000-000000000046");

// Result types that are not interfaces.
struct UInt32 {
  using abi = UINT32;
  static constexpr char signature[] = "u4";
};
struct Boolean {
  using abi = boolean;
  static constexpr char signature[] = "b1";
};

template <class T>
struct IAsyncOperation;

template <class T>
struct IAsyncOperationCompletedHandler : IUnknown {
  static constexpr auto signature = pinterface(kAsyncOperationCompletedHandlerId, T::signature);
  static constexpr GUID iid = to_guid(signature_iid(signature.view()));
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) = 0;
};

template <class T>
struct IAsyncOperation : IInspectable {
  static constexpr auto signature = pinterface(kAsyncOperationId, T::signature);
  static constexpr GUID iid = to_guid(signature_iid(signature.view()));
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<T>* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<T>** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(typename T::abi* result) = 0;
};

// The program's instantiations with plain results, as the SDK publishes them.
static_assert(published_as<IAsyncOperation<UInt32>>("ef60385f-be78-584b-aaef-7829ada2b0de"));
static_assert(published_as<IAsyncOperationCompletedHandler<UInt32>>("9343b6e7-e3d2-5e4a-ab2d-2bce4919a6a4"));
static_assert(published_as<IAsyncOperation<Boolean>>("cdb5efb3-5788-509d-9be1-71ccb8a3362a"));
static_assert(published_as<IAsyncOperationCompletedHandler<Boolean>>("c1d3d1a2-ae17-5a5f-b5a2-bdcc8844889a"));

// How long any one operation is waited for.
inline constexpr std::chrono::milliseconds kWaitLimit{5000};

// One bound shared by several waits, each of which waits at most what is
// left of it.
class Deadline {
 public:
  static Deadline after(std::chrono::milliseconds budget) {
    return Deadline(std::chrono::steady_clock::now() + budget);
  }
  explicit Deadline(std::chrono::steady_clock::time_point end) : end_(end) {}
  // What is left, rounded up to a whole millisecond; nothing once it passed.
  std::chrono::milliseconds left() const;

 private:
  std::chrono::steady_clock::time_point end_;
};

// The answer when a wait runs out.
inline constexpr HRESULT kWaitTimedOut = HRESULT_FROM_WIN32(ERROR_TIMEOUT);

// An event that a completion handler sets; shared between the handler, which
// the operation may call (or release) long after a wait gave up, and the waiter.
class CompletionEvent {
 public:
  CompletionEvent();
  ~CompletionEvent();
  CompletionEvent(const CompletionEvent&) = delete;
  CompletionEvent& operator=(const CompletionEvent&) = delete;
  void set();
  bool wait(std::chrono::milliseconds limit);

 private:
  HANDLE event_;
};

// The completion handler: a heap object with its own references, agile, so
// the runtime calls it on whichever thread completes the operation.
template <class T>
class CompletionHandler final : public IAsyncOperationCompletedHandler<T> {
 public:
  static ComPtr<CompletionHandler> make() { return ComPtr<CompletionHandler>::adopt(new CompletionHandler()); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (!out) return E_POINTER;
    if (wanted == IID_IUnknown || wanted == IAsyncOperationCompletedHandler<T>::iid || wanted == kAgileObject) {
      *out = static_cast<IAsyncOperationCompletedHandler<T>*>(this);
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
  HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>*, AsyncStatus) override {
    done_.set();
    return S_OK;
  }

  bool wait(std::chrono::milliseconds limit) { return done_.wait(limit); }

 private:
  static constexpr GUID kAgileObject = guid("94ea2b94-e9cc-49e0-c0ff-ee64ca8f5b90");
  CompletionHandler() = default;
  ~CompletionHandler() = default;  // through Release only

  CompletionEvent done_;
  std::atomic<ULONG> references_{1};
};

// S_OK when this thread may wait: it is not in a single-threaded apartment,
// whose calls would be held up while it blocks.
HRESULT check_waiting_thread();
// The outcome of a finished operation from its IAsyncInfo: S_OK when it
// completed, else its error code (E_ABORT when it was cancelled).
HRESULT finished_status(IAsyncInfo* info);
// Asks a running operation to stop.
void cancel(IAsyncInfo* info);

// Waits at most `limit` for `operation` and takes its result. Any failure,
// a time-out included (kWaitTimedOut, the operation then cancelled), is
// answered as an HRESULT; `result` is set only on success.
template <class T>
HRESULT await(IAsyncOperation<T>* operation, typename T::abi* result, std::chrono::milliseconds limit = kWaitLimit) {
  if (!operation || !result) return E_POINTER;
  HRESULT hr = check_waiting_thread();
  if (FAILED(hr)) return hr;
  ComPtr<IAsyncInfo> info;
  hr = operation->QueryInterface(kIAsyncInfoId, reinterpret_cast<void**>(info.put()));
  if (FAILED(hr)) return hr;
  AsyncStatus status = AsyncStatus::Started;
  hr = info->get_Status(&status);
  if (FAILED(hr)) return hr;
  if (status == AsyncStatus::Started) {
    auto handler = CompletionHandler<T>::make();
    hr = operation->put_Completed(handler.get());
    if (FAILED(hr)) return hr;
    if (!handler->wait(limit)) {
      cancel(info.get());
      return kWaitTimedOut;
    }
  }
  hr = finished_status(info.get());
  if (FAILED(hr)) return hr;
  return operation->GetResults(result);
}

// Waits for `operation` at most what is left of `deadline` (as above).
template <class T>
HRESULT await(IAsyncOperation<T>* operation, typename T::abi* result, const Deadline& deadline) {
  return await(operation, result, deadline.left());
}

#pragma GCC diagnostic pop

}  // namespace platform::win32::winrt
