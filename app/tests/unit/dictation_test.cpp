// Dictation end to end against the fake desktop: the toggle, the recording
// on the fake microphone, the transcriber as a scripted process, the typing
// into the fake keyboard and the events the pages hear.
#include <gtest/gtest.h>

#include <thread>

#include "clip/typing.h"
#include "i18n/texts.h"
#include "log/log.h"
#include "platform/fake/fake_processes.h"
#include "support/allocation_probe.h"
#include "support/fixture.h"
#include "voice/capture.h"
#include "voice/dictation.h"
#include "voice/download.h"
#include "voice/transcript.h"

namespace {

using namespace std::chrono_literals;
using platform::KeyStroke;
using platform::SampleFormat;
using test_support::read_file;

class DictationTest : public test_support::ProgramTest {
 protected:
  // Resources point to root/program, where whisper is looked up, and programs to root/bin, where
  // curl is looked up. The tmp folder holds the recordings. The source declares a size of 4,
  // matching the four bytes written as the model, so the model counts as present; a file of
  // another size is treated as missing (see ModelMissingDownloadsInsteadOfRecording). Clearing
  // main's to_page after the pump leaves only each test's own events.
  DictationTest() {
    folders.resources = root / "program";
    folders.programs = root / "bin";
    std::filesystem::create_directories(folders.tmp);
    source = pelmoran::ModelSource{"https://models.invalid/resolve/main/ggml-small-q5_1.bin", 4, "unused"};
    test_support::write_file(model_path(), "ggml");
    EXPECT_TRUE(start());
    // The program's log, read by the tests (setup points it into the data folder).
    pelmoran::set_log_path(root / "pelmoran.log");
    backend.pump();
    for (auto* w : {backend.window("main")}) w->to_page.clear();
  }
  // Dropping any recording joins its capture thread before the fixture goes away, and resetting
  // the process-wide mic level keeps the next test from reading a stale value.
  ~DictationTest() override {
    // No recording outlives its test.
    drop_recording();
    pelmoran::set_mic_level(0.0f);
  }
  // Ends a recording left in place, without a toggle.
  void drop_recording() {
    // The recording is taken out under VOICE.lock, and Stop is sent and the thread joined only
    // after the lock is released.
    std::optional<pelmoran::Recording> left;
    {
      std::lock_guard lock(pelmoran::VOICE.lock);
      left = std::exchange(pelmoran::VOICE.recording, std::nullopt);
    }
    if (left) {
      left->stop.send(pelmoran::Stop{});
      left->thread.join();
    }
  }

  std::filesystem::path model_path() const { return app_data_dir() / "models" / "ggml-small-q5_1.bin"; }

  // One toggle on a thread of its own, as the command and the shortcut start it.
  void toggle() {
    // Because the thread is joined, toggle() returns only after the whole toggle has run,
    // including any transcription and typing it starts.
    std::thread t([this] { pelmoran::voice_toggle_thread(*app, source); });
    t.join();
  }
  std::vector<std::string> events() {
    backend.pump();
    auto all = events_of("main");
    std::vector<std::string> voice;
    for (auto& e : all) {
      if (e.rfind("quab://voice ", 0) == 0) voice.push_back(e.substr(13));
    }
    return voice;
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    // The first 20 characters of each line are dropped, so the comparisons start at the level tag,
    // as in "[WARN] ...".
    for (auto& line : test_support::lines_of(read_file(root / "pelmoran.log"))) out.push_back(line.substr(20));
    return out;
  }
  // Starts a recording and feeds it `samples` of 0.25 at the device's rate.
  void record(size_t samples) {
    // The test waits until the capture is running before feeding, so the block is not fed to a
    // stream that has not opened yet.
    toggle();
    ASSERT_TRUE(microphone.wait_running(true));
    std::vector<float> block(samples, 0.25f);
    ASSERT_TRUE(microphone.feed(block));
  }
  // The transcriber answers with `out` and `err` and ends with `code`.
  void transcriber(std::string out, int code = 0, std::string err = "") {
    // args[3] is the value after "-f", the recording's path (see the argument list in
    // RecordsTranscribesAndTypes). Its size is read at spawn time, because the file is expected to
    // be deleted afterwards.
    processes.on_spawn = [=, this](platform::fake::FakeProcess& p) {
      spawned_wav.push_back(p.spec.args.size() > 3 ? p.spec.args[3] : "");
      wav_bytes_at_spawn = std::filesystem::exists(spawned_wav.back())
                               ? std::filesystem::file_size(spawned_wav.back())
                               : 0;
      p.add(platform::Stream::out, out);
      p.add(platform::Stream::err, err);
      p.finish(code);
    };
  }
  // Only the presses of keys marked unicode are collected, one UTF-16 unit each, so the releases
  // and the modifier releases are left out.
  std::u16string typed() {
    std::u16string units;
    for (const auto& call : keyboard.sent) {
      for (const auto& k : call) {
        if (k.unicode && !k.up) units.push_back(static_cast<char16_t>(k.key));
      }
    }
    return units;
  }

