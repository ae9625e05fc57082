#pragma once
// Dictation as one toggle: the first press records the default microphone,
// the next one transcribes the recording offline and types the text into the
// application that was in front. A press with the model missing downloads it.
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/command.h"
#include "voice/capture.h"

namespace host {
class App;
}
namespace platform {
class Clock;
class KeyboardInput;
struct Platform;
}  // namespace platform

namespace pelmoran {

struct ModelSource;

struct Recording {
  StopSender stop;
  std::thread thread;
  std::future<std::optional<Captured>> result;
};

// The recording in progress, if any.
struct VoiceState {
  std::mutex lock;
  std::optional<Recording> recording;
};
extern VoiceState VOICE;

// One toggle from start to end, on a thread of its own.
void voice_toggle_thread(host::App& app, const ModelSource& source);
// Starts voice_toggle_thread on a new thread and returns at once.
void spawn_voice_thread(host::App& app);

// The transcriber's own folder beside the program, its program and the model.
struct DictationPaths {
  std::optional<std::filesystem::path> whisper_dir;  // none: the program's folder is unknown
  std::filesystem::path models_dir;
  std::filesystem::path model;
};
DictationPaths dictation_paths(platform::Platform& platform);

// How long the transcriber may run on a recording of this many 16 kHz
// samples: five times its length and the grace, a minute unless the platform
// gives another (tests do). Past it the run is ended.
inline constexpr std::chrono::seconds kTranscriberGrace{60};
std::chrono::milliseconds transcriber_limit(size_t samples_16k, std::chrono::milliseconds grace = kTranscriberGrace);
// The error of a run ended at its limit.
std::string transcriber_late_text(std::chrono::milliseconds limit);

// Types the text into the window in front: refocus, release the modifiers,
// then the text as UTF-16 code units (LF and CR left out) in calls of at most
// 80 key records, 4 ms apart.
void type_text(platform::Platform& platform, const std::string& text);

// voice_toggle, voice_level.
std::vector<CommandSpec> voice_commands();

}  // namespace pelmoran
