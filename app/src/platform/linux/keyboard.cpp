// XTest before x11.h (also in keyboard.h), which takes Xlib's `Status` macro away.
#include <X11/extensions/XTest.h>

#include "platform/linux/keyboard.h"

#include <unistd.h>

#include "platform/linux/x11.h"
#include "platform/linux/x_watch.h"

namespace platform::linux_desktop {

unsigned long keysym_of(uint16_t key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= '0' && key <= '9') return XK_0 + (key - '0');
  switch (key) {
    case 8: return XK_BackSpace;
    case 9: return XK_Tab;
    case 13: return XK_Return;
    case 16: return XK_Shift_L;
    case 17: return XK_Control_L;
    case 18: return XK_Alt_L;
    case 27: return XK_Escape;
    case 32: return XK_space;
    case 91: return XK_Super_L;
    case 92: return XK_Super_R;
    case 160: return XK_Shift_L;
    case 161: return XK_Shift_R;
    case 162: return XK_Control_L;
    case 163: return XK_Control_R;
    case 164: return XK_Alt_L;
    case 165: return XK_Alt_R;
    default: return 0;
  }
}

XConnection& XKeyboard::x() {
  std::call_once(opened_, [this] { connection_ = std::make_unique<XConnection>(); });
  return *connection_;
}

namespace {

// The key symbol of a character: Latin-1 ones are their own, others are
// 0x01000000 plus the code point.
KeySym keysym_of_char(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  if (c == '\t') return XK_Tab;
  return 0x01000000 | c;
}

}  // namespace

void XKeyboard::unicode_key(Display* d, char32_t c, bool up) {
  if (up) {
    if (pressed_.code == 0) return;
    XTestFakeKeyEvent(d, pressed_.code, False, CurrentTime);
    if (pressed_.shift) XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, CurrentTime);
    pressed_ = {};
    XSync(d, False);
    return;
  }
  const KeySym sym = keysym_of_char(c);
  KeyCode code = XKeysymToKeycode(d, sym);
  bool shift = false;
  if (code != 0) {
    // Typed as it stands, or with Shift; otherwise through the spare key.
    if (XkbKeycodeToKeysym(d, code, 0, 0) != sym) {
      shift = XkbKeycodeToKeysym(d, code, 0, 1) == sym;
      if (!shift) code = 0;
    }
  }
  if (code == 0) {
    if (!spare_looked_up_) {
      spare_looked_up_ = true;
      int low = 0, high = 0, per = 0;
      XDisplayKeycodes(d, &low, &high);
      KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
      for (int k = high; map && k >= low && !spare_; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && map[(k - low) * per + i] == NoSymbol;
        if (empty) spare_ = static_cast<KeyCode>(k);
      }
      if (map) XFree(map);
    }
    if (spare_ == 0) return;
    KeySym one = sym;
    XChangeKeyboardMapping(d, spare_, 1, &one, 1);
    XSync(d, False);
    // Clients read the new mapping before the key arrives.
    usleep(20000);
    code = spare_;
  }
  if (shift) XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  pressed_ = {code, shift};
}

void XKeyboard::send(std::span<const KeyStroke> strokes) {
  (void)x().run([&](Display* d) {
    for (const auto& stroke : strokes) {
      if (stroke.unicode) {
        const char16_t unit = static_cast<char16_t>(stroke.key);
        if (unit >= 0xD800 && unit < 0xDC00) {
          if (!stroke.up) high_surrogate_ = unit;
          continue;
        }
        char32_t c = unit;
        if (unit >= 0xDC00 && unit < 0xE000) {
          if (high_surrogate_ == 0) continue;
          c = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00);
          if (stroke.up) high_surrogate_ = 0;
        }
        unicode_key(d, c, stroke.up);
        continue;
      }
      const unsigned long sym = keysym_of(stroke.key);
      const KeyCode code = sym ? XKeysymToKeycode(d, sym) : 0;
      if (code != 0) XTestFakeKeyEvent(d, code, stroke.up ? False : True, CurrentTime);
    }
  });
}

uintptr_t XKeyboard::foreground_window() { return XWatch::get().active_window(); }

uint32_t XKeyboard::window_process(uintptr_t window) {
  uint32_t process = 0;
  if (XWatch::get().active_process(window, process)) return process;
  (void)x().run([&](Display* d) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && items == 1) {
      process = static_cast<uint32_t>(reinterpret_cast<const unsigned long*>(data)[0]);
    }
    if (data) XFree(data);
  });
  return process;
}

uint32_t XKeyboard::own_process() { return static_cast<uint32_t>(getpid()); }

bool XKeyboard::is_window(uintptr_t window) {
  if (window == 0) return false;
  bool exists = false;
  (void)x().run([&](Display* d) {
    XWindowAttributes attributes{};
    exists = XGetWindowAttributes(d, window, &attributes) != 0;
  });
  return exists;
}

void XKeyboard::bring_to_front(uintptr_t window) {
  (void)x().run([&](Display* d) {
    // Asked of the window manager as a pager would (source 2), which
    // managers honour without focus-stealing checks.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  });
}

}  // namespace platform::linux_desktop
