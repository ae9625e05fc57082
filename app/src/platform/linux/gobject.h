#pragma once
// Owning pointers for GLib and GObject values: one release path each.
#include <glib-object.h>

#include <memory>

namespace platform::linux_desktop {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Holds one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a constructor's result).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

// Adds a reference of its own to an object somebody else owns.
template <class T>
GObjectPtr<T> retain(T* object) {
  if (object) g_object_ref(object);
  return GObjectPtr<T>(object);
}

// Owns a newly made widget outright (its floating reference made ours).
template <class T>
GObjectPtr<T> sink(T* object) {
  if (object) g_object_ref_sink(object);
  return GObjectPtr<T>(object);
}

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// A GLib source (timeout, idle, fd watch) removed when the owner goes.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  ~SourceId() { reset(); }
  SourceId(SourceId&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = other.id_;
      other.id_ = 0;
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;

  void reset() {
    if (id_ != 0) g_source_remove(id_);
    id_ = 0;
  }
  // The source ended by itself (its callback returned G_SOURCE_REMOVE).
  void forget() { id_ = 0; }

 private:
  guint id_ = 0;
};

}  // namespace platform::linux_desktop
