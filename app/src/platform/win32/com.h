#pragma once
#include <objbase.h>

#include <utility>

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

// Holds one reference to a COM object.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a reference the caller already holds (a fresh object, an out parameter).
  static ComPtr adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own (a borrowed argument).
  static ComPtr retain(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // For an out parameter: releases what is held and hands out the slot.
  T** put() {
    reset();
    return &p_;
  }
  // Another interface of the same object (T::iid names it); empty when the
  // object does not have it.
  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> other;
    if (p_) p_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace platform::win32
