/*
 * Puts Windows Core Audio behind the Audio interfaces. Each CoreAudio call joins the apartment,
 * creates a fresh device enumerator, finds the default or listed render device, and activates or
 * queries the interface it needs. checked turns a success that hands back no object into
 * E_POINTER, so the object can be dereferenced. The enumerator and device are released on return;
 * only the volume and session interfaces live on, inside CoreEndpoint and CoreSession. System text
 * becomes UTF-8 through strict_utf8, and returned errors carry an HRESULT's text.
 */
#include "platform/win32/audio/core_audio.h"

#include <audiopolicy.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <propsys.h>

#include "platform/win32/audio/policy_config.h"
#include "platform/win32/com.h"
#include "platform/win32/handle.h"
#include "platform/win32/text.h"

namespace platform::win32::audio {

namespace {

// The ids as Windows documents them (not taken from import libraries).
constexpr CLSID kDeviceEnumeratorClass = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kDeviceEnumeratorId = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID kEndpointVolumeId = {0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
constexpr IID kSessionManager2Id = {0x77AA99A0, 0x1BD6, 0x484F, {0x8B, 0xC7, 0x2C, 0x65, 0x4C, 0x9A, 0x9B, 0x6F}};
constexpr IID kSessionControl2Id = {0xBFB7FF88, 0x7239, 0x4FC9, {0x8F, 0xA2, 0x07, 0xC9, 0x50, 0xBE, 0x9C, 0x6D}};
constexpr IID kSimpleVolumeId = {0x87CE5498, 0x68D6, 0x44E5, {0x92, 0x15, 0x6D, 0xA4, 0x7E, 0xF8, 0x83, 0xD8}};
// PKEY_Device_FriendlyName
constexpr PROPERTYKEY kFriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

void join_apartment() { (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

host::Error failed(HRESULT hr) { return host::fail(hresult_text(hr)); }

// A call that succeeds without giving an object counts as a failure. (Make
// the call first: the order in which arguments are evaluated is not fixed.)
HRESULT checked(HRESULT hr, const void* object) { return SUCCEEDED(hr) && !object ? E_POINTER : hr; }

host::Result<ComPtr<IMMDeviceEnumerator>> device_enumerator() {
  join_apartment();
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(kDeviceEnumeratorClass, nullptr, CLSCTX_ALL, kDeviceEnumeratorId,
                                reinterpret_cast<void**>(enumerator.put()));
  hr = checked(hr, enumerator.get());
  if (FAILED(hr)) return failed(hr);
  return enumerator;
}

// Asks for the console role only, and fails with the system's text when the flow has no default
// endpoint.
host::Result<ComPtr<IMMDevice>> default_device(IMMDeviceEnumerator& enumerator, EDataFlow flow) {
  ComPtr<IMMDevice> device;
  HRESULT hr = enumerator.GetDefaultAudioEndpoint(flow, eConsole, device.put());
  hr = checked(hr, device.get());
  if (FAILED(hr)) return failed(hr);
  return device;
}

template <class T>
HRESULT activate(IMMDevice& device, REFIID iid, ComPtr<T>& out) {
  const HRESULT hr = device.Activate(iid, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(out.put()));
  return checked(hr, out.get());
}

template <class T>
HRESULT query(IUnknown& object, REFIID iid, ComPtr<T>& out) {
  const HRESULT hr = object.QueryInterface(iid, reinterpret_cast<void**>(out.put()));
  return checked(hr, out.get());
}

// GetId allocates the string, and take_wide_text converts and frees it. The result is none only
// when GetId fails or gives no string, and "" when the id is not valid UTF-16.
std::optional<std::string> device_id(IMMDevice& device) {
  LPWSTR id = nullptr;
  if (FAILED(device.GetId(&id)) || !id) return std::nullopt;
  return take_wide_text(id);
}

// A missing property store or a failed GetValue gives none. A device without the name gets
// VT_EMPTY, which property_text turns into "". PropVariantClear runs after the text is copied out,
// because property_text only reads the value.
std::optional<std::string> friendly_name(IMMDevice& device) {
  ComPtr<IPropertyStore> store;
  const HRESULT opened = device.OpenPropertyStore(STGM_READ, store.put());
  if (FAILED(checked(opened, store.get()))) return std::nullopt;
  PROPVARIANT value;
  PropVariantInit(&value);
  if (FAILED(store->GetValue(kFriendlyName, &value))) return std::nullopt;
  auto text = property_text(value);
  PropVariantClear(&value);
  return text;
}

// A name or id as the system gave it; "" when it is not valid UTF-16.
std::string strict_utf8(const wchar_t* text) { return text ? narrow(text, IllFormed::empty) : std::string(); }

// The volume of one endpoint. The level is the master volume as a scalar from 0.0 to 1.0, passed
// through unclamped, and changes carry no event context (nullptr).
class CoreEndpoint final : public EndpointVolume {
 public:
  explicit CoreEndpoint(ComPtr<IAudioEndpointVolume> volume) : volume_(std::move(volume)) {}

  host::Result<float> level() override {
    float level = 0;
    const HRESULT hr = volume_->GetMasterVolumeLevelScalar(&level);
    if (FAILED(hr)) return failed(hr);
    return level;
  }
  host::Result<bool> muted() override {
    BOOL muted = FALSE;
    const HRESULT hr = volume_->GetMute(&muted);
    if (FAILED(hr)) return failed(hr);
    return muted != FALSE;
  }
  host::Status set_level(float level) override {
    const HRESULT hr = volume_->SetMasterVolumeLevelScalar(level, nullptr);
    if (FAILED(hr)) return failed(hr);
    return {};
  }
  host::Status set_mute(bool muted) override {
    const HRESULT hr = volume_->SetMute(muted ? TRUE : FALSE, nullptr);
    if (FAILED(hr)) return failed(hr);
    return {};
  }

 private:
  ComPtr<IAudioEndpointVolume> volume_;
};

class CoreSession final : public AudioSession {
 public:
  CoreSession(ComPtr<IAudioSessionControl2> control, ComPtr<ISimpleAudioVolume> volume)
      : control_(std::move(control)), volume_(std::move(volume)) {}

  // Any state other than active or expired is reported as inactive; the result is none only when
  // GetState fails.
  std::optional<SessionState> state() override {
    AudioSessionState state;
    if (FAILED(control_->GetState(&state))) return std::nullopt;
    switch (state) {
      case AudioSessionStateActive:
        return SessionState::active;
      case AudioSessionStateExpired:
        return SessionState::expired;
      default:
        return SessionState::inactive;
    }
  }
  std::optional<uint32_t> process_id() override {
    DWORD pid = 0;
    // AUDCLNT_S_NO_SINGLE_PROCESS is a success: the id given is used.
    if (FAILED(control_->GetProcessId(&pid))) return std::nullopt;
    return pid;
  }
  // The image stays empty when the id is unknown, when the process cannot be opened with limited
  // query rights, or when the name query fails (for example, on a path longer than 519 units).
  // size goes in as the buffer's capacity and comes back as the length without the NUL, so the
  // view holds exactly the path.
  SessionOwner owner() override {
    SessionOwner owner;
    auto pid = process_id();
    if (!pid) return owner;
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
    if (!process) return owner;
    wchar_t path[520];
    DWORD size = static_cast<DWORD>(std::size(path));
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return owner;
    owner.image = narrow(std::wstring_view(path, size));
    return owner;
  }
  // The session's own volume as a scalar from 0.0 to 1.0, read and set through ISimpleAudioVolume.
  host::Result<float> level() override {
    float level = 0;
    const HRESULT hr = volume_->GetMasterVolume(&level);
    if (FAILED(hr)) return failed(hr);
    return level;
  }
  host::Result<bool> muted() override {
    BOOL muted = FALSE;
    const HRESULT hr = volume_->GetMute(&muted);
    if (FAILED(hr)) return failed(hr);
    return muted != FALSE;
  }
  host::Status set_level(float level) override {
    const HRESULT hr = volume_->SetMasterVolume(level, nullptr);
    if (FAILED(hr)) return failed(hr);
    return {};
  }
  host::Status set_mute(bool muted) override {
    const HRESULT hr = volume_->SetMute(muted ? TRUE : FALSE, nullptr);
    if (FAILED(hr)) return failed(hr);
    return {};
  }

 private:
  ComPtr<IAudioSessionControl2> control_;
  ComPtr<ISimpleAudioVolume> volume_;
};

}  // namespace

// Converts before freeing because the conversion reads the string; a null text gives "", and
// CoTaskMemFree ignores null.
std::string take_wide_text(LPWSTR text) {
  std::string out = strict_utf8(text);
  CoTaskMemFree(text);
  return out;
}

// A null wide pointer gives "", and a BSTR is read up to its first NUL like the other wide
// strings.
std::optional<std::string> property_text(const PROPVARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
      return std::string();
    case VT_LPWSTR:
      return strict_utf8(value.pwszVal);
    case VT_BSTR:
      return strict_utf8(value.bstrVal);
    default:
      return std::nullopt;
  }
}

// AudioFlow::render selects eRender and any other flow selects eCapture. The result holds only the
// volume interface activated on this device, so it stays with the device that was the default at
// this call.
host::Result<std::unique_ptr<EndpointVolume>> CoreAudio::endpoint(AudioFlow flow) {
  auto enumerator = device_enumerator();
  if (!enumerator) return host::fail(enumerator.error());
  auto device = default_device(*enumerator->get(), flow == AudioFlow::render ? eRender : eCapture);
  if (!device) return host::fail(device.error());
  ComPtr<IAudioEndpointVolume> volume;
  const HRESULT hr = activate(*device->get(), kEndpointVolumeId, volume);
  if (FAILED(hr)) return failed(hr);
  return std::unique_ptr<EndpointVolume>(std::make_unique<CoreEndpoint>(std::move(volume)));
}

// A failed GetId is reported with E_FAIL's text, while an id that is not valid UTF-16 comes back
// as "" without an error.
host::Result<std::string> CoreAudio::default_output() {
  auto enumerator = device_enumerator();
  if (!enumerator) return host::fail(enumerator.error());
  auto device = default_device(*enumerator->get(), eRender);
  if (!device) return host::fail(device.error());
  auto id = device_id(*device->get());
  if (!id) return failed(E_FAIL);
  return *id;
}

// Lists only active render endpoints, in the collection's order. A failing item or id fails the
// whole list, while a missing friendly name only leaves that entry's name as none.
host::Result<std::vector<OutputDevice>> CoreAudio::outputs() {
  auto enumerator = device_enumerator();
  if (!enumerator) return host::fail(enumerator.error());
  ComPtr<IMMDeviceCollection> collection;
  HRESULT hr = (*enumerator)->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, collection.put());
  hr = checked(hr, collection.get());
  if (FAILED(hr)) return failed(hr);
  UINT count = 0;
  hr = collection->GetCount(&count);
  if (FAILED(hr)) return failed(hr);
  std::vector<OutputDevice> out;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    hr = collection->Item(i, device.put());
    hr = checked(hr, device.get());
    if (FAILED(hr)) return failed(hr);
    LPWSTR id = nullptr;
    hr = device->GetId(&id);
    hr = checked(hr, id);
    if (FAILED(hr)) return failed(hr);
    out.push_back({take_wide_text(id), friendly_name(*device.get())});
  }
  return out;
}

// roles is indexed by the role's integer value, so AudioRole's values 0, 1 and 2 map to console,
// multimedia and communications in that order. The UTF-8 id is widened for the call.
host::Status CoreAudio::set_default_output(const std::string& id, AudioRole role) {
  join_apartment();
  ComPtr<IPolicyConfig> policy;
  HRESULT hr = CoCreateInstance(kPolicyConfigClass, nullptr, CLSCTX_ALL, kPolicyConfigId,
                                reinterpret_cast<void**>(policy.put()));
  hr = checked(hr, policy.get());
  if (FAILED(hr)) return failed(hr);
  const ERole roles[] = {eConsole, eMultimedia, eCommunications};
  hr = policy->SetDefaultEndpoint(widen(id).c_str(), roles[static_cast<int>(role)]);
  if (FAILED(hr)) return failed(hr);
  return {};
}

// Covers sessions of the default render device only. A session whose control, control2 or simple
// volume cannot be had is skipped, so the list may be shorter than count with no error.
host::Result<std::vector<std::unique_ptr<AudioSession>>> CoreAudio::sessions() {
  auto enumerator = device_enumerator();
  if (!enumerator) return host::fail(enumerator.error());
  auto device = default_device(*enumerator->get(), eRender);
  if (!device) return host::fail(device.error());
  ComPtr<IAudioSessionManager2> manager;
  HRESULT hr = activate(*device->get(), kSessionManager2Id, manager);
  if (FAILED(hr)) return failed(hr);
  ComPtr<IAudioSessionEnumerator> list;
  hr = manager->GetSessionEnumerator(list.put());
  hr = checked(hr, list.get());
  if (FAILED(hr)) return failed(hr);
  int count = 0;
  hr = list->GetCount(&count);
  if (FAILED(hr)) return failed(hr);
  std::vector<std::unique_ptr<AudioSession>> out;
  for (int i = 0; i < count; ++i) {
    ComPtr<IAudioSessionControl> control;
    const HRESULT got = list->GetSession(i, control.put());
    if (FAILED(checked(got, control.get()))) continue;
    ComPtr<IAudioSessionControl2> control2;
    if (FAILED(query(*control.get(), kSessionControl2Id, control2))) continue;
    ComPtr<ISimpleAudioVolume> volume;
    if (FAILED(query(*control2.get(), kSimpleVolumeId, volume))) continue;
    out.push_back(std::make_unique<CoreSession>(std::move(control2), std::move(volume)));
  }
  return out;
}

}  // namespace platform::win32::audio
