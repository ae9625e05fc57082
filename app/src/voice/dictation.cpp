/*
 * Runs dictation as a toggle on a background thread. A press with no recording first checks the
 * model, then either downloads it or starts a capture thread and waits for it to report the
 * microphone open. The next press takes the recording out of VOICE under its lock, stops and joins
 * the capture, and resamples the audio to 16 kHz. Then, holding TRANSCRIBING, it writes a WAV
 * file, runs whisper-cli on it against a deadline and types the kept transcript into the front
 * window. Each stage reports to the pages through emit_voice.
 */
#include "voice/dictation.h"

#include <atomic>
#include <string_view>

#include "base/f32.h"
#include "base/utf8.h"
#include "clip/typing.h"
#include "host/app.h"
#include "i18n/texts.h"
#include "core/config.h"
#include "log/log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/folders.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "voice/audio.h"
#include "voice/download.h"
#include "voice/transcript.h"
#include "voice/voice_event.h"

namespace pelmoran {

VoiceState VOICE;

namespace {

using std::chrono::milliseconds;

constexpr std::chrono::seconds kReadyWait{5};
// 5333 samples at 16000 per second is about 0.33 s; a shorter resampled recording is reported as
// "empty" and the transcriber never runs.
constexpr size_t kShortestRecording = 5333;  // a third of a second at 16 kHz
constexpr milliseconds kBeforeTyping{30};
// Every UTF-16 unit takes two records (down and up), so one call of 80 records types 40 units.
constexpr size_t kRecordsPerCall = 80;
constexpr milliseconds kAfterCall{4};

// One transcription and its typing at a time: two runs never interleave
// their keystrokes or share a recording file. Each run has a deadline, so a
// transcriber that hangs never holds the next dictation up for good.
std::mutex TRANSCRIBING;
// Numbers the WAV files; it is incremented before use, so the first run writes
// "pelmoran_dictation-1.wav" and concurrent or leftover files never share a name.
std::atomic<uint64_t> RUNS{0};

// Holds VOICE.lock across the whole start, so two toggles cannot both open a capture.
void start_recording(host::App& app) {
  platform::Platform& p = app.platform();
  std::optional<std::string> failure;
  {
    std::lock_guard guard(VOICE.lock);
    // A toggle that found no recording but lost the race for this lock lands here and only repeats
    // "rec"; the existing capture is left running.
    if (VOICE.recording) {
      // "rec" goes out while the recording it reports is still in place, so
      // a stop (which needs this lock) can only be heard after it.
      emit_voice(app, VoiceEvent::rec());
      return;
    }
    auto [stop_tx, stop_rx] = Mailbox<Stop>::open();
    auto [ready_tx, ready_rx] = Mailbox<ReadyReport>::open();
    // The packaged_task carries the capture's result, or any exception it throws, into the future
    // stored in the Recording.
    std::packaged_task<std::optional<Captured>()> capture(
        [&p, stop = std::move(stop_rx), ready = std::move(ready_tx)]() mutable {
          return capture_audio_thread(p, std::move(stop), std::move(ready));
        });
    auto result = capture.get_future();
    std::thread thread(std::move(capture));

    // Waits at most kReadyWait on the platform clock while still holding VOICE.lock, so a toggle
    // arriving meanwhile blocks until the capture has opened or failed.
    auto report = ready_rx.wait_until(p.clock, p.clock.now() + kReadyWait);
    if (report && !report->error) {
      VOICE.recording = Recording{std::move(stop_tx), std::move(thread), std::move(result)};
      emit_voice(app, VoiceEvent::rec());
      return;
    }
    // A capture that opens after this sees its stop channel closed and ends.
    failure = report ? *report->error : tr("err.micopen");
    // The thread object is about to be destroyed, and a joinable std::thread would end the program
    // in its destructor; stop_tx closing at the end of this scope is what ends the capture.
    thread.detach();
  }
  // Logging and emitting happen after the lock is released.
  write_log("WARN", "dikte: mikrofon açılamadı: " + *failure);
  emit_voice(app, VoiceEvent::error(*failure));
}

// Writes the recording, runs the transcriber on it and types its text; the
// failure's message, if any.
std::optional<std::string> transcribe(host::App& app, const std::vector<float>& samples) {
  platform::Platform& p = app.platform();
  const auto paths = dictation_paths(p);
  const auto lang = current_lang();
  const auto wav = p.folders.temp() / ("pelmoran_dictation-" + std::to_string(++RUNS) + ".wav");
  // A failed write returns its message before the transcriber is started, so no file needs
  // removing.
  if (auto failed = write_wav(p.files, wav, samples)) return *failed;

  // One second of audio (16000 samples) gives 16000 * 5 / 16 = 5000 ms plus the 60 s default
  // grace, a 65 s limit.
  const auto limit = transcriber_limit(samples.size(), p.transcriber_grace.value_or(kTranscriberGrace));
  // The immediately invoked lambda lets every early return still reach the WAV removal below.
  auto finished = [&]() -> host::Result<std::optional<platform::Finished>> {
    if (!paths.whisper_dir) return host::fail("the program's folder cannot be resolved");
    platform::ProcessSpec spec;
    spec.program = *paths.whisper_dir / (std::string("whisper-cli") + platform::kProgramSuffix);
    spec.args = whisper_args(paths.model, wav, lang, whisper_threads(std::thread::hardware_concurrency()));
    spec.working_dir = *paths.whisper_dir;
    spec.pipe_stdout = true;
    spec.pipe_stderr = true;
    spec.own_group = true;  // a deadline ends whatever it started too
    const auto deadline = p.clock.now() + limit;
    auto child = p.processes.spawn(spec);
    if (!child) return host::fail(child.error());
    return platform::collect_until(**child, true, true, p.clock, deadline);
  }();
  (void)p.files.remove(wav);
  if (!finished) return "whisper başlatılamadı: " + finished.error();
  // An empty result from collect_until means the deadline passed and the process was ended.
  if (!*finished) return transcriber_late_text(limit);
  const platform::Finished& ran = **finished;
  // Only the last stderr line is reported, which keeps the event text short.
  if (ran.exit_code != 0) return "whisper hatası: " + last_line(utf8_lossy(ran.err));

  const std::string transcript = transcript_of(utf8_lossy(ran.out));
  // Output with only blank or bracketed lines is "empty", not an error.
  if (transcript.empty()) {
    emit_voice(app, VoiceEvent::empty());
    return std::nullopt;
  }
  // The trailing blank separates this text from whatever the next dictation types after it.
  type_text(p, transcript + " ");
  emit_voice(app, VoiceEvent::done(transcript));
  return std::nullopt;
}

void stop_and_transcribe(host::App& app) {
  std::optional<Recording> taken;
  {
    std::lock_guard guard(VOICE.lock);
    // Another toggle took the recording first: its stop reports.
    if (!VOICE.recording) return;
    // Emptying the slot under the lock lets the slow stop, join and transcription run unlocked; a
    // toggle that comes meanwhile starts a new recording rather than stopping this one.
    taken = std::exchange(VOICE.recording, std::nullopt);
    emit_voice(app, VoiceEvent::busy());
  }
  taken->stop.send(Stop{});
  // Joining before get() guarantees the future already holds its value or exception.
  taken->thread.join();
  std::optional<Captured> captured;
  try {
    captured = taken->result.get();
  } catch (...) {
    // A capture that faulted produced nothing.
  }
  // Releases the stop sender and the joined thread object before the long transcription.
  taken.reset();
  if (!captured || captured->samples.empty()) {
    emit_voice(app, VoiceEvent::error(tr("err.rec")));
    return;
  }
  auto samples = resample_to_16k(std::move(captured->samples), captured->rate);
  // Frees the original samples; only the 16 kHz copy is kept.
  captured.reset();
  if (samples.size() < kShortestRecording) {
    emit_voice(app, VoiceEvent::empty());
    return;
  }
  std::optional<std::string> failure;
  {
    // Runs are serialized, so keystrokes of two dictations never interleave.
    std::lock_guard one(TRANSCRIBING);
    failure = transcribe(app, samples);
  }
  if (failure) {
    write_log("WARN", "dikte: " + *failure);
    emit_voice(app, VoiceEvent::error(*failure));
  }
}

}  // namespace

std::chrono::milliseconds transcriber_limit(size_t samples_16k, std::chrono::milliseconds grace) {
  // Five times the recording's length: 16 samples are a millisecond.
  return std::chrono::milliseconds(static_cast<int64_t>(samples_16k) * 5 / 16) + grace;
}

std::string transcriber_late_text(std::chrono::milliseconds limit) {
  // Rounds up to whole seconds: a 65001 ms limit reads 66, a 65000 ms one 65.
  const int64_t seconds = (limit.count() + 999) / 1000;
  return "whisper " + std::to_string(seconds) + " saniyede bitmedi ve durduruldu";
}

DictationPaths dictation_paths(platform::Platform& platform) {
  DictationPaths paths;
  // Either folder may stay unset; with no local app data, models_dir is empty and model is the
  // bare relative file name.
  if (auto resources = platform.folders.resource_dir()) paths.whisper_dir = *resources / "whisper";
  if (auto data = platform.folders.local_app_data()) paths.models_dir = *data / kIdentifier / "models";
  paths.model = paths.models_dir / kModelFile;
  return paths;
}

void voice_toggle_thread(host::App& app, const ModelSource& source) {
  bool recording;
  {
    std::lock_guard guard(VOICE.lock);
    // Only the presence of a recording is read here; the lock is released before the slow branch
    // that follows.
    recording = VOICE.recording.has_value();
  }
  if (recording) {
    stop_and_transcribe(app);
    return;
  }
  platform::Platform& p = app.platform();
  const auto paths = dictation_paths(p);
  // A missing or wrong-sized model starts a download instead of recording, and the press after it
  // succeeds records.
  if (!model_ready(p.files, paths.model, source)) {
    download_model(app, paths.models_dir, paths.model, source);
    return;
  }
  start_recording(app);
}

void spawn_voice_thread(host::App& app) {
  app.spawn_thread([&app] { voice_toggle_thread(app, model_source()); });
}

void type_text(platform::Platform& platform, const std::string& text) {
  refocus_target(platform);
  release_modifiers(platform.keyboard);
  // Gives the refocused window time to take input before the first key arrives.
  platform.clock.sleep_for(kBeforeTyping);

  std::vector<platform::KeyStroke> records;
  // Each unit becomes a down record then an up record; only the second field differs between them.
  auto press = [&records](char32_t unit) {
    records.push_back({static_cast<uint16_t>(unit), false, true});
    records.push_back({static_cast<uint16_t>(unit), true, true});
  };
  // Text that cannot be decoded gives an empty string, so nothing is typed.
  const auto chars = decode_utf8(utf8_lossy(text)).value_or(std::u32string());
  for (char32_t c : chars) {
    if (c == U'\n' || c == U'\r') continue;
    // Characters above U+FFFF become a surrogate pair: U+1F600 gives 0xF600, whose top bits 0x3D
    // make 0xD83D and whose low ten bits 0x200 make 0xDE00.
    if (c >= 0x10000) {
      press(0xD800 + ((c - 0x10000) >> 10));
      press(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      press(c);
    }
  }
  // 250 records go as 80, 80, 80 and 10, with a kAfterCall pause after each call.
  for (size_t at = 0; at < records.size(); at += kRecordsPerCall) {
    const size_t n = std::min(kRecordsPerCall, records.size() - at);
    platform.keyboard.send(std::span<const platform::KeyStroke>(records.data() + at, n));
    platform.clock.sleep_for(kAfterCall);
  }
}

std::vector<CommandSpec> voice_commands() {
  return {
      command("voice_toggle", Mode::task,
              [](CommandContext& ctx) -> Answer {
                spawn_voice_thread(*ctx.app);
                return host::Json();
              }),
      command("voice_level", Mode::sync, [](CommandContext&) -> Answer { return host::Json(f32_json(mic_level())); }),
  };
}

}  // namespace pelmoran
