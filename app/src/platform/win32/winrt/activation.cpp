/*
 * Turns a class name into a runtime string and asks the Windows Runtime for that class's
 * activation factory or a new default-constructed instance.
 */
#include "platform/win32/winrt/activation.h"

#include <roapi.h>

#include "platform/win32/winrt/hstring.h"

namespace platform::win32::winrt {

HRESULT activation_factory(std::wstring_view class_name, REFIID iid, void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  HString name = HString::from(class_name);
  if (!name.get()) return E_OUTOFMEMORY;
  return RoGetActivationFactory(name.get(), iid, factory);
}

HRESULT activate_instance(std::wstring_view class_name, IInspectable** instance) {
  if (!instance) return E_POINTER;
  *instance = nullptr;
  HString name = HString::from(class_name);
  if (!name.get()) return E_OUTOFMEMORY;
  return RoActivateInstance(name.get(), instance);
}

}  // namespace platform::win32::winrt
