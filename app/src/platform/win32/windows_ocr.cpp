/*
 * Turns a BGRA pixel buffer into lines of text with the Windows Runtime OCR engine for the user's
 * profile languages. recognize copies the bytes into a runtime buffer through a data writer, wraps
 * that buffer in a premultiplied BGRA software bitmap, starts an asynchronous recognition and
 * waits for it, then reads each line's text as UTF-8. Each failing step returns at once with the
 * text of its HRESULT. Both entry points join the multithreaded apartment on the calling thread
 * first.
 */
#include "platform/win32/windows_ocr.h"

#include <chrono>

#include "base/utf8.h"
#include "platform/win32/com.h"
#include "platform/win32/ocr_abi.h"
#include "platform/win32/text.h"
#include "platform/win32/winrt/activation.h"
#include "platform/win32/winrt/async.h"
#include "platform/win32/winrt/hstring.h"

namespace platform::win32 {

namespace {

using namespace ocr;

// A recognition that has not ended by then is given up (and cancelled).
constexpr std::chrono::milliseconds kRecognizeLimit{10'000};
// "No engine for the user's languages" has no code of its own.
constexpr HRESULT kNoEngine = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// Every Windows Runtime call path joins the multithreaded apartment first.
void join_multithreaded_apartment() {
  // The lambda runs once per thread, so CoInitializeEx is tried only on a thread's first call; its
  // result is ignored, so a thread already in another apartment goes on as it is.
  thread_local const bool joined = [] {
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return true;
  }();
  (void)joined;
}

host::Error failed(HRESULT hr) { return host::fail(hresult_text(hr)); }

}  // namespace

std::optional<uint32_t> WindowsOcr::max_dimension() {
  join_multithreaded_apartment();
  auto statics = winrt::factory_of<IOcrEngineStatics>(kOcrEngineClass);
  UINT32 value = 0;
  // A failed factory lookup, a failed read and a reported maximum of zero all give "no known
  // limit".
  if (!statics || FAILED(statics->get_MaxImageDimension(&value)) || value == 0) return std::nullopt;
  return value;
}

host::Result<std::vector<std::string>> WindowsOcr::recognize(std::span<const uint8_t> bgra, uint32_t width,
                                                             uint32_t height, const std::string&) {
  join_multithreaded_apartment();
  if (HRESULT hr = winrt::check_waiting_thread(); FAILED(hr)) return failed(hr);
  HRESULT hr = S_OK;

  auto writer = winrt::activate<IDataWriter>(kDataWriterClass, &hr);
  if (!writer) return failed(hr);
  if (FAILED(hr = writer->WriteBytes(static_cast<UINT32>(bgra.size()), const_cast<BYTE*>(bgra.data())))) {
    return failed(hr);
  }
  ComPtr<IBuffer> buffer;
  if (FAILED(hr = writer->DetachBuffer(buffer.put()))) return failed(hr);

  auto bitmaps = winrt::factory_of<ISoftwareBitmapStatics>(kSoftwareBitmapClass, &hr);
  if (!bitmaps) return failed(hr);
  ComPtr<ISoftwareBitmap> bitmap;
  if (FAILED(hr = bitmaps->CreateCopyWithAlphaFromBuffer(buffer.get(), kBgra8, static_cast<INT32>(width),
                                                          static_cast<INT32>(height), kPremultiplied, bitmap.put()))) {
    return failed(hr);
  }

  auto engines = winrt::factory_of<IOcrEngineStatics>(kOcrEngineClass, &hr);
  if (!engines) return failed(hr);
  ComPtr<IOcrEngine> engine;
  if (FAILED(hr = engines->TryCreateFromUserProfileLanguages(engine.put()))) return failed(hr);
  // A successful call can still leave the engine empty when no profile language has one, so that
  // case is reported as kNoEngine.
  if (!engine) return failed(kNoEngine);

  ComPtr<IAsyncOperation<OcrResultType>> operation;
  if (FAILED(hr = engine->RecognizeAsync(bitmap.get(), operation.put()))) return failed(hr);
  ComPtr<IOcrResult> result;
  // A success that brings no result object is still treated as a failure below.
  if (FAILED(hr = winrt::await<OcrResultType>(operation.get(), result.put(), kRecognizeLimit))) return failed(hr);
  if (!result) return failed(E_POINTER);

  ComPtr<IOcrLineView> lines;
  if (FAILED(hr = result->get_Lines(lines.put()))) return failed(hr);
  UINT32 count = 0;
  if (FAILED(hr = lines->get_Size(&count))) return failed(hr);
  std::vector<std::string> out;
  // Lines keep the engine's order; a failed read of any line discards those already read.
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<IOcrLine> line;
    if (FAILED(hr = lines->GetAt(i, line.put()))) return failed(hr);
    winrt::HString text;
    if (FAILED(hr = line->get_Text(text.put()))) return failed(hr);
    out.push_back(text.utf8());
  }
  return out;
}

}  // namespace platform::win32
