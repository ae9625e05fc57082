#pragma once
// The operating system's services that the program uses, one interface per
// concern. Each backend (win32, linux, fake) fills one of these.
#include <chrono>
#include <optional>

namespace platform {

class Audio;
class Brightness;
class Clipboard;
class Clock;
class Desktop;
class FileSystem;
class Folders;
class KeyboardInput;
class MediaSessions;
class Microphone;
class Processes;
class ScreenCapture;
class SettingsStore;
class Shell;
class SystemFigures;
class TextRecognizer;

struct Platform {
  Folders& folders;
  Shell& shell;
  Desktop& desktop;
  FileSystem& files;
  Clock& clock;
  Clipboard& clipboard;
  KeyboardInput& keyboard;
  MediaSessions& media;
  Microphone& microphone;
  ScreenCapture& screen;
  TextRecognizer& ocr;
  Audio& audio;
  Processes& processes;
  Brightness& brightness;
  SystemFigures& figures;
  SettingsStore& settings;
  // How long a transcriber may run past five times its recording's length;
  // none: the program's own minute. Only tests give one (the Linux layer
  // takes it from the desktop tests' environment; Windows never does).
  std::optional<std::chrono::milliseconds> transcriber_grace;
};

}  // namespace platform
