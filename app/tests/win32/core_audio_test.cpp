// Core Audio under Wine, whose sound goes to a null ALSA device that
// scripts/wine-tests sets up: the endpoints can be read and muted, but Wine
// does not set a master volume, and the policy-configuration class does not
// exist there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/app.h"
#include "host/runtime.h"
#include "core/router.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/media.h"
#include "platform/microphone.h"
#include "platform/screen.h"
#include "platform/text_recognition.h"
#include "platform/platform.h"
#include "platform/win32/audio/core_audio.h"
#include "platform/win32/audio/policy_config.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/brightness.h"
#include "platform/win32/process.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/system_figures.h"
#include "platform/win32/known_folders.h"
#include "platform/win32/system_desktop.h"
#include "platform/win32/system_shell.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_backend.h"
#include "controls/audio.h"
#include "win32_test_support.h"

namespace {

using platform::AudioFlow;
using platform::win32::audio::CoreAudio;

// hresult_text gives the system's message followed by the code in parentheses, or the bare hex
// code when the system has no text for it.
TEST(ErrorText, TheSystemsDescriptionAndTheCodeOrTheCodeAlone) {
  struct Case {
    HRESULT hr;
    const char* code;
    bool described;
  };
  const Case cases[] = {
      {E_ACCESSDENIED, "0x80070005", true},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "0x80070002", true},
      {static_cast<HRESULT>(0xA0001234), "0xA0001234", false},  // no system text: the code alone
      {static_cast<HRESULT>(0x8889000A), "0x8889000A", false},
  };
  for (const auto& c : cases) {
    const std::string text = platform::win32::hresult_text(c.hr);
    if (!c.described) {
      EXPECT_EQ(text, c.code);
      continue;
    }
    // For E_ACCESSDENIED the text must end with " (0x80070005)".
    const std::string tail = std::string(" (") + c.code + ")";
    // At least one character of message must come before the tail.
    ASSERT_GT(text.size(), tail.size() + 1) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const char before = text[text.size() - tail.size() - 1];
    // Trailing line breaks and spaces of the system message must be trimmed before the code is
    // appended.
    EXPECT_TRUE(before != '\r' && before != '\n' && before != ' ') << text;
  }
}

// A stand-in object whose method table is filled by hand: only the slot
// where SetDefaultEndpoint belongs answers.
struct SlotProbe {
  // Sits where a COM object's table pointer would be, so calls through IPolicyConfig find their
  // functions in table.
  void** table;
  static inline int calls = 0;
  static inline std::wstring id;
  static inline ERole role = eConsole;
  // Fills every slot but one, so a call landing anywhere else returns E_UNEXPECTED and the
  // expectations fail.
  static HRESULT STDMETHODCALLTYPE other(void*) { return E_UNEXPECTED; }
  // The first parameter receives the object pointer, as for any COM method.
  static HRESULT STDMETHODCALLTYPE set_default(void*, LPCWSTR device, ERole r) {
    ++calls;
    id = device;
    role = r;
    return S_OK;
  }
};

TEST(PolicyConfig, SetDefaultEndpointIsTheFourteenthEntry) {
  void* table[16];
  for (auto& slot : table) slot = reinterpret_cast<void*>(&SlotProbe::other);
  table[platform::win32::audio::kSetDefaultEndpointSlot] = reinterpret_cast<void*>(&SlotProbe::set_default);
  SlotProbe probe{table};
  // The probe's first word is the table, which is where a COM call looks up its function.
  auto* policy = reinterpret_cast<platform::win32::audio::IPolicyConfig*>(&probe);
  EXPECT_EQ(policy->SetDefaultEndpoint(L"{dev}", eCommunications), S_OK);
  EXPECT_EQ(SlotProbe::calls, 1);
  EXPECT_EQ(SlotProbe::id, L"{dev}");
  EXPECT_EQ(SlotProbe::role, eCommunications);
  // Zero-based, so slot 13 is the fourteenth entry the test name refers to.
  EXPECT_EQ(platform::win32::audio::kSetDefaultEndpointSlot, 13);
}

