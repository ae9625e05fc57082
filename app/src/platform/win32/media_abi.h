/*
 * Declares only enough of each interface for a call through the vtable to land on the right slot,
 * plus result types that pair an ABI pointer with the signature used to derive a parameterized
 * interface id. The static_asserts compare those derived ids with the published ones at build
 * time, so a wrong signature stops the build.
 */
#pragma once
// Windows.Media.Control: the system's media transport controls sessions,
// declared from the documented ABI (mingw-w64 has none). Each interface
// derives from IInspectable and lists its own methods in vtable order up to
// the last one the program calls; a method never called keeps its slot under
// an "unused_" name.
#include <windows.h>
#include <inspectable.h>

#include "platform/win32/winrt/async.h"
#include "platform/win32/winrt/streams.h"

namespace platform::win32::media {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

using winrt::Boolean;
using winrt::guid;
using winrt::IAsyncOperation;

// Runtime class name given to the activation factory lookup.
inline constexpr wchar_t kSessionManagerClass[] =
    L"Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";

// Forward declarations let the result types name interface pointers before the interfaces are
// defined.
struct ISession;
struct ISessionManager;
struct IMediaProperties;

// The runtime classes that asynchronous operations answer, by their default interfaces.
struct SessionManagerResult {
  using abi = ISessionManager*;
  // The rc(...) signature names the runtime class and its default interface's iid, which matches
  // ISessionManager::iid below.
  static constexpr char signature[] =
      "rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager;"
      "{cace8eac-e86e-504a-ab31-5ff8ff1bce49})";
};
struct MediaPropertiesResult {
  using abi = IMediaProperties*;
  // The iid inside must match IMediaProperties::iid, since that is the interface the operation's
  // result is read as.
  static constexpr char signature[] =
      "rc(Windows.Media.Control.GlobalSystemMediaTransportControlsSessionMediaProperties;"
      "{68856cf6-adb4-54b2-ac16-05837907acb6})";
};

// The operations that answer them, as the SDK publishes them.
static_assert(winrt::published_as<IAsyncOperation<SessionManagerResult>>("3eec115e-7346-5c27-8c5f-da78514a277b"));
static_assert(winrt::published_as<winrt::IAsyncOperationCompletedHandler<SessionManagerResult>>(
    "10f0074e-923d-5510-8f4a-dde37754ca0e"));
static_assert(winrt::published_as<IAsyncOperation<MediaPropertiesResult>>("b185e6f3-e0d8-51cb-913f-c98d48c93c46"));
static_assert(winrt::published_as<winrt::IAsyncOperationCompletedHandler<MediaPropertiesResult>>(
    "84593a3d-951a-55b6-8353-5205e577797b"));

// Statics interface of the session manager class, got from its activation factory; RequestAsync
// starts the asynchronous manager lookup.
struct ISessionManagerStatics : IInspectable {
  static constexpr GUID iid = guid("2050c4ee-11a0-57de-aed7-c97c70338245");
  virtual HRESULT STDMETHODCALLTYPE RequestAsync(IAsyncOperation<SessionManagerResult>** operation) = 0;
};

struct ISessionManager : IInspectable {
  static constexpr GUID iid = guid("cace8eac-e86e-504a-ab31-5ff8ff1bce49");
  virtual HRESULT STDMETHODCALLTYPE GetCurrentSession(ISession** session) = 0;
};

struct IPlaybackInfo : IInspectable {
  static constexpr GUID iid = guid("94b4b6cf-e8ba-51ad-87a7-c10ade106127");
  virtual void STDMETHODCALLTYPE unused_get_Controls() = 0;
  // The status comes back as a raw INT32 that the caller casts to its own enum.
  virtual HRESULT STDMETHODCALLTYPE get_PlaybackStatus(INT32* status) = 0;
};

// Times are TimeSpans: 100-nanosecond units.
struct ITimelineProperties : IInspectable {
  static constexpr GUID iid = guid("ede34136-6f25-588d-8ecf-ea5b6735aaa5");
  virtual HRESULT STDMETHODCALLTYPE get_StartTime(INT64* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EndTime(INT64* time) = 0;
  virtual void STDMETHODCALLTYPE unused_get_MinSeekTime() = 0;
  virtual void STDMETHODCALLTYPE unused_get_MaxSeekTime() = 0;
  // Position is a TimeSpan too; e.g. one second reads as 10,000,000.
  virtual HRESULT STDMETHODCALLTYPE get_Position(INT64* time) = 0;
};

struct IMediaProperties : IInspectable {
  static constexpr GUID iid = guid("68856cf6-adb4-54b2-ac16-05837907acb6");
  // Strings come back as HSTRINGs that the caller owns and must release.
  virtual HRESULT STDMETHODCALLTYPE get_Title(HSTRING* title) = 0;
  virtual void STDMETHODCALLTYPE unused_get_Subtitle() = 0;
  virtual void STDMETHODCALLTYPE unused_get_AlbumArtist() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Artist(HSTRING* artist) = 0;
  virtual void STDMETHODCALLTYPE unused_get_AlbumTitle() = 0;
  virtual void STDMETHODCALLTYPE unused_get_TrackNumber() = 0;
  virtual void STDMETHODCALLTYPE unused_get_Genres() = 0;
  virtual void STDMETHODCALLTYPE unused_get_AlbumTrackCount() = 0;
  virtual void STDMETHODCALLTYPE unused_get_PlaybackType() = 0;
  // The thumbnail is a stream reference, not the bytes; opening and reading it are further
  // asynchronous steps.
  virtual HRESULT STDMETHODCALLTYPE get_Thumbnail(winrt::IRandomAccessStreamReference** thumbnail) = 0;
};

struct ISession : IInspectable {
  static constexpr GUID iid = guid("7148c835-9b14-5ae2-ab85-dc9b1c14e1a8");
  virtual HRESULT STDMETHODCALLTYPE get_SourceAppUserModelId(HSTRING* id) = 0;
  // Properties arrive through an asynchronous operation, while timeline and playback info come
  // back at once.
  virtual HRESULT STDMETHODCALLTYPE TryGetMediaPropertiesAsync(IAsyncOperation<MediaPropertiesResult>** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTimelineProperties(ITimelineProperties** timeline) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPlaybackInfo(IPlaybackInfo** info) = 0;
  virtual void STDMETHODCALLTYPE unused_TryPlayAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_TryPauseAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_TryStopAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_TryRecordAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_TryFastForwardAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_TryRewindAsync() = 0;
  // The command methods report, as an asynchronous Boolean, whether the source accepted the
  // request.
  virtual HRESULT STDMETHODCALLTYPE TrySkipNextAsync(IAsyncOperation<Boolean>** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TrySkipPreviousAsync(IAsyncOperation<Boolean>** operation) = 0;
  virtual void STDMETHODCALLTYPE unused_TryChangeChannelUpAsync() = 0;
  virtual void STDMETHODCALLTYPE unused_TryChangeChannelDownAsync() = 0;
  virtual HRESULT STDMETHODCALLTYPE TryTogglePlayPauseAsync(IAsyncOperation<Boolean>** operation) = 0;
};

#pragma GCC diagnostic pop

}  // namespace platform::win32::media
