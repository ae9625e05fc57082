/*
 * Wraps the system's current media session behind the platform media interfaces. current()
 * activates the session manager, awaits it and hands out a Session that holds the deadline set at
 * lookup. Session, Properties and Stream each keep a COM pointer and that same deadline, so every
 * asynchronous call made through them, from properties down to thumbnail bytes, waits against one
 * bound. A failure at any step comes back as null, nullopt or false.
 */
#include "platform/win32/media_sessions.h"

#include "platform/win32/com.h"
#include "platform/win32/media_abi.h"
#include "platform/win32/winrt/activation.h"
#include "platform/win32/winrt/async.h"
#include "platform/win32/winrt/hstring.h"

namespace platform::win32 {

namespace {

using namespace media;
using winrt::HString;

// The calling thread joins the multithreaded apartment once and stays in it.
// A thread already in another apartment keeps it (and then does not wait,
// see winrt::await).
void join_multithreaded_apartment() {
  // The lambda runs once per thread at first use, and no CoUninitialize follows, which is how the
  // thread stays in the apartment.
  thread_local const bool joined = [] {
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return true;
  }();
  (void)joined;
}

// The HRESULT is checked before the string is read, so a failed getter gives nullopt rather than
// an empty string.
std::optional<std::string> text_of(HRESULT hr, const HString& s) {
  if (FAILED(hr)) return std::nullopt;
  return s.utf8();
}

class Stream final : public ArtworkStream {
 public:
  Stream(ComPtr<winrt::IRandomAccessStreamWithContentType> stream, winrt::Deadline deadline)
      : stream_(std::move(stream)), deadline_(deadline) {}

  std::optional<uint64_t> size() override {
    // Each capability is queried from the stream separately; a missing interface gives nullopt.
    auto random = stream_.as<winrt::IRandomAccessStream>();
    UINT64 size = 0;
    if (!random || FAILED(random->get_Size(&size))) return std::nullopt;
    return size;
  }
  std::optional<std::string> content_type() override {
    auto provider = stream_.as<winrt::IContentTypeProvider>();
    if (!provider) return std::nullopt;
    HString type;
    return text_of(provider->get_ContentType(type.put()), type);
  }
  // Each call builds a fresh DataReader over the stream and loads count bytes within the shared
  // deadline before copying them out.
  std::optional<std::vector<uint8_t>> read(uint32_t count) override {
    auto input = stream_.as<winrt::IInputStream>();
    auto factory = winrt::factory_of<winrt::IDataReaderFactory>(winrt::kDataReaderClass);
    if (!input || !factory) return std::nullopt;
    ComPtr<winrt::IDataReader> reader;
    if (FAILED(factory->CreateDataReader(input.get(), reader.put())) || !reader) return std::nullopt;
    ComPtr<IAsyncOperation<winrt::UInt32>> load;
    if (FAILED(reader->LoadAsync(count, load.put())) || !load) return std::nullopt;
    UINT32 loaded = 0;  // a short load makes ReadBytes fail
    if (FAILED(winrt::await<winrt::UInt32>(load.get(), &loaded, deadline_))) return std::nullopt;
    std::vector<uint8_t> bytes(count);
    if (FAILED(reader->ReadBytes(count, bytes.data()))) return std::nullopt;
    return bytes;
  }

 private:
  ComPtr<winrt::IRandomAccessStreamWithContentType> stream_;
  winrt::Deadline deadline_;
};

class Properties final : public MediaProperties {
 public:
  Properties(ComPtr<IMediaProperties> properties, winrt::Deadline deadline)
      : properties_(std::move(properties)), deadline_(deadline) {}

  std::optional<std::string> title() override {
    HString s;
    return text_of(properties_->get_Title(s.put()), s);
  }
  std::optional<std::string> artist() override {
    HString s;
    return text_of(properties_->get_Artist(s.put()), s);
  }
  std::unique_ptr<ArtworkStream> open_thumbnail() override {
    ComPtr<winrt::IRandomAccessStreamReference> reference;
    // A null reference is treated like a failed call.
    if (FAILED(properties_->get_Thumbnail(reference.put())) || !reference) return nullptr;
    ComPtr<IAsyncOperation<winrt::IRandomAccessStreamWithContentType>> open;
    if (FAILED(reference->OpenReadAsync(open.put())) || !open) return nullptr;
    ComPtr<winrt::IRandomAccessStreamWithContentType> stream;
    if (FAILED(winrt::await<winrt::IRandomAccessStreamWithContentType>(open.get(), stream.put(), deadline_)) ||
        !stream) {
      return nullptr;
    }
    // The stream keeps the same deadline, so reading the artwork bytes cannot extend the wait that
    // began at lookup.
    return std::make_unique<Stream>(std::move(stream), deadline_);
  }

