#pragma once
#include <objbase.h>

namespace platform::win32 {

// Joins the calling thread to a COM apartment for the life of the object.
class ComApartment {
 public:
  explicit ComApartment(DWORD model) : joined_(SUCCEEDED(CoInitializeEx(nullptr, model))) {}
  ~ComApartment() {
    if (joined_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_;
};

}  // namespace platform::win32
