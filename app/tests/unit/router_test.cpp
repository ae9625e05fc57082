/*
 * Checks pelmoran::dispatch_command. It looks a command name up in a table of CommandSpec and
 * converts each declared argument from the JSON object, rejecting the call with an exact message
 * when one does not fit. Otherwise it runs the body and answers through the invocation's
 * Responder. table() builds commands with the argument shapes of the program's own, and each body
 * records what it received in a Recorder. route() dispatches one call on an InlineRunner and
 * captures whether the call was handled and what answer came back. The tests cover unknown names,
 * conversion errors, integer and float ranges, answer encoding, and when sync commands and tasks
 * answer.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

#include "core/router.h"
#include "support/inline_runner.h"

using pelmoran::arg;
using pelmoran::HotRects;
using pelmoran::Mode;
using host::Json;

namespace {

// Commands with the argument shapes of the program's own, recording what
// their bodies received.
struct Recorder {
  // Locked because task bodies can run on several pool threads at once, as in the worker-pool
  // test.
  void add(std::string what) {
    std::lock_guard lock(m);
    ran.push_back(std::move(what));
  }
  std::mutex m;
  std::vector<std::string> ran;
};

std::vector<pelmoran::CommandSpec> table(Recorder& r) {
  using pelmoran::Answer;
  using pelmoran::CommandContext;
  std::vector<pelmoran::CommandSpec> t;
  t.push_back(pelmoran::command(
      "set_hot", Mode::sync,
      [&r](CommandContext&, HotRects rects) -> Answer {
        r.add("set_hot " + std::to_string(rects.size()));
        return Json();
      },
      arg<HotRects>("rects")));
  t.push_back(pelmoran::command(
      "log_js", Mode::task,
      [&r](CommandContext&, std::string level, std::string msg) -> Answer {
        r.add("log_js " + level + " " + msg);
        return Json();
      },
      arg<std::string>("level"), arg<std::string>("msg")));
  t.push_back(pelmoran::command(
      "set_volume", Mode::task,
      [&r](CommandContext&, float level) -> Answer {
        r.add("set_volume " + std::to_string(level));
        return Json();
      },
      arg<float>("level")));
  t.push_back(pelmoran::command(
      "take_screenshot", Mode::task,
      [&r](CommandContext&, std::optional<std::string> mode) -> Answer {
        r.add("take_screenshot " + mode.value_or("<none>"));
        return Json();
      },
      arg<std::optional<std::string>>("mode")));
  t.push_back(pelmoran::command(
      "set_app_volume", Mode::task,
      [&r](CommandContext&, uint32_t pid, std::optional<float> level, std::optional<bool> muted) -> Answer {
        r.add("set_app_volume " + std::to_string(pid) + " " + (level ? "level" : "-") + " " +
                        (muted ? "muted" : "-"));
        return Json();
      },
      arg<uint32_t>("pid"), arg<std::optional<float>>("level"), arg<std::optional<bool>>("muted")));
  t.push_back(pelmoran::command(
      "set_brightness", Mode::task,
      [&r](CommandContext&, uint32_t level) -> Answer {
        r.add("set_brightness " + std::to_string(level));
        return Json();
      },
      arg<uint32_t>("level")));
  t.push_back(pelmoran::command(
      "clip_delete", Mode::task,
      [&r](CommandContext&, uint64_t id) -> Answer {
        r.add("clip_delete " + std::to_string(id));
        return Json();
      },
      arg<uint64_t>("id")));
  t.push_back(pelmoran::command(
      "sys_stats", Mode::task,
      [](CommandContext&) -> Answer {
        // A NaN value checks how a non-finite double is written into the answer.
        return Json{{"cpu", std::numeric_limits<double>::quiet_NaN()}, {"mem", 0.5}};
      }));
  t.push_back(pelmoran::command(
      "note_read", Mode::task, [](CommandContext&, std::string) -> Answer { return host::fail("kayıt bulunamadı"); },
      arg<std::string>("id")));
  return t;
}

struct Outcome {
  bool handled = false;
  std::optional<bool> ok;
  std::string text;  // the answer's JSON text, or the error text
};

Outcome route(const std::vector<pelmoran::CommandSpec>& t, const std::string& cmd, const Json& args) {
  Outcome out;
  test_support::InlineRunner runner;
  // Success is stored as the value's JSON text, failure as the error string itself, so a failing
  // body must answer with a string.
  host::Invocation inv{cmd, args, "main", host::Responder([&](bool ok, const Json& v) {
                         out.ok = ok;
                         out.text = ok ? v.dump() : v.get<std::string>();
                       })};
  // The empty braces give a default CommandContext; none of these bodies touches it.
  out.handled = pelmoran::dispatch_command(t, inv, {}, runner);
  return out;
}

// Builds the full rejection text for one bad key, e.g. bad("pid", "set_app_volume", r) gives
// "invalid args `pid` for command `set_app_volume`: " followed by r.
std::string bad(const std::string& key, const std::string& cmd, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + cmd + "`: " + reason;
}

}  // namespace

TEST(Router, UnknownNamesAreDeclinedUnanswered) {
  Recorder r;
  auto t = table(r);
  // Names match exactly: a different case, a trailing space, a prefix, a longer name and the empty
  // name are all unknown.
  for (const char* name : {"Set_hot", "set_hot ", "set_ho", "set_hotx", ""}) {
    auto out = route(t, name, Json::object());
    EXPECT_FALSE(out.handled) << name;
    // A declined call returns false and its responder is never called.
    EXPECT_FALSE(out.ok.has_value()) << name;
  }
  EXPECT_TRUE(r.ran.empty());
}

TEST(Router, ArgumentsAreTakenAsDeclared) {
  struct Case {
    const char* cmd;
    const char* args;  // JSON text; "" leaves the object out
    std::optional<std::string> ran;    // what the body received, none when it must not run
    std::optional<std::string> error;  // the rejection, none for success
  };
  // A number inside a string is not converted to a float.
  const std::string float_mismatch = "invalid type: string \"0.5\", expected f32";
  // Keys beyond the declared ones are ignored, and an optional argument that is missing or null
  // reaches the body as none. Integers are range-checked, not wrapped, and a float literal such as
  // 1e2 is refused as a u32 even though its value is whole.
  const Case cases[] = {
      {"log_js", R"({"level":"error"})", std::nullopt,
       bad("msg", "log_js", "command log_js missing required key msg")},
      {"log_js", R"({"level":"error","msg":null})", std::nullopt,
       bad("msg", "log_js", "invalid type: null, expected a string")},
      {"log_js", R"({"msg":"m"})", std::nullopt, bad("level", "log_js", "command log_js missing required key level")},
      {"set_volume", R"({"level":"0.5"})", std::nullopt, bad("level", "set_volume", float_mismatch)},
      {"set_volume", R"({"level":0.5,"extra":[1,2]})", "set_volume 0.500000", std::nullopt},
      {"set_volume", R"({"level":1})", "set_volume 1.000000", std::nullopt},
      // Beyond the float range: the largest float of that sign, not infinity.
      {"set_volume", R"({"level":1e39})", "set_volume 340282346638528859811704183484516925440.000000", std::nullopt},
      {"set_volume", R"({"level":-1.7e308})", "set_volume -340282346638528859811704183484516925440.000000",
       std::nullopt},
      {"take_screenshot", "", "take_screenshot <none>", std::nullopt},
      {"take_screenshot", R"({"mode":null})", "take_screenshot <none>", std::nullopt},
      {"take_screenshot", R"({"mode":"ocr"})", "take_screenshot ocr", std::nullopt},
      {"take_screenshot", R"({"mode":3})", std::nullopt,
       bad("mode", "take_screenshot", "invalid type: integer `3`, expected a string")},
      {"set_app_volume", R"({"pid":42})", "set_app_volume 42 - -", std::nullopt},
      {"set_app_volume", R"({"pid":42,"level":0.3,"muted":true})", "set_app_volume 42 level muted", std::nullopt},
      {"set_app_volume", R"({"pid":-1,"level":"x"})", std::nullopt,
       bad("pid", "set_app_volume", "invalid value: integer `-1`, expected u32")},
      {"set_brightness", R"({"level":50.5})", std::nullopt,
       bad("level", "set_brightness", "invalid type: floating point `50.5`, expected u32")},
      {"set_brightness", R"({"level":-1})", std::nullopt,
       bad("level", "set_brightness", "invalid value: integer `-1`, expected u32")},
      {"set_brightness", R"({"level":1e2})", std::nullopt,
       bad("level", "set_brightness", "invalid type: floating point `100.0`, expected u32")},
      {"set_brightness", R"({"level":4294967296})", std::nullopt,
       bad("level", "set_brightness", "invalid value: integer `4294967296`, expected u32")},
      {"set_brightness", R"({"level":150})", "set_brightness 150", std::nullopt},
      {"clip_delete", R"({"id":18446744073709551615})", "clip_delete 18446744073709551615", std::nullopt},
      {"set_hot", R"({"rects":[[1,2,3]]})", std::nullopt,
       bad("rects", "set_hot", "invalid length 3, expected an array of length 4")},
      {"set_hot", R"({"rects":[[1,2,3,4,5]]})", std::nullopt,
       bad("rects", "set_hot", "invalid length 5, expected an array of length 4")},
      {"set_hot", R"({"rects":[[1,2,3,"4"]]})", std::nullopt,
       bad("rects", "set_hot", "invalid type: string \"4\", expected f64")},
      {"set_hot", R"({"rects":[]})", "set_hot 0", std::nullopt},
      {"set_hot", R"({"rects":[[7,7,48,48],[0,0,1.5,2]]})", "set_hot 2", std::nullopt},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto t = table(r);
    // An empty args text stands for a null Json with no object at all; take_screenshot accepts
    // that because its only argument is optional.
    const Json args = *c.args ? Json::parse(c.args) : Json();
    auto out = route(t, c.cmd, args);
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args);
    EXPECT_TRUE(out.handled);
    ASSERT_TRUE(out.ok.has_value()) << "never answered";
    if (c.error) {
      EXPECT_FALSE(*out.ok);
      EXPECT_EQ(out.text, *c.error);
      // A rejected call must never reach the body.
      EXPECT_TRUE(r.ran.empty());
    } else {
      EXPECT_TRUE(*out.ok) << out.text;
      ASSERT_EQ(r.ran.size(), 1u);
      EXPECT_EQ(r.ran[0], *c.ran);
    }
  }
}

// Arguments built in the program hold signed integers; only their value decides.
TEST(Router, SignedIntegersFromTheProgramAreTakenByValue) {
  Recorder r;
  auto t = table(r);
  // Json built in C++ holds 42 as a signed integer, and conversion to u32 must go by the value
  // alone.
  EXPECT_TRUE(*route(t, "set_app_volume", Json{{"pid", 42}}).ok);
  ASSERT_EQ(r.ran.size(), 1u);
  EXPECT_EQ(r.ran[0], "set_app_volume 42 - -");
  auto negative = route(t, "set_app_volume", Json{{"pid", -1}});
  EXPECT_EQ(negative.text, bad("pid", "set_app_volume", "invalid value: integer `-1`, expected u32"));
  // 1 << 32 is 4294967296, one past the largest u32.
  auto large = route(t, "set_brightness", Json{{"level", int64_t{1} << 32}});
  EXPECT_EQ(large.text, bad("level", "set_brightness", "invalid value: integer `4294967296`, expected u32"));
}

TEST(Router, AnswersCarryValuesAndErrors) {
  Recorder r;
  auto t = table(r);
  auto stats = route(t, "sys_stats", Json());
  EXPECT_EQ(stats.text, R"({"cpu":null,"mem":0.5})");  // keys in order, NaN as null
  auto missing = route(t, "note_read", Json{{"id", "x"}});
  EXPECT_FALSE(*missing.ok);
  EXPECT_EQ(missing.text, "kayıt bulunamadı");
}

TEST(Router, SyncCommandsAnswerInsideTheCallAndTasksDoNot) {
  Recorder r;
  auto t = table(r);
  // QueueRunner holds tasks until run_all, so the test can see which answers come before any task
  // has run.
  test_support::QueueRunner runner;
  std::vector<std::string> answers;
  auto call = [&](const char* cmd, Json args) {
    host::Invocation inv{cmd, std::move(args), "main",
                         host::Responder([&answers, cmd](bool, const Json&) { answers.push_back(cmd); })};
    EXPECT_TRUE(pelmoran::dispatch_command(t, inv, {}, runner));
  };
  call("set_volume", Json{{"level", 0.2}});
  EXPECT_TRUE(answers.empty());  // queued as a task
  call("set_hot", Json{{"rects", Json::array()}});
  // set_hot is sync, so it answers while set_volume still waits in the queue.
  EXPECT_EQ(answers, std::vector<std::string>{"set_hot"});
  runner.run_all();
  // Running the queue answers the task last, after the sync command.
  EXPECT_EQ(answers, (std::vector<std::string>{"set_hot", "set_volume"}));
}

TEST(Router, TaskAnswersExactlyOnceOnTheWorkerPool) {
  Recorder r;
  auto t = table(r);
  std::mutex m;
  std::condition_variable cv;
  int answers = 0;
  std::thread::id body_thread;
  host::ThreadPoolRunner pool(2, 4);  // destroyed first: its workers use the above
  for (int i = 0; i < 20; ++i) {
    // Each call sends a different integer level, which the body takes as a float.
    host::Invocation inv{"set_volume", Json{{"level", i}}, "main", host::Responder([&](bool ok, const Json&) {
                           std::lock_guard lock(m);
                           EXPECT_TRUE(ok);
                           body_thread = std::this_thread::get_id();
                           ++answers;
                           cv.notify_all();
                         })};
    pelmoran::dispatch_command(t, inv, {}, pool);
  }
  std::unique_lock lock(m);
  // Waits up to 10 s for all 20 answers under the same mutex the responders take, so the count is
  // read consistently.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return answers == 20; }));
  // The last responder to run was on a pool worker, not on the dispatching test thread.
  EXPECT_NE(body_thread, std::this_thread::get_id());
}
