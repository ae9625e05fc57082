// The speaker through the audio worker, and the microphone.
#include <gtest/gtest.h>

#include <system_error>

#include "core/setup.h"
#include "core/tray.h"
#include "log/log.h"
#include "support/fixture.h"
#include "controls/audio.h"

namespace {

using namespace std::chrono_literals;
using platform::AudioFlow;

class Audio : public test_support::ProgramTest {
 protected:
  // Runs the worker's passes while a request is pending.
  void work() {
    for (;;) {
      {
        std::lock_guard lock(pelmoran::AUDIO_REQUEST.lock);
        if (!pelmoran::AUDIO_REQUEST.request.volume && !pelmoran::AUDIO_REQUEST.request.mute) return;
      }
      worker.step();
    }
  }
  void volume(double level) { ASSERT_EQ(invoke("set_volume", {{"level", level}}).value, nullptr); }
  void mute(bool on) { ASSERT_EQ(invoke("set_mute", {{"muted", on}}).value, nullptr); }

  pelmoran::AudioWorker worker{audio, clock};
};

TEST_F(Audio, TheWorkerAppliesTheLatestRequestInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> requests;  // "v<level>" or "m<0|1>"
    std::vector<std::string> calls;
    float level;
    bool muted;
  };
  const Case cases[] = {
      {"above 1 is 1", {"v1.7"}, {"render set_level 1.0", "render set_mute false"}, 1.0f, false},
      {"below 0 is 0 and keeps a pending mute", {"m1", "v-0.2"}, {"render set_level 0.0", "render set_mute true"}, 0.0f, true},
      {"0 does not unmute", {"v0"}, {"render set_level 0.0"}, 0.0f, true},
      {"a level cancels a pending mute", {"m1", "v0.4"}, {"render set_level 0.4", "render set_mute false"}, 0.4f, false},
      {"a mute after a level: set, unmute, mute", {"v0.4", "m1"},
       {"render set_level 0.4", "render set_mute false", "render set_mute true"}, 0.4f, true},
      {"the last of each wins", {"v0.2", "v0.3", "m0", "m1"},
       {"render set_level 0.3", "render set_mute false", "render set_mute true"}, 0.3f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    audio.calls.clear();
    audio.speaker = {0.5f, true};
    for (const auto& r : c.requests) {
      if (r[0] == 'v') volume(std::stod(r.substr(1)));
      else mute(r[1] == '1');
    }
    work();
    EXPECT_EQ(audio.calls, c.calls);
    EXPECT_EQ(audio.speaker->level, c.level);
    EXPECT_EQ(audio.speaker->muted, c.muted);
  }
}

TEST_F(Audio, TheEndpointIsKeptForThreeSecondsFromWhenItWasObtained) {
  volume(0.1);
  work();
  clock.advance(2s);
  volume(0.2);
  work();
  clock.advance(1s);  // 3.000 s old: still fresh
  volume(0.3);
  work();
  EXPECT_EQ(audio.acquired[0], 1);
  clock.advance(1ms);  // 3.001 s
  volume(0.4);
  work();
  EXPECT_EQ(audio.acquired[0], 2);
  EXPECT_EQ(audio.speaker->level, 0.4f);
}

TEST_F(Audio, FailuresRetryOnceWithAFreshEndpointOrDrop) {
  // No endpoint: dropped at once, without a second attempt.
  audio.speaker.reset();
  volume(0.4);
  work();
  EXPECT_EQ(audio.acquired[0], 1);
  EXPECT_TRUE(audio.calls.empty());

  // A set that fails once: the request is applied again, from the start, on a fresh endpoint.
  audio.speaker = {0.5f, true};
  audio.fail("set_mute render", "refused", 1);
  volume(0.6);
  work();
  EXPECT_EQ(audio.acquired[0], 3);
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"render set_level 0.6", "render set_mute false",
                                                    "render set_level 0.6", "render set_mute false"}));
  EXPECT_FALSE(audio.speaker->muted);

  // A device that went away under the kept endpoint: the retry reaches the new one.
  audio.calls.clear();
  audio.invalidate(AudioFlow::render);
  mute(true);
  work();
  EXPECT_EQ(audio.acquired[0], 4);
  EXPECT_TRUE(audio.speaker->muted);

  // Two failures drop the request; the next one starts with a fresh endpoint.
  audio.calls.clear();
  audio.fail("set_level render", "refused", 2);
  volume(0.7);
  work();
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"render set_level 0.7", "render set_level 0.7"}));
  EXPECT_EQ(audio.speaker->level, 0.6f);
  volume(0.8);
  work();
  EXPECT_EQ(audio.acquired[0], 6);
  EXPECT_EQ(audio.speaker->level, 0.8f);
}

