#include "platform/linux/hotkeys.h"

#include <string>

#include "host/panic.h"
#include "platform/linux/x11.h"

namespace platform::linux_desktop {

namespace {

unsigned modifiers_of(const host::Shortcut& s) {
  unsigned m = 0;
  if (s.ctrl) m |= ControlMask;
  if (s.alt) m |= Mod1Mask;
  if (s.shift) m |= ShiftMask;
  if (s.super) m |= Mod4Mask;
  return m;
}

// The modifier bit that Num Lock sets on this keyboard (usually Mod2).
unsigned find_num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  if (num_lock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned mask = 0;
  for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) {
        mask = 1u << modifier;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

HotKeys::HotKeys(GdkDisplay* display, Report report)
    : display_(display),
      root_(gdk_screen_get_root_window(gdk_display_get_default_screen(display))),
      report_(std::move(report)) {
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  num_lock_mask_ = find_num_lock_mask(x);
  // A held key then repeats only its press, not a release and a press.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(x, True, &detectable);
  gdk_window_add_filter(root_, &HotKeys::filter, this);
}

HotKeys::~HotKeys() {
  gdk_window_remove_filter(root_, &HotKeys::filter, this);
  for (const auto& grab : grabs_) ungrab(grab);
}

std::vector<unsigned> HotKeys::lock_variants() const {
  std::vector<unsigned> v{0, LockMask};
  if (num_lock_mask_ != 0) {
    v.push_back(num_lock_mask_);
    v.push_back(num_lock_mask_ | LockMask);
  }
  return v;
}

void HotKeys::ungrab(const Grab& grab) {
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  gdk_x11_display_error_trap_push(display_);
  for (unsigned lock : lock_variants()) {
    XUngrabKey(x, static_cast<int>(grab.keycode), grab.modifiers | lock, GDK_WINDOW_XID(root_));
  }
  gdk_x11_display_error_trap_pop_ignored(display_);
}

host::Status HotKeys::add(const host::Shortcut& shortcut) {
  if (shortcut.key < 'A' || shortcut.key > 'Z') return host::fail("the shortcut has no letter key");
  for (const auto& grab : grabs_) {
    if (grab.shortcut == shortcut) return host::fail("the shortcut is already registered");
  }
  Display* x = GDK_DISPLAY_XDISPLAY(display_);
  Grab grab;
  grab.shortcut = shortcut;
  grab.keycode = XKeysymToKeycode(x, XK_a + (shortcut.key - 'A'));
  grab.modifiers = modifiers_of(shortcut);
  if (grab.keycode == 0) return host::fail(std::string("the keyboard has no key ") + shortcut.key);

  gdk_x11_display_error_trap_push(display_);
  for (unsigned lock : lock_variants()) {
    XGrabKey(x, static_cast<int>(grab.keycode), grab.modifiers | lock, GDK_WINDOW_XID(root_), False, GrabModeAsync,
             GrabModeAsync);
  }
  const int error = gdk_x11_display_error_trap_pop(display_);
  if (error != 0) {
    ungrab(grab);  // the variants that did succeed
    if (error == BadAccess) return host::fail("the key combination is taken by another program");
    return host::fail("the key combination cannot be grabbed (X error " + std::to_string(error) + ")");
  }
  grabs_.push_back(grab);
  return {};
}

GdkFilterReturn HotKeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  GdkFilterReturn result = GDK_FILTER_CONTINUE;
  host::run_guarded([&] { result = static_cast<HotKeys*>(self)->handle(xevent); });
  return result;
}

GdkFilterReturn HotKeys::handle(const void* xevent) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  const unsigned held = key.state & ~(LockMask | num_lock_mask_);
  for (auto& grab : grabs_) {
    if (grab.keycode != key.keycode) continue;
    if (event->type == KeyPress) {
      if (held != grab.modifiers) continue;
      // A held key repeats its press; the shortcut is pressed once.
      if (grab.down) return GDK_FILTER_REMOVE;
      grab.down = true;
      report_(grab.shortcut, host::ShortcutState::pressed);
      return GDK_FILTER_REMOVE;
    }
    // The modifiers may already be up when the key comes up.
    if (!grab.down) continue;
    grab.down = false;
    report_(grab.shortcut, host::ShortcutState::released);
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace platform::linux_desktop
