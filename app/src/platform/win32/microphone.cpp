// The default capture endpoint through WASAPI in shared mode, event driven:
// the endpoint's own mix format, its packets handed over as they come
// (silent packets as zeros), on a thread of the stream's own.
#include "platform/microphone.h"

#include <windows.h>
#include <initguid.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "platform/win32/com.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform {

namespace {

using win32::ComPtr;

// Every Core Audio path joins the multithreaded apartment first and stays in
// it: the objects it makes must outlive any one call.
void join_mta() { (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

// The sub-formats of WAVEFORMATEXTENSIBLE (KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT).
constexpr GUID kSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kSubtypeFloat{0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr REFERENCE_TIME kBufferDuration = 1'000'000;  // 100 ms, in 100 ns units

// The texts of the failures the dictation shows.
std::string describe(HRESULT hr) {
  // Only three codes get a text of their own; any other falls to the default, which appends the
  // system's text for the code.
  switch (hr) {
    case AUDCLNT_E_DEVICE_INVALIDATED:
      return "The requested device is no longer available. For example, it has been unplugged.";
    case AUDCLNT_E_UNSUPPORTED_FORMAT:
      return "The requested stream configuration is not supported by the device.";
    case E_INVALIDARG:
      return "The requested device does not support this capability (invalid argument)";
    default:
      return "A backend-specific error has occurred: " + win32::hresult_text(hr);
  }
}

// The sample format of a mix format; none when it is none of ours.
std::optional<SampleFormat> format_of(const WAVEFORMATEX& wf) {
  // An extensible header is first resolved to the plain tag its sub-format stands for, then the
  // bits pick the format: extensible float at 32 bits gives f32, while PCM at 24 bits, or any
  // other sub-format, gives none.
  WORD tag = wf.wFormatTag;
  // The 22 bytes are the extension WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX; with fewer,
  // SubFormat is not read, the tag stays extensible and the result is none.
  if (tag == WAVE_FORMAT_EXTENSIBLE && wf.cbSize >= 22) {
    const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wf);
    if (IsEqualGUID(ext.SubFormat, kSubtypeFloat)) tag = WAVE_FORMAT_IEEE_FLOAT;
    else if (IsEqualGUID(ext.SubFormat, kSubtypePcm)) tag = WAVE_FORMAT_PCM;
    else return std::nullopt;
    // A 24-bit sample in a 32-bit container is read as 32 bits.
  }
  if (tag == WAVE_FORMAT_IEEE_FLOAT) {
    if (wf.wBitsPerSample == 32) return SampleFormat::f32;
    if (wf.wBitsPerSample == 64) return SampleFormat::f64;
  } else if (tag == WAVE_FORMAT_PCM) {
    switch (wf.wBitsPerSample) {
      // 8-bit PCM in WAVE formats is unsigned, so it maps to u8, not i8.
      case 8: return SampleFormat::u8;
      case 16: return SampleFormat::i16;
      case 32: return SampleFormat::i32;
    }
  }
  return std::nullopt;
}

// Bytes of one sample of one channel; every format not listed, f64 among them, counts as 8.
size_t bytes_per_sample(SampleFormat f) {
  switch (f) {
    case SampleFormat::i8:
    case SampleFormat::u8: return 1;
    case SampleFormat::i16:
    case SampleFormat::u16: return 2;
    case SampleFormat::i32:
    case SampleFormat::u32:
    case SampleFormat::f32: return 4;
    default: return 8;
  }
}

// Deleter for the mix format, which GetMixFormat allocates with the COM task allocator.
struct CoFree {
  void operator()(void* p) const { CoTaskMemFree(p); }
};

// A capture in progress: start launches the pump thread and the destructor ends it. The audio
// client, capture client and ready event arrive initialized from build_stream; stop_ is made here
// as a manual-reset event, so once set it stays signaled for every later wait.
class WasapiStream final : public CaptureStream {
 public:
  WasapiStream(ComPtr<IAudioClient> client, ComPtr<IAudioCaptureClient> capture, win32::Handle ready,
               CaptureConfig config, BlockCallback on_block, StreamErrorCallback on_error)
      : client_(std::move(client)),
        capture_(std::move(capture)),
        ready_(std::move(ready)),
        stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        config_(config),
        on_block_(std::move(on_block)),
        on_error_(std::move(on_error)) {}

  // The thread is signaled and joined before the client stops, so pump never touches capture_
  // after Stop or while members are destroyed.
  ~WasapiStream() override {
    if (thread_.joinable()) {
      SetEvent(stop_.get());
      thread_.join();
    }
    // Stop pairs only with a Start that succeeded.
    if (started_) client_->Stop();
  }

  host::Status start() override {
    // stop_ is null when CreateEventW failed in the constructor, and without it the thread could
    // never be ended.
    if (!stop_) return host::fail("the device associated with the stream is no longer available");
    const HRESULT hr = client_->Start();
    if (FAILED(hr)) return host::fail(describe(hr));
    started_ = true;
    thread_ = std::thread([this] { pump(); });
    return host::Status::success();
  }

 private:
  // Each wake on ready drains every queued packet, since one auto-reset signal can stand for
  // several packets; a wake on stop, or any failed wait, ends the thread.
  void pump() {
    join_mta();
    const HANDLE waits[2] = {stop_.get(), ready_.get()};
    const size_t sample_bytes = bytes_per_sample(config_.format);
    std::vector<unsigned char> silence;
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      // Index 1 is ready; stop at index 0, WAIT_FAILED or any other result returns.
      if (woke != WAIT_OBJECT_0 + 1) return;
      for (;;) {
        UINT32 frames = 0;
        HRESULT hr = capture_->GetNextPacketSize(&frames);
        // An empty queue ends the drain and goes back to waiting.
        if (SUCCEEDED(hr) && frames == 0) break;
        BYTE* data = nullptr;
        DWORD flags = 0;
        if (SUCCEEDED(hr)) hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        // A failure of either call is reported once through on_error, when one is set, and ends
        // the thread; the client stays started until the destructor.
        if (FAILED(hr)) {
          if (on_error_) on_error_(describe(hr));
          return;
        }
        // Samples across all channels: 480 frames of stereo give 960 samples, and for f32 a silent
        // packet then becomes 3840 zero bytes.
        const size_t count = static_cast<size_t>(frames) * config_.channels;
        // The flag marks silence without promising zeros in the buffer, so the data is not read
        // and a zeroed block of the same length goes out instead.
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
          // Zero of the format: the middle for unsigned 8-bit samples.
          silence.assign(count * sample_bytes, config_.format == SampleFormat::u8 ? 0x80 : 0);
          on_block_(SampleBlock{silence.data(), count});
        } else {
          on_block_(SampleBlock{data, count});
        }
        // The packet is released only after the callback returns, so data stays valid during the
        // call and must not be kept past it.
        capture_->ReleaseBuffer(frames);
      }
    }
  }

  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> capture_;
  win32::Handle ready_;
  win32::Handle stop_;
  CaptureConfig config_;
  BlockCallback on_block_;
  StreamErrorCallback on_error_;
  bool started_ = false;
  std::thread thread_;
};

// The default capture endpoint; each call activates an audio client of its own.
class WasapiDevice final : public CaptureDevice {
 public:
  explicit WasapiDevice(ComPtr<IMMDevice> device) : device_(std::move(device)) {}