// Counts the endpoints obtained and records what the set calls answered.
class Recording final : public platform::Audio {
 public:
  // Wraps a real endpoint: reads pass straight through, and each set's outcome is logged in the
  // owner's answers.
  class Endpoint final : public platform::EndpointVolume {
   public:
    Endpoint(Recording& owner, std::unique_ptr<platform::EndpointVolume> inner) : owner_(owner), inner_(std::move(inner)) {}
    host::Result<float> level() override { return inner_->level(); }
    host::Result<bool> muted() override { return inner_->muted(); }
    host::Status set_level(float level) override { return note("set_level", inner_->set_level(level)); }
    host::Status set_mute(bool muted) override { return note("set_mute", inner_->set_mute(muted)); }

   private:
    host::Status note(const std::string& what, host::Status done) {
      // Records "set_level ok", or the call's name followed by its error text.
      owner_.answers.push_back(what + " " + (done ? "ok" : done.error()));
      return done;
    }
    Recording& owner_;
    std::unique_ptr<platform::EndpointVolume> inner_;
  };

  host::Result<std::unique_ptr<platform::EndpointVolume>> endpoint(AudioFlow flow) override {
    // Counted before the call, so failed acquisitions count too.
    ++acquired;
    auto got = inner.endpoint(flow);
    if (!got) return host::fail(got.error());
    return std::unique_ptr<platform::EndpointVolume>(std::make_unique<Endpoint>(*this, std::move(*got)));
  }
  host::Result<std::string> default_output() override { return inner.default_output(); }
  host::Result<std::vector<platform::OutputDevice>> outputs() override { return inner.outputs(); }
  host::Status set_default_output(const std::string& id, platform::AudioRole role) override {
    return inner.set_default_output(id, role);
  }
  host::Result<std::vector<std::unique_ptr<platform::AudioSession>>> sessions() override { return inner.sessions(); }

  // Every call is forwarded to a real CoreAudio; only endpoint is wrapped.
  CoreAudio inner;
  int acquired = 0;
  std::vector<std::string> answers;
};

// A device's friendly name is read as PropVariantToStringAlloc reads it.
TEST(CoreAudio, AFriendlyNameIsTheTextOfEveryStringTypeAndEmptyForNone) {
  const std::wstring speaker = L"Hoparl\u00f6r (Realtek)";
  BSTR bstr = SysAllocString(speaker.c_str());
  // A lone high surrogate, which isn't valid UTF-16.
  const wchar_t lone[] = {L'a', wchar_t(0xD83C), L'\0'};
  PROPVARIANT empty{}, wide{}, basic{}, invalid{}, number{};
  empty.vt = VT_EMPTY;
  wide.vt = VT_LPWSTR;
  wide.pwszVal = const_cast<wchar_t*>(speaker.c_str());
  basic.vt = VT_BSTR;
  basic.bstrVal = bstr;
  invalid.vt = VT_LPWSTR;
  invalid.pwszVal = const_cast<wchar_t*>(lone);
  number.vt = VT_UI4;
  number.ulVal = 7;
  struct Case {
    const char* what;
    const PROPVARIANT& value;
    std::optional<std::string> text;
  };
  // Both string types give the UTF-8 text, VT_EMPTY and invalid UTF-16 give empty text, and a
  // non-string type gives nullopt.
  const Case cases[] = {
      {"VT_EMPTY", empty, ""},
      {"VT_LPWSTR", wide, "Hoparl\xC3\xB6r (Realtek)"},
      {"VT_BSTR", basic, "Hoparl\xC3\xB6r (Realtek)"},
      {"not UTF-16", invalid, ""},
      {"VT_UI4", number, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::win32::audio::property_text(c.value), c.text) << c.what;
  // Freed only after the checks, because basic points at it.
  SysFreeString(bstr);
}

TEST(CoreAudio, TheSpeakerIsReadAndTheMicrophoneMutedAndReadBack) {
  CoreAudio audio;
  auto speaker = audio.endpoint(AudioFlow::render);
  ASSERT_TRUE(speaker) << speaker.error();
  auto level = (*speaker)->level();
  ASSERT_TRUE(level) << level.error();
  EXPECT_GE(*level, 0.0f);
  EXPECT_LE(*level, 1.0f);
  // Only that the mute state can be read is required of the speaker.
  ASSERT_TRUE((*speaker)->muted());

  // Wine keeps a mute in the endpoint object itself: it reads back from the
  // same object only.
  auto microphone = audio.endpoint(AudioFlow::capture);
  ASSERT_TRUE(microphone) << microphone.error();
  // Set and read back on the same object, for true and then false, which leaves the microphone
  // unmuted.
  for (bool muted : {true, false}) {
    auto set = (*microphone)->set_mute(muted);
    ASSERT_TRUE(set) << set.error();
    auto read = (*microphone)->muted();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, muted);
  }
  auto set = pelmoran::mic_set_mute(audio, true);
  EXPECT_TRUE(set) << set.error();
  EXPECT_TRUE(pelmoran::mic_mute_state(audio));
}

