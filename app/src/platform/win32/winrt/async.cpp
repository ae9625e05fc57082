/*
 * Implements the waiting pieces that await() in async.h combines: a manual-reset event that the
 * completion handler sets, a deadline on the steady clock, the apartment check made before
 * blocking, and the mapping of a finished operation's status to one HRESULT.
 */
#include "platform/win32/winrt/async.h"

namespace platform::win32::winrt {

// Manual-reset and created unset, so once set, every later wait returns at once; if creation
// fails, event_ stays null, set does nothing and wait reports a time-out.
CompletionEvent::CompletionEvent() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CompletionEvent::~CompletionEvent() {
  if (event_) CloseHandle(event_);
}

void CompletionEvent::set() {
  if (event_) SetEvent(event_);
}

bool CompletionEvent::wait(std::chrono::milliseconds limit) {
  if (!event_) return false;
  return WaitForSingleObject(event_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
}

std::chrono::milliseconds Deadline::left() const {
  const auto now = std::chrono::steady_clock::now();
  if (now >= end_) return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(end_ - now);
}

HRESULT check_waiting_thread() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA))
    return RPC_E_WRONG_THREAD;
  return S_OK;
}

HRESULT finished_status(IAsyncInfo* info) {
  AsyncStatus status = AsyncStatus::Started;
  HRESULT hr = info->get_Status(&status);
  if (FAILED(hr)) return hr;
  switch (status) {
    case AsyncStatus::Completed:
      return S_OK;
    case AsyncStatus::Error: {
      HRESULT code = E_FAIL;
      // An Error status whose code cannot be read, or reads as success, still answers E_FAIL, so a
      // failed operation is never taken as done.
      if (FAILED(info->get_ErrorCode(&code)) || SUCCEEDED(code)) code = E_FAIL;
      return code;
    }
    case AsyncStatus::Canceled:
      return E_ABORT;
    default:
      return E_UNEXPECTED;
  }
}

void cancel(IAsyncInfo* info) { info->Cancel(); }

}  // namespace platform::win32::winrt
