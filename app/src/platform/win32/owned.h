#pragma once
// Owners of the Win32 objects that are not kernel handles (see handle.h for
// those): windows, menus, icons, registry keys, COM task memory.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace platform::win32 {

template <class T, class Close>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  ~Owned() { reset(); }
  Owned(Owned&& o) noexcept : value_(std::exchange(o.value_, T{})) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(std::exchange(o.value_, T{}));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }
  // Gives up ownership, e.g. when the system has already destroyed the object.
  T release() { return std::exchange(value_, T{}); }
  void reset(T value = T{}) {
    if (value_ != T{}) Close{}(value_);
    value_ = value;
  }

 private:
  T value_{};
};

struct DestroyWindowCloser {
  void operator()(HWND h) const { DestroyWindow(h); }
};
struct DestroyMenuCloser {
  void operator()(HMENU h) const { DestroyMenu(h); }
};
struct DestroyIconCloser {
  void operator()(HICON h) const { DestroyIcon(h); }
};
struct RegCloseKeyCloser {
  void operator()(HKEY h) const { RegCloseKey(h); }
};
struct CoTaskMemCloser {
  void operator()(void* p) const { CoTaskMemFree(p); }
};

using WindowHandle = Owned<HWND, DestroyWindowCloser>;
using MenuHandle = Owned<HMENU, DestroyMenuCloser>;
using IconHandle = Owned<HICON, DestroyIconCloser>;
using RegKey = Owned<HKEY, RegCloseKeyCloser>;
using CoTaskString = Owned<PWSTR, CoTaskMemCloser>;

}  // namespace platform::win32
