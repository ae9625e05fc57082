// The clipboard history's costs: a watcher and a tracker cycle that find
// nothing new (what they cost at rest, every 400 and 200 ms), recording a
// copied screenshot, and the PNG writer on a 4K screen.
#include <benchmark/benchmark.h>

#include "base/png.h"
#include "screen_frame.h"
#include "clip/image.h"
#include "clip/typing.h"
#include "clip/watcher.h"
#include "platform/fake/fake_audio.h"
#include "platform/fake/fake_backend.h"
#include "platform/fake/fake_brightness.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_file_system.h"
#include "platform/fake/fake_folders.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_media.h"
#include "platform/fake/fake_microphone.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_settings_store.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_system_figures.h"
#include "platform/platform.h"

namespace {

// Holds one of each fake and the Platform built from them. Members initialise in declaration
// order, so backend precedes desktop and platform comes last, after everything it is given.
struct FakePlatform {
  platform::fake::FakeFolders folders;
  platform::fake::FakeShell shell;
  platform::fake::FakeBackend backend;
  platform::fake::FakeDesktop desktop{backend};
  platform::fake::FakeFileSystem files{platform::system_file_system()};
  platform::fake::FakeClock clock;
  platform::fake::FakeClipboard clipboard;
  platform::fake::FakeKeyboard keyboard;
  platform::fake::FakeMediaSessions media;
  platform::fake::FakeMicrophone microphone;
  platform::fake::FakeScreen screen;
  platform::fake::FakeTextRecognizer ocr;
  platform::fake::FakeAudio audio;
  platform::fake::FakeProcesses processes;
  platform::fake::FakeBrightness brightness;
  platform::fake::FakeSystemFigures figures;
  platform::fake::FakeSettingsStore settings;
  platform::Platform platform{folders, shell,      desktop, files, clock, clipboard, keyboard, media,    microphone,
                              screen,  ocr,        audio,   processes, brightness, figures, settings,
                              std::nullopt};
};

void BM_WatcherCycleAtRest(benchmark::State& state) {
  FakePlatform p;
  pelmoran::ClipboardWatcher watcher(p.platform);
  // The fake clipboard never changes, so each step measures a cycle that finds nothing new.
  for (auto _ : state) watcher.step();
}
BENCHMARK(BM_WatcherCycleAtRest);

void BM_TrackerCycleAtRest(benchmark::State& state) {
  FakePlatform p;
  // One known window, and it is in front, so each tracker cycle sees an unchanged foreground.
  p.keyboard.windows = {{5, 99}};
  p.keyboard.front = 5;
  pelmoran::ForegroundTracker tracker(p.platform);
  for (auto _ : state) {
    tracker.step();
    // Clearing the recorded keyboard calls keeps that list from growing across iterations and
    // skewing the timing.
    p.keyboard.calls.clear();
  }
}
BENCHMARK(BM_TrackerCycleAtRest);

void BM_RecordScreenshot1080p(benchmark::State& state) {
  const auto image = bench::screen(1920, 1080);
  // DoNotOptimize keeps the encoded clip image from being discarded as unused.
  for (auto _ : state) benchmark::DoNotOptimize(pelmoran::make_clip_image(image));
}
BENCHMARK(BM_RecordScreenshot1080p)->Unit(benchmark::kMillisecond);

void BM_EncodePng4K(benchmark::State& state) {
  const auto image = bench::screen(3840, 2160);
  size_t size = 0;
  for (auto _ : state) {
    // state.range(0) is the compression level, taken from each Arg registered below.
    auto png = pelmoran::encode_png(image, static_cast<int>(state.range(0)));
    size = png->size();
  }
  // Reports the size of the last encoding, so the levels can be compared by output size as well as
  // time.
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePng4K)->Arg(1)->Arg(pelmoran::kPngDefaultLevel)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_DecodePng4K(benchmark::State& state) {
  // Encoded once outside the loop, so only decoding is timed.
  const auto png = *pelmoran::encode_png(bench::screen(3840, 2160));
  for (auto _ : state) benchmark::DoNotOptimize(pelmoran::decode_png(png, 40'000'000));
}
BENCHMARK(BM_DecodePng4K)->Unit(benchmark::kMillisecond);

}  // namespace
