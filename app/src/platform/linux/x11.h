#pragma once
// Xlib and GDK's X11 side. Xlib defines `Status` as a macro, which would
// rename the program's host::Status: every file takes X through here.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#undef Status