 private:
  ComPtr<IMediaProperties> properties_;
  winrt::Deadline deadline_;
};

class Session final : public MediaSession {
 public:
  Session(ComPtr<ISession> session, winrt::Deadline deadline) : session_(std::move(session)), deadline_(deadline) {}

  std::optional<std::string> source_app() override {
    HString s;
    return text_of(session_->get_SourceAppUserModelId(s.put()), s);
  }
  std::unique_ptr<MediaProperties> properties() override {
    ComPtr<IAsyncOperation<MediaPropertiesResult>> op;
    if (FAILED(session_->TryGetMediaPropertiesAsync(op.put())) || !op) return nullptr;
    ComPtr<IMediaProperties> properties;
    if (FAILED(winrt::await<MediaPropertiesResult>(op.get(), properties.put(), deadline_)) || !properties) {
      return nullptr;
    }
    return std::make_unique<Properties>(std::move(properties), deadline_);
  }
  std::optional<PlaybackStatus> playback_status() override {
    ComPtr<IPlaybackInfo> info;
    if (FAILED(session_->GetPlaybackInfo(info.put())) || !info) return std::nullopt;
    INT32 status = 0;
    if (FAILED(info->get_PlaybackStatus(&status))) return std::nullopt;
    // The cast relies on PlaybackStatus using the system's numbering.
    return static_cast<PlaybackStatus>(status);
  }
  std::optional<MediaTimeline> timeline() override {
    ComPtr<ITimelineProperties> properties;
    if (FAILED(session_->GetTimelineProperties(properties.put())) || !properties) return std::nullopt;
    // Each time is read on its own, so a failed getter empties only its field; e.g. a source with
    // no end time still reports start and position.
    auto read = [](HRESULT hr, INT64 value) { return SUCCEEDED(hr) ? std::optional<int64_t>(value) : std::nullopt; };
    INT64 start = 0, end = 0, position = 0;
    MediaTimeline timeline;
    timeline.start = read(properties->get_StartTime(&start), start);
    timeline.end = read(properties->get_EndTime(&end), end);
    timeline.position = read(properties->get_Position(&position), position);
    return timeline;
  }
  bool send(MediaCommand command) override {
    ComPtr<IAsyncOperation<Boolean>> op;
    // A command value outside the three cases keeps E_INVALIDARG and returns false below.
    HRESULT hr = E_INVALIDARG;
    switch (command) {
      case MediaCommand::toggle_play_pause:
        hr = session_->TryTogglePlayPauseAsync(op.put());
        break;
      case MediaCommand::next:
        hr = session_->TrySkipNextAsync(op.put());
        break;
      case MediaCommand::previous:
        hr = session_->TrySkipPreviousAsync(op.put());
        break;
    }
    if (FAILED(hr) || !op) return false;
    boolean accepted = 0;
    // True only when the operation completes in time and the source reports that it accepted the
    // command.
    return SUCCEEDED(winrt::await<Boolean>(op.get(), &accepted, deadline_)) && accepted;
  }

 private:
  ComPtr<ISession> session_;
  winrt::Deadline deadline_;
};

}  // namespace

std::unique_ptr<MediaSession> SystemMediaSessions::current() {
  join_multithreaded_apartment();
  // One bound for the lookup and everything asked through the session: an
  // artwork read (lookup, properties, stream, bytes) waits at most this long.
  const auto deadline = winrt::Deadline::after(winrt::kWaitLimit);
  // Activation goes through the class's statics factory; a missing class or factory ends the
  // lookup with null.
  auto statics = winrt::factory_of<ISessionManagerStatics>(kSessionManagerClass);
  if (!statics) return nullptr;
  ComPtr<IAsyncOperation<SessionManagerResult>> request;
  if (FAILED(statics->RequestAsync(request.put())) || !request) return nullptr;
  ComPtr<ISessionManager> manager;
  if (FAILED(winrt::await<SessionManagerResult>(request.get(), manager.put(), deadline)) || !manager) return nullptr;
  ComPtr<ISession> session;
  // GetCurrentSession can give null when there is no current session, which is returned as null
  // like a failure.
  if (FAILED(manager->GetCurrentSession(session.put())) || !session) return nullptr;
  return std::make_unique<Session>(std::move(session), deadline);
}

}  // namespace platform::win32

namespace platform {

// A function-local static gives one instance, built on first call and used by every caller.
MediaSessions& system_media_sessions() {
  static win32::SystemMediaSessions sessions;
  return sessions;
}

}  // namespace platform