  // Proposes the endpoint's mix format unchanged: its channels, rate and sample format, or a
  // failure when the format has no SampleFormat.
  host::Result<CaptureConfig> default_config() override {
    join_mta();
    auto mix = mix_format();
    if (!mix) return host::fail(mix.error());
    const WAVEFORMATEX& wf = *mix->get();
    auto format = format_of(wf);
    if (!format) return host::fail("The requested stream type is not supported by the device.");
    return CaptureConfig{wf.nChannels, wf.nSamplesPerSec, *format};
  }

  // Accepts only a configuration that matches the mix format exactly, since the shared-mode stream
  // is initialized with the mix format itself; one from default_config passes. Initialize comes
  // before SetEventHandle and GetService, as WASAPI needs; any failure returns its text and
  // releases what was made.
  host::Result<std::unique_ptr<CaptureStream>> build_stream(const CaptureConfig& config, BlockCallback on_block,
                                                            StreamErrorCallback on_error) override {
    join_mta();
    ComPtr<IAudioClient> client;
    HRESULT hr = device_->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.put()));
    if (FAILED(hr)) return host::fail(describe(hr));
    WAVEFORMATEX* raw = nullptr;
    hr = client->GetMixFormat(&raw);
    if (FAILED(hr)) return host::fail(describe(hr));
    std::unique_ptr<WAVEFORMATEX, CoFree> mix(raw);
    auto format = format_of(*mix);
    if (!format || *format != config.format || mix->nChannels != config.channels ||
        mix->nSamplesPerSec != config.rate) {
      return host::fail(describe(AUDCLNT_E_UNSUPPORTED_FORMAT));
    }
    // Periodicity is 0 in shared mode; the event flag makes the ready event, not polling, announce
    // packets.
    hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferDuration, 0, mix.get(),
                            nullptr);
    if (FAILED(hr)) return host::fail(describe(hr));
    // Auto-reset, so each wait consumes one signal; the pump's drain loop covers signals that
    // merge.
    win32::Handle ready(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!ready) return host::fail(describe(HRESULT_FROM_WIN32(GetLastError())));
    hr = client->SetEventHandle(ready.get());
    if (FAILED(hr)) return host::fail(describe(hr));
    ComPtr<IAudioCaptureClient> capture;
    hr = client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void**>(capture.put()));
    if (FAILED(hr)) return host::fail(describe(hr));
    return std::unique_ptr<CaptureStream>(std::make_unique<WasapiStream>(
        std::move(client), std::move(capture), std::move(ready), config, std::move(on_block), std::move(on_error)));
  }

 private:
  // A client activated only to read the mix format, released on return.
  host::Result<std::unique_ptr<WAVEFORMATEX, CoFree>> mix_format() {
    ComPtr<IAudioClient> client;
    HRESULT hr = device_->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.put()));
    if (FAILED(hr)) return host::fail(describe(hr));
    WAVEFORMATEX* raw = nullptr;
    hr = client->GetMixFormat(&raw);
    if (FAILED(hr)) return host::fail(describe(hr));
    return std::unique_ptr<WAVEFORMATEX, CoFree>(raw);
  }

  ComPtr<IMMDevice> device_;
};

class WasapiMicrophone final : public Microphone {
 public:
  // Null when the enumerator or the default capture endpoint cannot be had, with no error text.
  std::unique_ptr<CaptureDevice> default_input() override {
    join_mta();
    ComPtr<IMMDeviceEnumerator> devices;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(devices.put())))) {
      return nullptr;
    }
    ComPtr<IMMDevice> device;
    if (FAILED(devices->GetDefaultAudioEndpoint(eCapture, eConsole, device.put())) || !device) return nullptr;
    return std::make_unique<WasapiDevice>(std::move(device));
  }
};

}  // namespace

// One stateless instance, built on the first call; a function-local static is initialized once
// even across threads.
Microphone& system_microphone() {
  static WasapiMicrophone microphone;
  return microphone;
}

}  // namespace platform
