#pragma once
// A fresh program state on the fake desktop, with its own temporary folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/app.h"
#include "core/app_state.h"
#include "core/config.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/fake_audio.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_brightness.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_settings_store.h"
#include "platform/fake/fake_system_figures.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_file_system.h"
#include "platform/fake/fake_folders.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_media.h"
#include "platform/fake/fake_microphone.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_shell.h"
#include "platform/platform.h"
#include "support/inline_runner.h"

namespace test_support {

void reset_globals();

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);
std::vector<std::string> lines_of(const std::string& text);

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Builds the app from the program's configuration (call after adjusting the fake).
  host::App& make_app();
  // Creates the configured windows and runs setup, as the loop does when ready.
  host::Status start();

  struct Outcome {
    std::optional<bool> ok;  // none: not answered
    host::Json value;        // the answer, or the error text as a JSON string
  };
  // Calls a program command as the page of `window` would, runs its task and
  // the main thread's queue, and returns the answer.
  Outcome invoke(const std::string& cmd, const host::Json& args, const std::string& window = "main");
  // Every program event (not the window notifications) the page of `label` received, as "name payload".
  std::vector<std::string> events_of(const std::string& label);

  std::filesystem::path root;
  std::filesystem::path app_data_dir() const { return root / "appdata" / pelmoran::kIdentifier; }
  platform::fake::FakeFolders folders;
  platform::fake::FakeBackend backend;
  platform::fake::FakeShell shell;
  platform::fake::FakeDesktop desktop{backend};
  platform::fake::FakeFileSystem files{platform::system_file_system()};
  platform::fake::FakeClock clock;
  platform::fake::FakeAudio audio;
  platform::fake::FakeClipboard clipboard;
  platform::fake::FakeKeyboard keyboard;
  platform::fake::FakeMediaSessions media;
  platform::fake::FakeMicrophone microphone;
  platform::fake::FakeScreen screen;
  platform::fake::FakeTextRecognizer ocr;
  platform::fake::FakeProcesses processes;
  platform::fake::FakeBrightness brightness;
  platform::fake::FakeSystemFigures figures;
  platform::fake::FakeSettingsStore settings;
  platform::Platform platform{folders, shell,      desktop, files, clock, clipboard, keyboard, media,    microphone,
                              screen,  ocr,        audio,   processes, brightness, figures, settings,
                              std::nullopt};
  QueueRunner runner;
  std::unique_ptr<host::App> app;
  std::vector<std::function<void()>> threads;  // background threads setup asked for, not started
};

}  // namespace test_support
