/*
 * Lets the program run Windows OCR through raw COM calls. Pixel bytes go into a DataWriter, whose
 * detached IBuffer is copied into a SoftwareBitmap by the bitmap statics. The bitmap goes to an
 * OcrEngine made for the user's profile languages, and the lines of the finished OcrResult are
 * read back as text. Each interface carries the iid that QueryInterface or a factory lookup needs.
 * The iids of the parameterized interfaces are computed at compile time from their signatures, and
 * static_asserts hold them to the published values, so a wrong signature stops the build instead
 * of failing at run time.
 */
#pragma once
// Windows.Media.Ocr and what feeds it (a DataWriter's buffer, a
// SoftwareBitmap), declared from the documented ABI (mingw-w64 has none).
// Each interface lists its own methods in vtable order up to the last one the
// program calls; a method never called keeps its slot under an "unused_" name.
#include <windows.h>
#include <inspectable.h>

#include "platform/win32/winrt/async.h"

namespace platform::win32::ocr {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

using winrt::guid;
using winrt::IAsyncOperation;

// Full runtime class names. The runtime finds classes by these exact strings, so a typo fails only
// when the class is looked up.
inline constexpr wchar_t kDataWriterClass[] = L"Windows.Storage.Streams.DataWriter";
inline constexpr wchar_t kSoftwareBitmapClass[] = L"Windows.Graphics.Imaging.SoftwareBitmap";
inline constexpr wchar_t kOcrEngineClass[] = L"Windows.Media.Ocr.OcrEngine";

// BitmapPixelFormat.Bgra8 and BitmapAlphaMode.Premultiplied.
inline constexpr INT32 kBgra8 = 87;
// These go as the format and alpha arguments of CreateCopyWithAlphaFromBuffer. Bgra8 is four bytes
// per pixel, so a 100 by 50 image needs a 20000-byte buffer.
inline constexpr INT32 kPremultiplied = 0;

// Never called directly, only passed from DetachBuffer to CreateCopyWithAlphaFromBuffer, so it
// declares no methods of its own.
struct IBuffer : IInspectable {
  static constexpr GUID iid = guid("905a0fe0-bc53-11df-8c49-001e4fc686da");
};

struct IDataWriter : IInspectable {
  static constexpr GUID iid = guid("64b89265-d341-4922-b38a-dd4af8808c4e");
  // The unused slots are never called, so only their position matters. Removing or reordering one
  // moves WriteBytes and DetachBuffer onto the wrong vtable entries.
  virtual void STDMETHODCALLTYPE unused_get_UnstoredBufferLength() = 0;
  virtual void STDMETHODCALLTYPE unused_get_UnicodeEncoding() = 0;
  virtual void STDMETHODCALLTYPE unused_put_UnicodeEncoding() = 0;
  virtual void STDMETHODCALLTYPE unused_get_ByteOrder() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ByteOrder() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteByte() = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteBytes(UINT32 count, BYTE* bytes) = 0;
  virtual void STDMETHODCALLTYPE unused_WriteBuffer() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteBufferRange() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteBoolean() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteGuid() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteInt16() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteInt32() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteInt64() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteUInt16() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteUInt32() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteUInt64() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteSingle() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteDouble() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteDateTime() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteTimeSpan() = 0;
  virtual void STDMETHODCALLTYPE unused_WriteString() = 0;
  virtual void STDMETHODCALLTYPE unused_MeasureString() = 0;
  virtual void STDMETHODCALLTYPE unused_StoreAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_FlushAsync() = 0;
  // Hands over the bytes written so far as an IBuffer, and the caller owns the returned reference.
  virtual HRESULT STDMETHODCALLTYPE DetachBuffer(IBuffer** buffer) = 0;
};

// Only passed from the statics to RecognizeAsync, so only its iid is needed.
struct ISoftwareBitmap : IInspectable {
  static constexpr GUID iid = guid("689e0708-7eef-483f-963f-da938818e073");
};

struct ISoftwareBitmapStatics : IInspectable {
  static constexpr GUID iid = guid("df0385db-672f-4a9d-806e-c2442f343e86");
  virtual void STDMETHODCALLTYPE unused_Copy() = 0;
  virtual void STDMETHODCALLTYPE unused_Convert() = 0;
  virtual void STDMETHODCALLTYPE unused_ConvertWithAlpha() = 0;
  virtual void STDMETHODCALLTYPE unused_CreateCopyFromBuffer() = 0;
  // The bitmap is a copy, so the source buffer can be released once this returns.
  virtual HRESULT STDMETHODCALLTYPE CreateCopyWithAlphaFromBuffer(IBuffer* source, INT32 format, INT32 width,
                                                                  INT32 height, INT32 alpha,
                                                                  ISoftwareBitmap** bitmap) = 0;
};

struct IOcrLine : IInspectable {
  static constexpr GUID iid = guid("0043a16f-e31f-3a24-899c-d444bd088124");
  virtual void STDMETHODCALLTYPE unused_get_Words() = 0;
  // The HSTRING belongs to the caller, who must delete it. Words is the slot before it.
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* text) = 0;
};