  pelmoran::ModelSource source;
  std::vector<std::string> spawned_wav;
  uintmax_t wav_bytes_at_spawn = 0;
};

TEST_F(DictationTest, RecordsTranscribesAndTypes) {
  // The parenthesized line is expected to be dropped and the other lines trimmed and joined with a
  // space. The typed text also ends with one space.
  transcriber(" Merhaba.\n (gülüşmeler)\n nasılsın? \n");
  record(8000);
  EXPECT_EQ(pelmoran::mic_level(), 1.0f);  // 4 × 0.25
  toggle();

  EXPECT_EQ(events(), (std::vector<std::string>{R"({"state":"rec"})", R"({"state":"busy"})",
                                                R"({"state":"done","text":"Merhaba. nasılsın?"})"}));
  EXPECT_EQ(typed(), u"Merhaba. nasılsın? ");
  EXPECT_EQ(pelmoran::mic_level(), 0.0f);

  ASSERT_EQ(processes.count(), 1u);
  const auto& spec = processes.started()[0]->spec;
  EXPECT_EQ(spec.program, root / "program" / "whisper" / "whisper-cli");
  EXPECT_EQ(spec.working_dir, root / "program" / "whisper");
  // The -t value depends on the machine, so it is derived through the same whisper_threads
  // function instead of being written out.
  const auto thread_count = std::to_string(pelmoran::whisper_threads(std::thread::hardware_concurrency()));
  EXPECT_EQ(spec.args, (std::vector<std::string>{"-m", model_path().string(), "-f", spawned_wav[0], "-l", "tr", "-nt",
                                                 "-np", "-t", thread_count, "-bs", "3", "-bo", "3"}));
  EXPECT_TRUE(spec.pipe_stdout && spec.pipe_stderr && !spec.pipe_stdin);
  EXPECT_EQ(std::filesystem::path(spawned_wav[0]).parent_path(), root / "tmp");
  // The file is 44 bytes plus 2 bytes per sample: 44 + 2 × 8000 = 16044.
  EXPECT_EQ(wav_bytes_at_spawn, 44u + 2 * 8000);
  EXPECT_FALSE(std::filesystem::exists(spawned_wav[0]));
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(DictationTest, StopOutcomes) {
  struct Case {
    const char* name;
    size_t samples;
    std::function<void()> script;
    std::string last_event;
    std::string log;
    bool spawned;
  };
  // Each case fixes the final event and the one log line. "Too short" and "cannot start" spawn
  // nothing. A failing exit reports only the last line of standard error ("b"), and a silent one
  // reports an empty tail.
  const Case cases[] = {
      {"too short", 5332, [] {}, R"({"state":"empty"})", "", false},
      {"blank audio", 16000, [this] { transcriber("[BLANK_AUDIO]\n"); }, R"({"state":"empty"})", "", true},
      {"exit code 1", 16000, [this] { transcriber("ignored\n", 1, "loading\na\nb\n"); },
       R"({"state":"error","text":"whisper hatası: b"})", "[WARN] dikte: whisper hatası: b", true},
      {"exit code 1, silent", 16000, [this] { transcriber("", 1); }, R"({"state":"error","text":"whisper hatası: "})",
       "[WARN] dikte: whisper hatası: ", true},
      {"cannot start", 16000,
       [this] {
         processes.on_spawn = nullptr;
         processes.spawn_failure = "No such file or directory (os error 2)";
       },
       R"x({"state":"error","text":"whisper başlatılamadı: No such file or directory (os error 2)"})x",
       "[WARN] dikte: whisper başlatılamadı: No such file or directory (os error 2)", false},
      {"no program folder", 16000, [this] { folders.resources.reset(); },
       R"({"state":"error","text":"whisper başlatılamadı: the program's folder cannot be resolved"})",
       "[WARN] dikte: whisper başlatılamadı: the program's folder cannot be resolved", false},
  };
  // The cases share the fixture, so events, the log, typed keys, the spawn failure and the
  // resources folder are all reset first. The script runs before the recording, so it is in place
  // by the time of the spawn.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.window("main")->to_page.clear();
    std::filesystem::remove(root / "pelmoran.log");
    keyboard.sent.clear();
    processes.spawn_failure.reset();
    folders.resources = root / "program";
    const size_t before = processes.count();
    c.script();
    record(c.samples);
    toggle();
    auto got = events();
    // Every outcome comes after exactly "rec" and "busy", so three events are expected.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], R"({"state":"busy"})");
    EXPECT_EQ(got[2], c.last_event);
    EXPECT_EQ(log_lines(), c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
    EXPECT_TRUE(typed().empty());
    EXPECT_EQ(processes.count() > before, c.spawned);
    // No recording file stays behind, whatever happened.
    for (const auto& entry : std::filesystem::directory_iterator(root / "tmp")) ADD_FAILURE() << entry.path();
  }
}

TEST_F(DictationTest, MicrophoneThatDoesNotOpen) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string text;
  };
  // Each failure to open gives one error event with the given text and one WARN log line ending in
  // that same text, and leaves no recording behind.
  const Case cases[] = {
      {"no device", [this] { microphone.present = false; }, "Mikrofon bulunamadı"},
      {"unsupported format", [this] { microphone.config.format = SampleFormat::u8; }, "Desteklenmeyen ses formatı: U8"},
      {"configuration", [this] { microphone.config_error = "The requested stream type is not supported by the device."; },
       "The requested stream type is not supported by the device."},
      {"stream", [this] { microphone.build_error = "Adding a new stream ID would cause an overflow"; },
       "Adding a new stream ID would cause an overflow"},
      {"start", [this] { microphone.start_error = "busy"; },
       "the device associated with the stream is no longer available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    microphone.reset_controls();
    backend.window("main")->to_page.clear();
    std::filesystem::remove(root / "pelmoran.log");
    c.setup();
    toggle();
    EXPECT_EQ(events(), std::vector<std::string>{R"({"state":"error","text":")" + c.text + R"("})"});
    EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN] dikte: mikrofon açılamadı: " + c.text});
    std::lock_guard lock(pelmoran::VOICE.lock);
    EXPECT_FALSE(pelmoran::VOICE.recording);
  }
  // The texts follow the language.
  microphone.reset_controls();
  microphone.present = false;
  backend.window("main")->to_page.clear();
  // With "en" stored, the same missing device reports the English text.
  pelmoran::store_lang("en");
  toggle();
  EXPECT_EQ(events(), std::vector<std::string>{R"({"state":"error","text":"No microphone found"})"});
}

