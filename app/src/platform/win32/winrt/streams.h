/*
 * Declares just enough of the stream interfaces to open a stream reference, read its size and
 * content type, and read its bytes through a data reader made by a factory over it. Each interface
 * carries its id for QueryInterface, and the opening operation is typed as IAsyncOperation so that
 * await() can wait for it.
 */
#pragma once
// Windows.Storage.Streams interfaces, declared from the documented ABI (mingw-w64
// lacks them). Each interface derives from IInspectable and lists its own
// methods in vtable order up to the last one the program calls; a method
// never called keeps its slot under an "unused_" name.
#include <windows.h>
#include <inspectable.h>

#include "platform/win32/winrt/async.h"

namespace platform::win32::winrt {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The data reader's runtime class name, as the UTF-16 text the runtime's class lookup takes.
inline constexpr wchar_t kDataReaderClass[] = L"Windows.Storage.Streams.DataReader";

// No methods are declared: the type supplies only the id under which a stream is queried before it
// is handed to CreateDataReader.
struct IInputStream : IInspectable {
  static constexpr GUID iid = guid("905a0fe2-bc53-11df-8c49-001e4fc686da");
};

struct IRandomAccessStream : IInspectable {
  static constexpr GUID iid = guid("905a0fe1-bc53-11df-8c49-001e4fc686da");
  // get_Size is the first method after IInspectable's, so no placeholder slot comes before it.
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT64* size) = 0;
};

struct IContentTypeProvider : IInspectable {
  static constexpr GUID iid = guid("97d098a5-3b99-4de9-88a5-e11d2f50c795");
  virtual HRESULT STDMETHODCALLTYPE get_ContentType(HSTRING* type) = 0;
};

// Its own interface has no methods: the stream is used through the
// interfaces above.
struct IRandomAccessStreamWithContentType : IInspectable {
  static constexpr GUID iid = guid("cc254827-4b3d-438f-9232-10c76bc7e038");
  using abi = IRandomAccessStreamWithContentType*;
  static constexpr char signature[] = "{cc254827-4b3d-438f-9232-10c76bc7e038}";
};

// Ids computed from the signature above must equal the SDK's, so a slip in its braces or case
// fails the build here.
static_assert(published_as<IAsyncOperation<IRandomAccessStreamWithContentType>>(
    "c4a57c5e-32b0-55b3-ad13-ce1c23041ed6"));
static_assert(published_as<IAsyncOperationCompletedHandler<IRandomAccessStreamWithContentType>>(
    "3dddecf4-1d39-58e8-83b1-dbed541c7f35"));

struct IRandomAccessStreamReference : IInspectable {
  static constexpr GUID iid = guid("33ee3134-1dd6-4e3a-8067-d1c162e8642b");
  // The operation's result is the opened stream; GetResults hands over a reference that the caller
  // releases.
  virtual HRESULT STDMETHODCALLTYPE OpenReadAsync(IAsyncOperation<IRandomAccessStreamWithContentType>** operation) = 0;
};

struct IDataReader : IInspectable {
  static constexpr GUID iid = guid("e2b50029-b4c1-4314-a4b8-fb813a2f275e");
  // Placeholders keep each later method at its vtable offset: ReadBytes is the ninth own slot and
  // LoadAsync the twenty-fourth. Dropping or reordering any of them would make calls land on the
  // wrong method.
  virtual void STDMETHODCALLTYPE unused_get_UnconsumedBufferLength() = 0;
  virtual void STDMETHODCALLTYPE unused_get_UnicodeEncoding() = 0;
  virtual void STDMETHODCALLTYPE unused_put_UnicodeEncoding() = 0;
  virtual void STDMETHODCALLTYPE unused_get_ByteOrder() = 0;
  virtual void STDMETHODCALLTYPE unused_put_ByteOrder() = 0;
  virtual void STDMETHODCALLTYPE unused_get_InputStreamOptions() = 0;
  virtual void STDMETHODCALLTYPE unused_put_InputStreamOptions() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadByte() = 0;
  // Copies count bytes into bytes, which must have room for all of them.
  virtual HRESULT STDMETHODCALLTYPE ReadBytes(UINT32 count, BYTE* bytes) = 0;
  virtual void STDMETHODCALLTYPE unused_ReadBuffer() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadBoolean() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadGuid() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadInt16() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadInt32() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadInt64() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadUInt16() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadUInt32() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadUInt64() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadSingle() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadDouble() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadString() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadDateTime() = 0;
  virtual void STDMETHODCALLTYPE unused_ReadTimeSpan() = 0;
  // The operation's default interface is IAsyncOperation<UInt32>.
  virtual HRESULT STDMETHODCALLTYPE LoadAsync(UINT32 count, IAsyncOperation<UInt32>** operation) = 0;
};

struct IDataReaderFactory : IInspectable {
  static constexpr GUID iid = guid("d7527847-57da-4e15-914c-06806699a098");
  virtual HRESULT STDMETHODCALLTYPE CreateDataReader(IInputStream* stream, IDataReader** reader) = 0;
};

#pragma GCC diagnostic pop

}  // namespace platform::win32::winrt