TEST_F(Audio, TheSpeakerCommandsAnswerAtOnceAndTheFirstStartsTheWorker) {
  audio.speaker = {0.4f, true};
  auto read = invoke("get_volume", host::Json());
  EXPECT_EQ(read.value.dump(), R"({"level":0.4,"muted":true})");  // the stored level while muted
  EXPECT_TRUE(threads.empty());
  audio.speaker.reset();
  read = invoke("get_volume", host::Json());
  EXPECT_EQ(read.ok, false);
  EXPECT_EQ(read.value, platform::fake::FakeAudio::kNotFound);
  EXPECT_TRUE(threads.empty());
  volume(0.5);  // answers null with no device at all
  mute(true);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(audio.acquired[0], 2);  // the two reads; the worker has not run
}

// A worker thread that could not start (the system is out of threads) is not
// taken for running: the next request starts it, so requests are served.
TEST_F(Audio, AWorkerThatCannotStartIsStartedByTheNextRequest) {
  make_app();
  bool refuse = false;
  app->set_thread_starter([&](std::function<void()> body) {
    if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    threads.push_back(std::move(body));
  });
  const std::pair<const char*, host::Json> requests[] = {{"set_volume", {{"level", 0.5}}},
                                                         {"set_brightness", {{"level", 40}}}};
  for (const auto& [cmd, args] : requests) {
    SCOPED_TRACE(cmd);
    refuse = true;
    EXPECT_EQ(invoke(cmd, args).ok, false);
    refuse = false;
    const size_t before = threads.size();
    EXPECT_EQ(invoke(cmd, args).ok, true);
    EXPECT_EQ(threads.size(), before + 1);
  }
}

TEST_F(Audio, LevelsMustBeNumbers) {
  auto out = invoke("set_volume", {{"level", "0.5"}});
  EXPECT_EQ(out.value, "invalid args `level` for command `set_volume`: invalid type: string \"0.5\", expected f32");
  EXPECT_TRUE(threads.empty());
  out = invoke("set_mute", {{"muted", 1}});
  EXPECT_EQ(out.ok, false);
}

TEST_F(Audio, TheMicrophoneIsReadAndSetDirectly) {
  EXPECT_EQ(invoke("get_mic_mute", host::Json()).value, false);
  EXPECT_EQ(invoke("set_mic_mute", {{"muted", true}}).value, nullptr);
  EXPECT_EQ(invoke("get_mic_mute", host::Json()).value, true);
  EXPECT_EQ(audio.calls, std::vector<std::string>{"capture set_mute true"});
  audio.fail("set_mute capture", "Access is denied. (0x80070005)");
  EXPECT_EQ(invoke("set_mic_mute", {{"muted", false}}).value, "Access is denied. (0x80070005)");
  audio.microphone.reset();
  for (auto* cmd : {"get_mic_mute", "set_mic_mute"}) {
    auto out = invoke(cmd, {{"muted", true}});
    EXPECT_EQ(out.ok, false);
    EXPECT_EQ(out.value, platform::fake::FakeAudio::kNotFound);
  }
  EXPECT_TRUE(threads.empty());
}

TEST_F(Audio, CtrlAltMFlipsTheMicrophoneAndTellsThePages) {
  ASSERT_TRUE(start());
  const auto m = pelmoran::ctrl_alt('M');
  // The sound server is asked off the main thread: a server that hangs does
  // not freeze the program.
  audio.calls.clear();
  pelmoran::on_global_shortcut(*app, m, host::ShortcutState::pressed);
  EXPECT_TRUE(audio.calls.empty());
  EXPECT_EQ(audio.acquired[1], 0);
  runner.run_all();
  backend.pump();
  EXPECT_TRUE(audio.microphone->muted);
  EXPECT_EQ(events_of("main"), std::vector<std::string>{"quab://mic true"});

  // Setting fails: the event still says the new state.
  audio.fail("set_mute capture", "refused");
  pelmoran::on_global_shortcut(*app, m, host::ShortcutState::pressed);
  runner.run_all();
  backend.pump();
  EXPECT_TRUE(audio.microphone->muted);
  EXPECT_EQ(events_of("main").back(), "quab://mic false");

  // No microphone: nothing happens and nothing is logged.
  const auto log_before = test_support::read_file(app_data_dir() / "pelmoran.log");
  audio.microphone.reset();
  pelmoran::on_global_shortcut(*app, m, host::ShortcutState::pressed);
  runner.run_all();
  backend.pump();
  EXPECT_EQ(events_of("main").size(), 2u);
  EXPECT_EQ(test_support::read_file(app_data_dir() / "pelmoran.log"), log_before);
}

}  // namespace
