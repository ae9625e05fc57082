/*
 * Builds the Windows versions of the platform's services. The backend is made fresh on each call.
 * Screen capture, text recognition and the Platform bundle are function-local statics, created on
 * the first call and shared after that.
 */
#include "platform/system.h"

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/media.h"
#include "platform/microphone.h"
#include "platform/screen.h"
#include "platform/text_recognition.h"
#include "platform/win32/audio/core_audio.h"
#include "platform/win32/brightness.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/crash_filter.h"
#include "platform/win32/gdi_screen.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/process.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/system_desktop.h"
#include "platform/win32/system_figures.h"
#include "platform/win32/system_shell.h"
#include "platform/win32/webview2/web_view2.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/windows_ocr.h"

namespace platform {

std::unique_ptr<host::Backend> make_backend() {
  // Installed before the backend is constructed.
  win32::install_crash_filter();
  return std::make_unique<win32::Win32Backend>(
      std::make_unique<win32::webview2::WebView2Views>(win32::webview2::system_runtime_roots()));
}

ScreenCapture& system_screen_capture() {
  static win32::GdiScreen screen;
  return screen;
}

TextRecognizer& system_text_recognizer() {
  static win32::WindowsOcr recognizer;
  return recognizer;
}

Platform& system_platform() {
  static win32::KnownFolders folders;
  static win32::SystemShell shell;
  static win32::SystemDesktop desktop;
  static win32::audio::CoreAudio audio;
  static win32::SystemClipboard clipboard;
  static win32::SystemKeyboard keyboard;
  static win32::Win32Processes processes;
  // Holds processes by reference. Because it is declared after processes, it is built after it and
  // destroyed before it.
  static win32::Win32Brightness brightness(processes);
  static win32::Win32SystemFigures figures;
  static win32::RegistrySettings settings;
  // Screen capture and text recognition come through their own accessors, so the Platform and
  // direct callers share the same objects.
  static Platform platform{folders, shell, desktop, system_file_system(), system_clock(), clipboard, keyboard,
                           system_media_sessions(), system_microphone(),
                           system_screen_capture(), system_text_recognizer(), audio, processes, brightness, figures,
                           settings, std::nullopt};
  return platform;
}

}  // namespace platform