TEST_F(DictationTest, NoReadyReportWithinFiveSeconds) {
  // The device lookup blocks on this mutex, so the opening can never report ready, and only the
  // timeout on the fake clock can end the toggle.
  std::mutex held;
  held.lock();
  microphone.on_lookup = [&] { std::lock_guard wait(held); };
  std::thread t([this] { pelmoran::voice_toggle_thread(*app, source); });
  // The opening waits on the program's clock.
  std::this_thread::sleep_for(100ms);
  clock.advance(4999ms);
  // The real sleep gives a timeout that fired early at 4999 ms the chance to show up as an event.
  std::this_thread::sleep_for(250ms);
  EXPECT_TRUE(events().empty());
  clock.advance(1ms);
  t.join();
  EXPECT_EQ(events(), std::vector<std::string>{R"({"state":"error","text":"Mikrofon açılamadı"})"});
  // The capture that opens afterwards finds nobody waiting and ends by itself.
  held.unlock();
  // The capture that opens late is expected to start and then stop without anyone toggling.
  microphone.wait_running(true, 2s);
  EXPECT_TRUE(microphone.wait_running(false));
  std::lock_guard lock(pelmoran::VOICE.lock);
  EXPECT_FALSE(pelmoran::VOICE.recording);
}

TEST_F(DictationTest, CaptureReservesThirtySecondsAndGrowsBeyond) {
  // Stop is already queued, so the capture returns right after it opens. Its largest allocation is
  // rate × 30 × 4 bytes whatever the two channels: 5,760,000 bytes at 48000 Hz and 23,040,000
  // bytes at 192000 Hz.
  for (uint32_t rate : {48000u, 192000u}) {
    SCOPED_TRACE(rate);
    microphone.config = platform::CaptureConfig{2, rate, SampleFormat::f32};
    auto [stop_tx, stop_rx] = pelmoran::Mailbox<pelmoran::Stop>::open();
    auto [ready_tx, ready_rx] = pelmoran::Mailbox<pelmoran::ReadyReport>::open();
    // Already told to stop: the capture ends as soon as it has opened.
    stop_tx.send(pelmoran::Stop{});
    test_support::AllocationProbe probe;
    auto captured = pelmoran::capture_audio_thread(platform, std::move(stop_rx), std::move(ready_tx));
    ASSERT_TRUE(captured);
    EXPECT_EQ(probe.largest(), size_t{rate} * 30 * sizeof(float));
  }
  // A recording longer than 30 s keeps every sample.
  microphone.reset_controls();
  transcriber("uzun\n");
  toggle();
  ASSERT_TRUE(microphone.wait_running(true));
  const std::vector<float> second(16000, 0.25f);
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(microphone.feed(second));
  toggle();
  // 31 blocks of 16000 samples give 44 + 2 × 496000 = 992044 bytes, so nothing past the reserved
  // thirty seconds is lost.
  EXPECT_EQ(wav_bytes_at_spawn, 44u + 2 * 31 * 16000);
  EXPECT_EQ(events().back(), R"({"state":"done","text":"uzun"})");
}

