#pragma once
// The policy-configuration interface, which Windows uses to change the
// default audio device and publishes no declaration of. Only
// SetDefaultEndpoint is called: the fourteenth entry of the method table,
// counting IUnknown's three. The ten before it are declared as placeholders
// so that it lands in its place; they are never called.
#include <windows.h>
#include <mmdeviceapi.h>

namespace platform::win32::audio {

// {870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}
inline constexpr CLSID kPolicyConfigClass = {0x870AF99C, 0x171D, 0x4F9E, {0xAF, 0x0D, 0xE6, 0x3D, 0xF4, 0x0C, 0x2B, 0xC9}};
// {F8679F50-850A-41CF-9C72-430F290290C8}
inline constexpr IID kPolicyConfigId = {0xF8679F50, 0x850A, 0x41CF, {0x9C, 0x72, 0x43, 0x0F, 0x29, 0x02, 0x90, 0xC8}};

// COM interfaces are released, never deleted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct IPolicyConfig : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved5() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved9() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved10() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved11() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;
  // Slot 13.
  virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(LPCWSTR device_id, ERole role) = 0;
};
#pragma GCC diagnostic pop

inline constexpr int kSetDefaultEndpointSlot = 13;

}  // namespace platform::win32::audio
