#pragma once
// Global shortcuts through key grabs on the X root window. The grab is taken
// for every state of the lock keys (Caps Lock, Num Lock), which X otherwise
// counts as modifiers. Runs on the main thread, on GDK's X connection.
#include <gdk/gdk.h>

#include <functional>
#include <vector>

#include "host/backend.h"

namespace platform::linux_desktop {

class HotKeys {
 public:
  using Report = std::function<void(const host::Shortcut&, host::ShortcutState)>;

  HotKeys(GdkDisplay* display, Report report);
  ~HotKeys();
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;

  host::Status add(const host::Shortcut& shortcut);

 private:
  struct Grab {
    host::Shortcut shortcut;
    unsigned keycode = 0;
    unsigned modifiers = 0;
    bool down = false;
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  GdkFilterReturn handle(const void* xevent);
  std::vector<unsigned> lock_variants() const;
  void ungrab(const Grab& grab);

  GdkDisplay* display_;
  GdkWindow* root_;
  Report report_;
  unsigned num_lock_mask_ = 0;
  std::vector<Grab> grabs_;
};

}  // namespace platform::linux_desktop
