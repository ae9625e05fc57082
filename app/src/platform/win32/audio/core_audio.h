#pragma once
// Sound through Windows Core Audio: the default endpoints' volume controls,
// the active render devices with their friendly names, the default switch
// (policy configuration) and the sessions of the default render device.
// Every call joins the multithreaded apartment first, ignoring the result:
// a thread that already has an apartment (the main thread is
// single-threaded) keeps it, and COM is never left.
#include <windows.h>
#include <propidl.h>

#include "platform/audio.h"

namespace platform::win32::audio {

class CoreAudio final : public Audio {
 public:
  host::Result<std::unique_ptr<EndpointVolume>> endpoint(AudioFlow flow) override;
  host::Result<std::string> default_output() override;
  host::Result<std::vector<OutputDevice>> outputs() override;
  host::Status set_default_output(const std::string& id, AudioRole role) override;
  host::Result<std::vector<std::unique_ptr<AudioSession>>> sessions() override;
};

// A wide string the system allocated, as UTF-8 ("" when it is not valid
// UTF-16), freed with CoTaskMemFree.
std::string take_wide_text(LPWSTR text);

// A device property's text as PropVariantToStringAlloc gives it for the
// types a name comes in: nothing (VT_EMPTY) is "", a wide string (VT_LPWSTR,
// VT_BSTR) its text ("" when it is not valid UTF-16). Other types have none.
// The value stays the caller's to clear.
std::optional<std::string> property_text(const PROPVARIANT& value);

}  // namespace platform::win32::audio