TEST_F(DictationTest, StreamErrorGoesToStandardErrorOnly) {
  // After the stream error the second block of 8000 samples is still captured, so the file holds
  // 44 + 2 × 16000 bytes.
  transcriber("devam\n");
  record(8000);
  testing::internal::CaptureStderr();
  microphone.fail_stream("The requested device is no longer available.");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "mic stream error: The requested device is no longer available.\n");
  // The capture goes on as far as the stream does; nothing is logged.
  ASSERT_TRUE(microphone.feed(std::vector<float>(8000, 0.25f)));
  toggle();
  EXPECT_EQ(wav_bytes_at_spawn, 44u + 2 * 16000);
  EXPECT_EQ(events().back(), R"({"state":"done","text":"devam"})");
  EXPECT_EQ(log_lines(), std::vector<std::string>{});
}

TEST_F(DictationTest, RecordingEndsAfter180SecondsAndWaitsForTheStop) {
  // At 179 s the capture still runs, and at 180 s it stops by itself. The feed that follows is
  // refused, but the next toggle still transcribes what was captured.
  transcriber("kept\n");
  record(16000);
  clock.advance(179s);
  std::this_thread::sleep_for(250ms);
  EXPECT_TRUE(microphone.running());
  clock.advance(1s);
  EXPECT_TRUE(microphone.wait_running(false));
  // The level drops once the closed stream can deliver no block any more.
  for (int i = 0; i < 200 && pelmoran::mic_level() != 0.0f; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(pelmoran::mic_level(), 0.0f);
  EXPECT_FALSE(microphone.feed(std::vector<float>(100, 0.5f)));
  toggle();
  EXPECT_EQ(events().back(), R"({"state":"done","text":"kept"})");
}

TEST_F(DictationTest, QuickDoublePressNeverSaysBusyBeforeRec) {
  // Across 20 rounds two simultaneous presses must give one of two sequences, and "busy" never
  // comes before "rec". drop_recording clears whatever round leaves behind.
  transcriber("x\n");
  const std::vector<std::string> stopped{R"({"state":"rec"})", R"({"state":"busy"})",
                                         R"({"state":"error","text":"Kayıt alınamadı"})"};
  const std::vector<std::string> both_opened{R"({"state":"rec"})", R"({"state":"rec"})"};
  for (int round = 0; round < 20; ++round) {
    backend.window("main")->to_page.clear();
    std::thread a([this] { pelmoran::voice_toggle_thread(*app, source); });
    std::thread b([this] { pelmoran::voice_toggle_thread(*app, source); });
    a.join();
    b.join();
    // Either the second press came after the opening and stopped the
    // recording at once (nothing was captured), or both passed their test
    // before the opening and the second only reports the recording.
    const auto got = events();
    EXPECT_TRUE(got == stopped || got == both_opened) << round << ": " << testing::PrintToString(got);
    drop_recording();
  }
}

TEST_F(DictationTest, TwoStopsForOneRecordingReportOnce) {
  // Whatever the interleaving, removing any "rec" events must leave exactly one "busy" and one
  // "done".
  transcriber("bir\n");
  record(16000);
  std::thread a([this] { pelmoran::voice_toggle_thread(*app, source); });
  std::thread b([this] { pelmoran::voice_toggle_thread(*app, source); });
  a.join();
  b.join();
  auto got = events();
  // Either the second toggle stopped the recording too late and started a
  // new one ("rec"), or it found the recording taken and said nothing.
  std::erase(got, R"({"state":"rec"})");
  EXPECT_EQ(got, (std::vector<std::string>{R"({"state":"busy"})", R"({"state":"done","text":"bir"})"}));
}

TEST_F(DictationTest, ATranscriberThatNeverEndsIsStoppedAtItsDeadline) {
  // Five times the recording's length and a minute.
  EXPECT_EQ(pelmoran::transcriber_limit(16000), 65s);
  EXPECT_EQ(pelmoran::transcriber_limit(16000 * 120), 660s);
  // It says something, then neither ends nor closes its streams.
  processes.on_spawn = [](platform::fake::FakeProcess& p) { p.add(platform::Stream::out, " yarım\n"); };
  record(16000);
  std::thread stop([this] { pelmoran::voice_toggle_thread(*app, source); });
  while (processes.count() < 1) std::this_thread::yield();
  const auto hung = processes.started()[0];
  EXPECT_TRUE(hung->spec.own_group);  // what it started ends with it
  // One millisecond short of the limit the process is still alive; the last millisecond ends the
  // toggle and the process is killed.
  clock.advance(65s - 1ms);
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(hung->was_killed());
  clock.advance(1ms);
  stop.join();
  EXPECT_TRUE(hung->was_killed());
  const std::string text = "whisper 65 saniyede bitmedi ve durduruldu";
  EXPECT_EQ(events(), (std::vector<std::string>{R"({"state":"rec"})", R"({"state":"busy"})",
                                                R"({"state":"error","text":")" + text + R"("})"}));
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN] dikte: " + text});
  EXPECT_TRUE(typed().empty());
  for (const auto& entry : std::filesystem::directory_iterator(root / "tmp")) ADD_FAILURE() << entry.path();

  // The next dictation is not held up by it.
  backend.window("main")->to_page.clear();
  transcriber("sonraki\n");
  record(16000);
  toggle();
  EXPECT_EQ(events(), (std::vector<std::string>{R"({"state":"rec"})", R"({"state":"busy"})",
                                                R"({"state":"done","text":"sonraki"})"}));
  EXPECT_EQ(typed(), u"sonraki ");
}