TEST(CoreAudio, TheWorkerTriesTwiceWithFreshEndpointsThenDrops) {
  Recording audio;
  pelmoran::AudioWorker worker(audio, platform::system_clock());
  // A level of 0.4 with no mute change. Wine refuses set_level with E_NOTIMPL, so the worker takes
  // a fresh endpoint for a second try and then gives up: 2 acquisitions and two identical answers.
  worker.apply({0.4f, std::nullopt});
  EXPECT_EQ(audio.acquired, 2);
  const std::string refused = "set_level " + platform::win32::hresult_text(E_NOTIMPL);
  EXPECT_EQ(audio.answers, (std::vector<std::string>{refused, refused}));
}

TEST(CoreAudio, OutputsListTheDefaultOnce) {
  CoreAudio audio;
  auto outputs = audio.outputs();
  ASSERT_TRUE(outputs) << outputs.error();
  ASSERT_FALSE(outputs->empty());
  auto default_id = audio.default_output();
  ASSERT_TRUE(default_id) << default_id.error();
  int marked = 0;
  for (const auto& d : *outputs) {
    EXPECT_FALSE(d.id.empty());
    // The bool adds 0 or 1, so marked counts the outputs whose id equals the default.
    marked += d.id == *default_id;
  }
  EXPECT_EQ(marked, 1);
}

TEST(CoreAudio, SetOutputFailsAndWarnsWhereThereIsNoPolicyConfiguration) {
  namespace fs = std::filesystem;
  // A fresh folder per run holds the log that this test reads back.
  const fs::path dir = fs::temp_directory_path() / win32_test::unique_name("pelmoran-audio");
  fs::create_directories(dir);
  pelmoran::set_log_path(dir / "pelmoran.log");

  platform::win32::Win32Backend backend{win32_test::plain_windows()};
  platform::win32::KnownFolders folders;
  platform::win32::SystemShell shell;
  platform::win32::SystemDesktop desktop;
  platform::win32::SystemClipboard clipboard;
  platform::win32::SystemKeyboard keyboard;
  platform::win32::Win32Processes processes;
  platform::win32::Win32Brightness brightness(processes);
  platform::win32::Win32SystemFigures figures;
  platform::win32::RegistrySettings settings;
  CoreAudio audio;
  // A full Platform is built from Windows services because the command runs through the App; its
  // audio member is the CoreAudio under test.
  platform::Platform services{folders, shell, desktop, platform::system_file_system(), platform::system_clock(),
                              clipboard, keyboard, platform::system_media_sessions(), platform::system_microphone(),
                              platform::system_screen_capture(), platform::system_text_recognizer(), audio, processes,
                              brightness, figures, settings, std::nullopt};
  host::ThreadPoolRunner runner;
  host::App app(host::AppConfig{"com.pelmoran.audio-test", "Pelmoran", "1.2.0", {}}, backend, services, runner);

  const auto& table = pelmoran::command_table();
  // The command is looked up by name in the table the app uses.
  auto spec = std::find_if(table.begin(), table.end(), [](const auto& c) { return c.name == "set_output"; });
  ASSERT_NE(spec, table.end());
  pelmoran::CommandContext ctx{&app, nullptr, "main"};
  // The id names no real device; the error expected is the class not being registered, as the file
  // header describes for Wine.
  auto answer = spec->run(ctx, host::Json{{"id", "{0.0.0.00000000}.{nothing}"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), platform::win32::hresult_text(REGDB_E_CLASSNOTREG));

  std::ifstream in(dir / "pelmoran.log");
  std::stringstream log;
  log << in.rdbuf();
  // The warning must carry the same error text the command returned.
  EXPECT_NE(log.str().find("[WARN] çıkış cihazı değiştirilemedi: " + answer.error()), std::string::npos) << log.str();
  // Closed before the folder is removed, since an open file would block the removal.
  in.close();
  {
    // The global log path is cleared under its lock so that later tests don't write into the
    // removed folder.
    std::lock_guard lock(pelmoran::LOG_PATH.lock);
    pelmoran::LOG_PATH.path.reset();
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  fs::remove_all(dir, ec);
}

}  // namespace