// IVectorView<OcrLine>.
struct IOcrLineView : IInspectable {
  // IVectorView's parameterized GUID applied to the OcrLine runtime class. The iid below is
  // derived from this text, so it must match the metadata character for character.
  static constexpr auto signature =
      winrt::pinterface("{bbe1fa4c-b0e3-4583-baef-1f1b2e483e56}",
                        "rc(Windows.Media.Ocr.OcrLine;{0043a16f-e31f-3a24-899c-d444bd088124})");
  static constexpr GUID iid = winrt::to_guid(winrt::signature_iid(signature.view()));
  // GetAt and get_Size are IVectorView's first two methods, so no unused slot precedes them. The
  // index must be below the size.
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IOcrLine** line) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};

// Holds the computed iid to the one the SDK publishes for this vector view.
static_assert(winrt::published_as<IOcrLineView>("60c76eac-8875-5ddb-a19b-65a3936279ea"));

struct IOcrResult : IInspectable {
  static constexpr GUID iid = guid("9bd235b2-175b-3d6a-92e2-388c206e2f63");
  virtual HRESULT STDMETHODCALLTYPE get_Lines(IOcrLineView** lines) = 0;
};

// Not an interface but a descriptor for the async templates. It gives the ABI type of the result
// and the signature from which the operation's and the handler's iids are derived.
struct OcrResultType {
  using abi = IOcrResult*;
  static constexpr char signature[] = "rc(Windows.Media.Ocr.OcrResult;{9bd235b2-175b-3d6a-92e2-388c206e2f63})";
};

// The operation that answers it, as the SDK publishes it.
static_assert(winrt::published_as<IAsyncOperation<OcrResultType>>("c7d7118e-ae36-59c0-ac76-7badee711c8b"));
static_assert(winrt::published_as<winrt::IAsyncOperationCompletedHandler<OcrResultType>>(
    "989c1371-444a-5e7e-b197-9eaaf9d2829a"));

struct IOcrEngine : IInspectable {
  static constexpr GUID iid = guid("5a14bc41-5b76-3140-b680-8825562683ac");
  // Starts recognition and returns at once. The lines arrive through the operation's result.
  virtual HRESULT STDMETHODCALLTYPE RecognizeAsync(ISoftwareBitmap* bitmap,
                                                   IAsyncOperation<OcrResultType>** operation) = 0;
};

struct IOcrEngineStatics : IInspectable {
  static constexpr GUID iid = guid("5bffa85a-3384-3540-9940-699120d428a8");
  // The largest width or height the engine accepts, so a caller can check or scale a bitmap before
  // recognizing it.
  virtual HRESULT STDMETHODCALLTYPE get_MaxImageDimension(UINT32* value) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AvailableRecognizerLanguages() = 0;
  virtual void STDMETHODCALLTYPE unused_IsLanguageSupported() = 0;
  virtual void STDMETHODCALLTYPE unused_TryCreateFromLanguage() = 0;
  // Can succeed yet leave the engine null when none of the user's languages has a recognizer, so a
  // success HRESULT alone does not prove an engine exists.
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine** engine) = 0;
};

#pragma GCC diagnostic pop

}  // namespace platform::win32::ocr