// The desktop tests cannot wait a minute: their platform gives a grace of its own.
TEST_F(DictationTest, AGraceThePlatformGivesStandsForTheMinute) {
  // With a 2 s grace the limit becomes 5 × 1 + 2 = 7 s, and the reported number follows it.
  EXPECT_EQ(pelmoran::transcriber_limit(16000, 2s), 7s);
  platform.transcriber_grace = 2s;
  record(16000);
  std::thread stop([this] { pelmoran::voice_toggle_thread(*app, source); });
  while (processes.count() < 1) std::this_thread::yield();
  clock.advance(7s);
  stop.join();
  EXPECT_TRUE(processes.started()[0]->was_killed());
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[WARN] dikte: whisper 7 saniyede bitmedi ve durduruldu"});
}

TEST_F(DictationTest, OneTranscriptionAtATimeEachWithItsOwnFile) {
  // The first process finishes only once this mutex is released. The second toggle's process must
  // not be spawned within 300 ms while the first is running, and the two use different files and
  // are typed in order.
  std::mutex first_may_end;
  first_may_end.lock();
  std::vector<std::string> wavs;
  std::thread releaser;
  processes.on_spawn = [&](platform::fake::FakeProcess& p) {
    wavs.push_back(p.spec.args[3]);
    p.add(platform::Stream::out, "run " + std::to_string(wavs.size()) + "\n");
    if (wavs.size() == 1) {
      // The releaser holds a reference to the first process and finishes it only after the test
      // unlocks first_may_end.
      releaser = std::thread([&, &proc = p] {
        std::lock_guard wait(first_may_end);
        proc.finish(0);
      });
    } else {
      p.finish(0);
    }
  };
  record(16000);
  std::thread first([this] { pelmoran::voice_toggle_thread(*app, source); });
  while (processes.count() < 1) std::this_thread::yield();
  record(16000);
  std::thread second([this] { pelmoran::voice_toggle_thread(*app, source); });
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(processes.count(), 1u);
  first_may_end.unlock();
  first.join();
  second.join();
  releaser.join();
  ASSERT_EQ(wavs.size(), 2u);
  EXPECT_NE(wavs[0], wavs[1]);
  EXPECT_EQ(typed(), u"run 1 run 2 ");
}

