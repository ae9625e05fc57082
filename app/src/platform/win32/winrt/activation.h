#pragma once
// Reaching Windows Runtime classes: a class's activation factory (its statics)
// and a new instance of a class with a default constructor.
#include <windows.h>
#include <inspectable.h>

#include <string_view>

#include "platform/win32/com.h"

namespace platform::win32::winrt {

HRESULT activation_factory(std::wstring_view class_name, REFIID iid, void** factory);

// The factory interface I (I::iid) of the class; empty on failure, with the
// reason in `hr` when given. A class the system does not have answers
// REGDB_E_CLASSNOTREG at once.
template <class I>
ComPtr<I> factory_of(std::wstring_view class_name, HRESULT* hr = nullptr) {
  ComPtr<I> out;
  const HRESULT got = activation_factory(class_name, I::iid, reinterpret_cast<void**>(out.put()));
  if (hr) *hr = got;
  if (FAILED(got)) out.reset();
  return out;
}

// A new instance of the class through its default constructor, as interface I.
HRESULT activate_instance(std::wstring_view class_name, IInspectable** instance);

template <class I>
ComPtr<I> activate(std::wstring_view class_name, HRESULT* hr = nullptr) {
  ComPtr<IInspectable> object;
  HRESULT got = activate_instance(class_name, object.put());
  ComPtr<I> out;
  if (SUCCEEDED(got)) got = object->QueryInterface(I::iid, reinterpret_cast<void**>(out.put()));
  if (hr) *hr = got;
  if (FAILED(got)) out.reset();
  return out;
}

}  // namespace platform::win32::winrt
