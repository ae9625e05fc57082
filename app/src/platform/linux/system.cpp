/*
 * Assembles the Linux desktop platform. make_backend readies Xlib and GTK for the X11 backend and
 * exits the process if no display opens. system_platform builds a single Platform, on its first
 * call, from function-local static services. Two of those services read /proc and /sys under a
 * root taken from the environment, and an optional transcriber grace is also read from the
 * environment.
 */
#include "platform/system.h"

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/media.h"
#include "platform/microphone.h"
#include "platform/screen.h"
#include "platform/text_recognition.h"
#include "platform/linux/process.h"
#include "platform/linux/pulse_audio.h"

#include <gtk/gtk.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/linux/brightness.h"
#include "platform/linux/clipboard.h"
#include "platform/linux/gtk_backend.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/process.h"
#include "platform/linux/settings_store.h"
#include "platform/linux/system_figures.h"
#include "platform/linux/system_shell.h"
#include "platform/linux/tesseract_ocr.h"
#include "platform/linux/web_context.h"
#include "platform/linux/x11.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_screen.h"
#include "platform/linux/xdg_folders.h"

namespace platform {

std::unique_ptr<host::Backend> make_backend() {
  // The desktop services talk to the X server from other threads.
  XInitThreads();
  linux_desktop::choose_page_rendering();
  g_set_prgname("pelmoran");
  g_set_application_name("Pelmoran");
  // Window handles, input shapes and key grabs are X11's: under a Wayland
  // session the program runs through XWayland.
  gdk_set_allowed_backends("x11");
  // On failure the process ends with status 1 and does not return.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "pelmoran: cannot open the X display (is DISPLAY set?)\n");
    std::exit(1);
  }
  return std::make_unique<linux_desktop::GtkBackend>();
}

ScreenCapture& system_screen_capture() {
  static linux_desktop::X11Screen screen;
  return screen;
}

TextRecognizer& system_text_recognizer() {
  static linux_desktop::TesseractRecognizer recognizer;
  return recognizer;
}

namespace {

// Where /proc and /sys are read: "/" unless a test points elsewhere.
std::filesystem::path system_root() {
  // An empty value counts as unset.
  const char* root = std::getenv("PELMORAN_SYSTEM_ROOT");
  return root && *root ? std::filesystem::path(root) : std::filesystem::path("/");
}

// The desktop tests' transcriber grace (PELMORAN_TRANSCRIBER_GRACE_MS, whole
// milliseconds): they cannot wait a minute for a transcriber that hangs.
std::optional<std::chrono::milliseconds> transcriber_grace() {
  // For example, "1500" gives 1500 ms. An empty value, "15x", "-3" or a number too large for int64
  // gives no override.
  const char* set = std::getenv("PELMORAN_TRANSCRIBER_GRACE_MS");
  if (!set) return std::nullopt;
  const std::string_view text(set);
  int64_t ms = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms < 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

}  // namespace

Platform& system_platform() {
  static linux_desktop::XdgFolders folders;
  static linux_desktop::SystemShell shell;
  static linux_desktop::X11Desktop desktop;
  static linux_desktop::PulseAudio audio;
  static linux_desktop::SelectionClipboard clipboard;
  static linux_desktop::XKeyboard keyboard;
  static linux_desktop::LinuxProcesses processes;
  // system_root is read once for each of these two objects.
  static linux_desktop::LinuxBrightness brightness(system_root());
  static linux_desktop::LinuxSystemFigures figures(system_root());
  static linux_desktop::NoSettingsStore settings;
  // Built once; the grace is read only on this first call.
  static Platform platform{folders, shell, desktop, system_file_system(), system_clock(), clipboard, keyboard,
                           system_media_sessions(), system_microphone(),
                           system_screen_capture(), system_text_recognizer(), audio, processes, brightness, figures,
                           settings, transcriber_grace()};
  return platform;
}

}  // namespace platform