TEST_F(DictationTest, ModelMissingDownloadsInsteadOfRecording) {
  // While DOWNLOADING is set, a toggle does nothing at all. With a model of the wrong size, the
  // toggle runs curl instead of recording. The fake curl writes "GGML" to the .part file, which
  // matches both the declared size of 4 and the hash, and the model is then replaced.
  std::filesystem::remove(model_path());
  // A download already runs: nothing happens.
  pelmoran::DOWNLOADING = true;
  toggle();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(processes.count(), 0u);
  EXPECT_EQ(microphone.streams_built(), 0);
  pelmoran::DOWNLOADING = false;

  // A model of another size is no model.
  test_support::write_file(model_path(), "ggml-but-cut");
  processes.on_spawn = [this](platform::fake::FakeProcess& p) {
    test_support::write_file(model_path().string() + ".part", "GGML");
    p.finish(0);
  };
  source.sha256 = "427506b5dae0f68e655de4feb96ed043ec839b954c8028103ff974bc9a52415a";  // "GGML"
  toggle();
  EXPECT_EQ(events(), std::vector<std::string>{R"({"state":"ready"})"});
  EXPECT_EQ(processes.started()[0]->spec.program, root / "bin" / "curl");
  EXPECT_EQ(microphone.streams_built(), 0);
  EXPECT_EQ(read_file(model_path()), "GGML");
  // The next toggle records.
  toggle();
  EXPECT_EQ(events().back(), R"({"state":"rec"})");
}

TEST_F(DictationTest, TypingGoesOutAsUnicodeKeysInBatches) {
  pelmoran::LAST_FOREGROUND = 0;
  // 99 characters, a line feed and a carriage return that are left out, and
  // one character outside the BMP (two units): 101 units, 202 records.
  std::string text(98, 'a');
  text += "\n\r\xF0\x9F\x8E\xA4" "b";
  pelmoran::type_text(platform, text);
  ASSERT_EQ(keyboard.sent.size(), 4u);  // the modifiers' release, then 80 + 80 + 42
  EXPECT_EQ(keyboard.sent[1].size(), 80u);
  EXPECT_EQ(keyboard.sent[2].size(), 80u);
  EXPECT_EQ(keyboard.sent[3].size(), 42u);
  const auto& last = keyboard.sent[3];
  const std::vector<KeyStroke> tail{{0xD83C, false, true}, {0xD83C, true, true}, {0xDFA4, false, true},
                                    {0xDFA4, true, true},  {'b', false, true},   {'b', true, true}};
  EXPECT_EQ(std::vector<KeyStroke>(last.end() - 6, last.end()), tail);
  for (const auto& k : keyboard.sent[1]) EXPECT_TRUE(k.unicode);
  auto sleeps = clock.sleeps_so_far();
  EXPECT_EQ(std::vector<std::chrono::milliseconds>(sleeps.end() - 4, sleeps.end()),
            (std::vector<std::chrono::milliseconds>{30ms, 4ms, 4ms, 4ms}));
}

// The level is answered as a JSON number, while NaN and infinity come back as null. The command's
// toggle only queues a thread, so no stream is built while that thread has not run.
TEST_F(DictationTest, VoiceLevelAnswersTheLatestBlock) {
  auto level = [this] { return invoke("voice_level", host::Json::object()).value.dump(); };
  EXPECT_EQ(level(), "0.0");
  pelmoran::set_mic_level(0.4f);
  EXPECT_EQ(level(), "0.4");
  pelmoran::set_mic_level(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(level(), "null");
  pelmoran::set_mic_level(std::numeric_limits<float>::infinity());
  EXPECT_EQ(level(), "null");
  // The toggle answers at once and leaves the work to a thread of its own.
  threads.clear();
  auto answer = invoke("voice_toggle", host::Json::object());
  EXPECT_EQ(answer.ok, true);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(microphone.streams_built(), 0);
}

}  // namespace
