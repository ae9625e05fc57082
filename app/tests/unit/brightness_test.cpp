/*
 * Tests the brightness path: parsing the helper's integer answers, building the helper's command
 * line, mapping percentages onto a monitor's own range and back, and a reply channel that keeps
 * only its first value. The worker takes queued gets and the latest set from the shared request,
 * and answers every waiting get from one reading, the helper's panel value first, else the first
 * supported monitor. It then sends the set to the helper while WMI is usable, and to each
 * supported monitor. A helper that answers badly or hangs is replaced, with a warning after a
 * failed get, and each get with nothing to read is logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/base64.h"
#include "log/log.h"
#include "support/fixture.h"
#include "controls/brightness.h"

namespace {

using platform::MonitorBrightness;
using platform::fake::HelperReply;

// Accepted input is an optional sign followed by ASCII decimal digits that fit a signed 32-bit
// integer. Any other character, a lone sign, a doubled sign or a value past the range gives no
// number.
TEST(HelperAnswer, SignedDecimalIntegersWithinThirtyTwoBitsOnly) {
  const std::vector<std::pair<std::string, std::optional<int32_t>>> cases = {
      {"37", 37},
      {"+5", 5},
      {"-1", -1},
      {"0", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"\xd9\xa3\xd9\xa7", std::nullopt},  // Arabic-Indic digits 3 and 7
      {"3 7", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(pelmoran::parse_helper_integer(text), expected) << text;
  }
}

TEST(HelperCommandLine, ScriptGoesAsBase64OfUtf16) {
  const auto args = pelmoran::brightness_helper_args();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
            (std::vector<std::string>{"-NoLogo", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-EncodedCommand"}));
  auto bytes = pelmoran::base64_decode(args[6]);
  ASSERT_TRUE(bytes);
  const std::string& script = pelmoran::brightness_helper_script();
  ASSERT_EQ(bytes->size(), script.size() * 2);
  // Each script character becomes two bytes, its own byte followed by zero, which holds only while
  // the script is plain ASCII.
  for (size_t i = 0; i < script.size(); ++i) {
    ASSERT_EQ((*bytes)[2 * i], static_cast<uint8_t>(script[i])) << i;
    ASSERT_EQ((*bytes)[2 * i + 1], 0) << i;
  }
  // "$E" as UTF-16LE is the bytes 24 00 45 00.
  EXPECT_EQ(args[6].substr(0, 8), "JABFAHIA");
}

TEST(DdcArithmetic, ReadingsAndSettings) {
  struct Case {
    MonitorBrightness m;
    bool supported;
    uint32_t reads;
    uint32_t fifty;  // what setting 50 sends
  };
  // Readings scale current minus minimum over the range, clamped to 0..100, so 5 in 10..60 reads 0
  // and 1 in 0..3 reads 33. Settings scale back and drop the fraction: 50 in 10..60 sends 10 +
  // 50·50/100 = 35, and in 0..3 it sends 1. 4000000001·50 needs more than 32 bits, yet the result
  // must be 2000000000. A range whose minimum is not below its maximum is unsupported.
  const std::vector<Case> cases = {
      {{0, 37, 100}, true, 37, 50},
      {{10, 5, 60}, true, 0, 35},
      {{10, 60, 60}, true, 100, 35},
      {{0, 250, 100}, true, 100, 50},  // above its maximum: capped
      {{0, 1, 3}, true, 33, 1},
      {{0, 4000000001u, 4000000001u}, true, 100, 2000000000u},  // no overflow
      {{50, 50, 50}, false, 0, 0},
      {{60, 20, 10}, false, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pelmoran::ddc_supported(c.m), c.supported) << c.m.minimum << " " << c.m.maximum;
    if (!c.supported) continue;
    EXPECT_EQ(pelmoran::ddc_percent(c.m), c.reads) << c.m.current;
    EXPECT_EQ(pelmoran::ddc_value(c.m, 50), c.fifty) << c.m.minimum;
    EXPECT_EQ(pelmoran::ddc_value(c.m, 0), c.m.minimum);
    EXPECT_EQ(pelmoran::ddc_value(c.m, 100), c.m.maximum);
    EXPECT_EQ(pelmoran::ddc_value(c.m, 250), c.m.maximum);
  }
  EXPECT_FALSE(pelmoran::ddc_supported(std::nullopt));
}

TEST(ReplyChannel, ALateValueIsDropped) {
  // receive answers an empty outer optional when nothing arrived in time; the inner optional is
  // the reading itself, which may be absent.
  pelmoran::ReplyChannel channel;
  EXPECT_EQ(channel.receive(std::chrono::milliseconds(1)), std::nullopt);
  channel.send(37);
  channel.send(12);  // only the first value counts
  EXPECT_EQ(channel.receive(std::chrono::milliseconds(1)), std::optional<std::optional<uint32_t>>(37));
}

class Brightness : public test_support::ProgramTest {
 protected:
  // Each test gets an app with a log file in its own data directory, so log_lines reads only what
  // that test wrote.
  void SetUp() override {
    make_app();
    pelmoran::set_log_path(app_data_dir() / "pelmoran.log");
    std::filesystem::create_directories(app_data_dir());
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    for (const auto& line : test_support::lines_of(test_support::read_file(app_data_dir() / "pelmoran.log"))) {
      // Keeps the line from the level tag onwards, so it can be compared with the constants below.
      out.push_back(line.substr(line.find(" [") + 1));  // without the time
    }
    return out;
  }

  // Gets put in BRIGHTNESS (not yet served).
  std::vector<std::shared_ptr<pelmoran::ReplyChannel>> gets(size_t n) {
    std::vector<std::shared_ptr<pelmoran::ReplyChannel>> out;
    for (size_t i = 0; i < n; ++i) out.push_back(pelmoran::request_brightness(*app));
    return out;
  }
  // Waits zero time, so the worker must already have answered; a missing answer fails the test and
  // counts as no reading.
  static std::optional<uint32_t> answer(pelmoran::ReplyChannel& c) {
    auto got = c.receive(std::chrono::milliseconds(0));
    EXPECT_TRUE(got) << "no answer sent";
    return got ? *got : std::nullopt;
  }
  // Makes one get and runs one worker step, which must report that it found work.
  std::optional<uint32_t> get_once(pelmoran::BrightnessWorker& worker) {
    auto c = gets(1);
    EXPECT_TRUE(worker.step());
    return answer(*c[0]);
  }
  void set(uint32_t level) { ASSERT_EQ(invoke("set_brightness", {{"level", level}}).ok, true); }

  // Calls made since the last look.
  std::vector<std::string> new_calls() {
    auto all = brightness.calls_made();
    // seen_ marks how much of the full call history earlier calls have already returned.
    std::vector<std::string> out(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return out;
  }
  size_t seen_ = 0;

  // These are the expected log lines, compared whole once the time is cut off.
  static constexpr char kRestart[] = "[WARN] parlaklık: PowerShell yardımcısı yanıt vermedi, yeniden başlatılıyor";
  static constexpr char kNoWmi[] = "[INFO] parlaklık: WMI yok (laptop paneli değil), DDC/CI denenecek";
  static constexpr char kUnsupported[] = "[INFO] parlaklık: bu ekran parlaklık kontrolünü desteklemiyor";
};

TEST_F(Brightness, SetupStartsTheWorkerOnceAndTheCommandsDoNotStartAnother) {
  ASSERT_TRUE(start());
  const size_t started = threads.size();  // setup's threads, the brightness worker among them
  set(40);
  // The commands only store the level for the worker that setup started: 250 is capped to 100 and
  // replaces the 40, and no thread is added.
  auto capped = invoke("set_brightness", {{"level", 250u}});
  EXPECT_EQ(capped.ok, true) << capped.value;
  EXPECT_EQ(threads.size(), started);
  // The shared request is read under its own lock.
  std::lock_guard lock(pelmoran::BRIGHTNESS.lock);
  EXPECT_TRUE(pelmoran::BRIGHTNESS.created);
  EXPECT_EQ(pelmoran::BRIGHTNESS.request.pending_set, 100u);  // capped, and the last one wins
}

TEST_F(Brightness, SetRejectsALevelThatIsNoUnsignedInteger) {
  // Negative numbers, strings and values past 32 bits are all refused.
  for (const host::Json& level : {host::Json(-1), host::Json("50"), host::Json(4294967296.0)}) {
    auto out = invoke("set_brightness", {{"level", level}});
    EXPECT_EQ(out.ok, false) << level;
  }
}

TEST_F(Brightness, PanelAnswerIsTrimmedAndWinsOverTheMonitors) {
  // The helper's answer has space and a line end around it, and its 37 beats the monitor's 80 even
  // though the monitors are still enumerated.
  brightness.reply = [](const std::string& r) { return HelperReply::line(r == "g" ? " 37\r\n" : "ok\r\n"); };
  brightness.monitors = {MonitorBrightness{0, 80, 100}};
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  EXPECT_EQ(get_once(worker), 37u);
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"enter thread", "start", "send g", "read", "enumerate"}));
  EXPECT_TRUE(log_lines().empty());
}

// On Windows the thread joins the multithreaded apartment before anything
// else, and leaves it only when the worker has let go of its helper.
TEST_F(Brightness, TheWorkerReadiesItsThreadFirstAndReleasesItLast) {
  {
    pelmoran::BrightnessWorker worker(brightness);
    worker.start();
    set(30);
    EXPECT_TRUE(worker.step());
  }
  const auto calls = new_calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "enter thread");
  EXPECT_EQ(calls[1], "start");
  EXPECT_EQ(calls.back(), "leave thread");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "enter thread"), 1);
  // Dropping the helper comes right before leaving the thread, once the worker is destroyed at the
  // end of the block.
  EXPECT_EQ(calls[calls.size() - 2], "drop");
}

TEST_F(Brightness, GetsAreAnsweredBeforeTheSetAndShareOneReading) {
  brightness.reply = [](const std::string& r) { return HelperReply::line(r == "g" ? "61\n" : "ok\n"); };
  brightness.monitors = {std::nullopt, MonitorBrightness{10, 20, 60}, MonitorBrightness{0, 5, 100}};
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  (void)new_calls();
  // Three gets and one set wait together before a single step.
  auto waiting = gets(3);
  set(50);
  EXPECT_TRUE(worker.step());
  // Monitors are named by their place in the enumerated list. Index 0 has no reading and is
  // skipped, index 1 (10..60) gets 35 for 50, and index 2 gets 50.
  for (auto& w : waiting) EXPECT_EQ(answer(*w), 61u);
  // One reading for the three gets, then the set: the panel, then every supported monitor.
  EXPECT_EQ(new_calls(),
            (std::vector<std::string>{"send g", "read", "enumerate", "send 50", "read", "set 1 35", "set 2 50"}));
  EXPECT_FALSE(worker.step());  // nothing left
}

TEST_F(Brightness, WithoutWmiAGetReadsTheFirstSupportedMonitorAndASetReusesTheList) {
  brightness.monitors = {MonitorBrightness{0, 0, 0}, MonitorBrightness{10, 5, 60}, MonitorBrightness{0, 90, 100}};
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();  // the fake helper answers -1: no WMI brightness here
  // Index 0 (0, 0, 0) is unsupported, so the get reads index 1, whose current value of 5 lies
  // below its minimum of 10.
  EXPECT_EQ(get_once(worker), 0u);  // (10, 5, 60) reads 0
  EXPECT_FALSE(worker.wmi_usable());
  (void)new_calls();
  set(0);
  EXPECT_TRUE(worker.step());
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"set 1 10", "set 2 0"}));  // no helper, no new enumeration
  EXPECT_EQ(get_once(worker), 0u);
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"enumerate"}));  // WMI stays off
  // The missing WMI is logged once, not on every get.
  EXPECT_EQ(log_lines(), std::vector<std::string>{kNoWmi});
}

TEST_F(Brightness, ASetBeforeAnyGetEnumeratesOnce) {
  brightness.monitors = {MonitorBrightness{0, 0, 100}};
  brightness.reply = [](const std::string&) { return HelperReply::line("ok\n"); };
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  (void)new_calls();
  set(30);
  worker.step();
  set(40);
  worker.step();
  // The first set enumerates after the helper answers, and the second set reuses that list.
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"send 30", "read", "enumerate", "set 0 30", "send 40", "read",
                                                   "set 0 40"}));
}

TEST_F(Brightness, NothingToReadSaysSoOnEveryGet) {
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  EXPECT_EQ(get_once(worker), std::nullopt);
  EXPECT_EQ(get_once(worker), std::nullopt);
  // The missing WMI is logged once, and the missing control on each get.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{kNoWmi, kUnsupported, kUnsupported}));
}

TEST_F(Brightness, AHelperThatFailsAGetIsReplacedAndTheMonitorsAnswer) {
  // Each bad answer, even an integer past 32 bits or bytes that are not UTF-8, counts as a helper
  // failure.
  const std::vector<std::pair<std::string, HelperReply>> failures = {
      {"garbage", HelperReply::line("abc\n")},
      {"empty line", HelperReply::line("\r\n")},
      {"out of range", HelperReply::line("2147483648\n")},
      {"not UTF-8", HelperReply::line("\xff" "37\n")},
      {"end of output", HelperReply::end()},
  };
  for (const auto& [what, failure] : failures) {
    platform::fake::FakeBrightness fresh;
    fresh.monitors = {MonitorBrightness{0, 42, 100}};
    fresh.reply = [&failure](const std::string&) { return failure; };
    pelmoran::BrightnessWorker worker(fresh);
    worker.start();
    auto c = gets(1);
    worker.step();
    EXPECT_EQ(answer(*c[0]), 42u) << what;
    // The replacement starts before the old helper is dropped, and the get then falls to the
    // monitors.
    EXPECT_EQ(fresh.calls_made(),
              (std::vector<std::string>{"enter thread", "start", "send g", "read", "start", "drop", "enumerate"}))
        << what;
    EXPECT_TRUE(worker.has_helper()) << what;
  }
  // One restart warning is logged per failure.
  EXPECT_EQ(log_lines(), std::vector<std::string>(failures.size(), kRestart));
}

TEST_F(Brightness, AHungHelperIsEndedAfterTheBoundAndANewOneServes) {
  int starts = 0;
  // starts is switched by the test between gets: while it is 1 every send hangs, and afterwards
  // sends answer 55.
  brightness.reply = [&](const std::string&) {
    return starts == 1 ? HelperReply::hang() : HelperReply::line("55\n");
  };
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  starts = 1;
  EXPECT_EQ(get_once(worker), std::nullopt);
  // A hung read ends in a timeout and a kill before the replacement starts; with no monitors, the
  // get has nothing to answer.
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"enter thread", "start", "send g", "read", "timeout", "kill",
                                                   "start", "drop", "enumerate"}));
  starts = 2;
  EXPECT_EQ(get_once(worker), 55u);
  EXPECT_EQ(log_lines(), (std::vector<std::string>{kRestart, kUnsupported}));
}

TEST_F(Brightness, AFailedSetReplacesTheHelperSilentlyWithoutResendingTheLevel) {
  brightness.reply = [](const std::string&) { return HelperReply::end(); };  // killed from outside
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  (void)new_calls();
  set(70);
  worker.step();
  // The level is not sent again to the new helper, and no warning is logged for a set.
  EXPECT_EQ(new_calls(), (std::vector<std::string>{"send 70", "read", "start", "drop", "enumerate"}));
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(Brightness, WithoutAHelperOnlyTheMonitorsServe) {
  brightness.start_failure = "cannot start";
  brightness.monitors = {MonitorBrightness{0, 64, 100}};
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  EXPECT_FALSE(worker.has_helper());
  EXPECT_EQ(get_once(worker), 64u);
  // Failing to start logs one warning, and gets go straight to the monitors.
  EXPECT_EQ(log_lines(), std::vector<std::string>{
                             "[WARN] parlaklık: PowerShell yardımcısı başlatılamadı, sadece DDC/CI kullanılacak"});
  // A failed restart leaves it without a helper, and says nothing more.
  brightness.start_failure.reset();
  platform::fake::FakeBrightness broken;
  broken.reply = [](const std::string&) { return HelperReply::line("x\n"); };
  pelmoran::BrightnessWorker other(broken);
  other.start();
  // The next start fails, so the restart after the garbage answer leaves the worker with no
  // helper.
  broken.start_failure = "gone";
  (void)get_once(other);
  EXPECT_FALSE(other.has_helper());
}

TEST_F(Brightness, GetBrightnessAnswersWhatTheWorkerReads) {
  brightness.reply = [](const std::string&) { return HelperReply::line("73\n"); };
  pelmoran::BrightnessWorker worker(brightness);
  worker.start();
  // The worker serves the get on another thread while invoke waits for its answer.
  std::thread serving([&] { worker.serve_next(); });
  auto out = invoke("get_brightness", host::Json::object());
  serving.join();
  EXPECT_EQ(out.ok, true);
  EXPECT_EQ(out.value, host::Json(73));
}

}  // namespace
