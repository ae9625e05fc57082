/*
 * Tests for the page protocol: a page sends JSON calls to the fake backend, which routes them
 * through dispatch_command and sends back answers and events. The fixture builds the main window
 * and a second window "pop" on the right monitor, and adds two test commands, one answered on the
 * spot and one run as a task. call() sends one message, runs queued tasks, then pumps posted
 * main-thread work, and returns only the messages that page received since. The tests cover
 * routing to the calling window, pairing answers with calls, rejection of unknown or malformed
 * calls, panics, text encoding, events and window labels.
 */
#include <gtest/gtest.h>

#include "host/page_protocol.h"
#include "core/router.h"
#include "core/setup.h"
#include "log/log.h"
#include "support/fixture.h"

using host::Json;

namespace {

// Fixture with two monitors and two windows, so a test can tell which window and monitor a call
// acted on.
class PageCalls : public test_support::ProgramTest {
 protected:
  void SetUp() override {
    // The right monitor begins at physical x 1920 and has scale 1.5.
    backend.monitor_list = {{"left", {0, 0}, {1920, 1080}, 1.0}, {"right", {1920, 0}, {2560, 1440}, 1.5}};
    make_app();
    // Every page call goes through the table built here, so a test can add commands to table after
    // SetUp.
    app->set_command_handler([this](host::Invocation& inv) {
      return pelmoran::dispatch_command(table, inv, {app.get(), nullptr, {}}, runner);
    });
    ASSERT_TRUE(app->create_window(app->config().windows[0]));
    host::WindowOptions pop;
    pop.label = "pop";
    pop.size = {host::Unit::logical, 300, 300};
    // x 2000 lies on the right monitor, so pop's window operations use scale 1.5.
    pop.position = host::Position{host::Unit::physical, 2000, 100};
    ASSERT_TRUE(app->create_window(pop));
    // echo_window answers the label of the window whose page called it.
    table.push_back(pelmoran::command(
        "echo_window", pelmoran::Mode::sync,
        [](pelmoran::CommandContext& ctx) -> pelmoran::Answer { return Json(ctx.window); }));
    // slow runs on the task runner, so its answer arrives only after runner.run_all().
    table.push_back(pelmoran::command(
        "slow", pelmoran::Mode::task, [](pelmoran::CommandContext&) -> pelmoran::Answer { return Json(7); }));
  }

  // Sends a call from the page of `label` and returns every message that page got since.
  std::vector<Json> call(const std::string& label, const std::string& text) {
    // Messages already in the page's list are skipped, so each call sees only its own traffic.
    const size_t before = backend.window(label)->to_page.size();
    backend.page_sends(label, text);
    runner.run_all();
    // Tasks post their answers to the main thread, so the pump must come after run_all for them to
    // arrive.
    backend.pump();
    std::vector<Json> out;
    // A call such as host:window.destroy removes the window, and then there is nothing to collect.
    if (auto* w = backend.window(label)) {  // gone when the call destroyed it
      for (size_t i = before; i < w->to_page.size(); ++i) out.push_back(Json::parse(w->to_page[i]));
    }
    return out;
  }

  std::vector<pelmoran::CommandSpec> table;
};

}  // namespace

TEST_F(PageCalls, ProgramCommandsAreAnsweredToTheCallingPage) {
  auto got = call("pop", R"({"t":"invoke","id":3,"cmd":"echo_window","args":{}})");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].dump(), R"({"t":"answer","id":3,"ok":true,"value":"pop"})");
  got = call("main", R"({"t":"invoke","id":4,"cmd":"slow"})");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].dump(), R"({"t":"answer","id":4,"ok":true,"value":7})");
}

// A backend that replies to each message needs every answer with its call,
// from the pool as from the main thread; events are not answers.
TEST_F(PageCalls, EachAnswerIsHandedOverWithItsCall) {
  // Answers from sync commands, tasks, host commands, unknown names and event emits must each be
  // recorded in call order.
  call("pop", R"({"t":"invoke","id":11,"cmd":"echo_window"})");
  call("pop", R"({"t":"invoke","id":12,"cmd":"slow"})");
  call("pop", R"({"t":"invoke","id":13,"cmd":"host:window.is_visible"})");
  call("pop", R"({"t":"invoke","id":14,"cmd":"no_such_command"})");
  call("pop", R"({"t":"invoke","id":15,"cmd":"host:event.emit","args":{"event":"quab://x"}})");
  const auto* pop = backend.window("pop");
  EXPECT_EQ(pop->answered, (std::vector<double>{11, 12, 13, 14, 15}));
  // Five answers plus the event that id 15 emitted to every page, pop included.
  ASSERT_EQ(pop->to_page.size(), 6u);  // the emitted event among them
  size_t answers = 0;
  for (const auto& text : pop->to_page) {
    const Json msg = Json::parse(text);
    if (msg["t"] == "answer") {
      EXPECT_EQ(msg["id"], pop->answered.at(answers++)) << text;
    }
  }
  EXPECT_EQ(answers, 5u);
}

TEST_F(PageCalls, UnknownCommandsAreRejectedByName) {
  // Names match exactly: case and a trailing space count, and host window commands outside the
  // exposed set are unknown too.
  for (const char* name : {"Slow", "slow ", "host:window.maximize", "host:window.set_always_on_top"}) {
    auto got = call("main", Json{{"t", "invoke"}, {"id", 1}, {"cmd", name}, {"args", nullptr}}.dump());
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(got[0]["ok"], false);
    EXPECT_EQ(got[0]["error"], std::string("Command ") + name + " not found");
  }
}

// A command whose body throws never has a value to give: the page's call is
// rejected with the panic's description, so its busy state can end, and the
// panic is logged as any other.
TEST_F(PageCalls, ACommandThatThrowsIsRejectedAndLoggedAsAPanic) {
  // The panic hook writes to this log, so both panics appear in it.
  pelmoran::set_log_path(root / "pelmoran.log");
  host::set_panic_hook(pelmoran::log_panic);
  for (auto mode : {pelmoran::Mode::sync, pelmoran::Mode::task}) {
    table.push_back(pelmoran::command(
        mode == pelmoran::Mode::sync ? "throws_sync" : "throws_task", mode,
        [](pelmoran::CommandContext&) -> pelmoran::Answer { throw std::runtime_error("device gone"); }));
  }
  int id = 20;
  for (const char* cmd : {"throws_sync", "throws_task"}) {
    SCOPED_TRACE(cmd);
    auto got = call("main", Json{{"t", "invoke"}, {"id", ++id}, {"cmd", cmd}}.dump());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["id"], id);
    EXPECT_EQ(got[0]["ok"], false);
    EXPECT_EQ(got[0]["error"], "panicked at <unknown>:\ndevice gone");
  }
  auto log = test_support::lines_of(test_support::read_file(root / "pelmoran.log"));
  // Each panic takes two log lines, a header then the message, so two panics give four.
  ASSERT_EQ(log.size(), 4u);
  for (size_t i : {0u, 2u}) EXPECT_NE(log[i].find("[PANIC] panicked at <unknown>:"), std::string::npos) << log[i];
  EXPECT_EQ(log[3], "device gone");
}

TEST_F(PageCalls, MalformedMessagesAreIgnored) {
  // Messages without a numeric id, with a non-string cmd, or not of type invoke get no reply at
  // all.
  for (const char* text : {"", "nonsense", "[]", R"({"t":"invoke","cmd":"slow"})", R"({"t":"invoke","id":"1","cmd":"slow"})",
                           R"({"t":"answer","id":1,"cmd":"slow"})", R"({"t":"invoke","id":1,"cmd":5})"}) {
    EXPECT_TRUE(call("main", text).empty()) << text;
  }
}

// Whatever field is wrong, the call gets one error answer and nothing throws.
TEST_F(PageCalls, MalformedCallsAreAnsweredWithAnError) {
  // 60,000 nested arrays, far past the nesting limit; parsing must stop with an error answer
  // instead of failing.
  const std::string deep = std::string(60'000, '[') + std::string(60'000, ']');
  const std::pair<std::string, std::string> cases[] = {
      {R"({"x":1,"y":2,"unit":1})", "host:window.set_position"},
      {R"({"width":1,"height":2,"unit":["logical"]})", "host:window.set_size"},
      {R"({"width":1,"height":2,"unit":null})", "host:window.set_size"},
      {R"({"event":5})", "host:event.emit"},
      {R"({"x":1,"y":2,"deep":)" + deep + "}", "host:window.set_position"},
      {deep, "echo_window"},
  };
  for (const auto& [args, cmd] : cases) {
    SCOPED_TRACE(cmd + " " + args.substr(0, 60));
    auto got = call("main", R"({"t":"invoke","id":9,"cmd":")" + cmd + R"(","args":)" + args + "}");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["id"], 9);
    EXPECT_EQ(got[0]["ok"], false);
  }
  // The too-deep case answers the protocol's fixed error text.
  EXPECT_EQ(call("main", R"({"t":"invoke","id":9,"cmd":"echo_window","args":)" + deep + "}").at(0)["error"],
            host::protocol::kTooDeep);
  // The deepest message the limit lets through.
  const std::string ok_deep = std::string(14, '[') + std::string(14, ']');
  // This message nests 16 levels: the outer message, the args object and 14 arrays.
  auto got = call("main", R"({"t":"invoke","id":10,"cmd":"host:window.is_visible","args":{"a":)" + ok_deep + "}}");
  EXPECT_EQ(got.at(0)["ok"], true);
}

// Answers and events are valid JSON whatever text they carry: bytes that are
// not UTF-8 arrive as U+FFFD.
TEST_F(PageCalls, TextThatIsNotUtf8StillReachesThePage) {
  // An invalid byte and an incomplete multi-byte sequence each become one U+FFFD when the answer
  // is serialized.
  table.push_back(pelmoran::command("bad_text", pelmoran::Mode::sync, [](pelmoran::CommandContext&) -> pelmoran::Answer {
    return Json(std::string("a\xff\xe2\x82" "b"));
  }));
  auto got = call("main", R"({"t":"invoke","id":1,"cmd":"bad_text"})");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["value"], "a\uFFFD\uFFFDb");
  // Events get the same replacement as answers.
  app->emit("quab://x", Json(std::string("\xc3")));
  backend.pump();
  EXPECT_EQ(Json::parse(backend.window("main")->to_page.back())["payload"], "\uFFFD");
}

TEST_F(PageCalls, WindowOperationsActOnTheCallingWindow) {
  auto got = call("pop", R"({"t":"invoke","id":1,"cmd":"host:window.scale_factor"})");
  // pop is on the right monitor, so its scale factor is 1.5.
  EXPECT_EQ(got.at(0)["value"], 1.5);
  got = call("pop", R"({"t":"invoke","id":2,"cmd":"host:window.set_size","args":{"width":200,"height":100,"unit":"logical"}})");
  EXPECT_EQ(got.back()["ok"], true);
  // 200 × 100 logical at scale 1.5 gives 300 × 150 physical.
  EXPECT_EQ(backend.window("pop")->size, (host::Size{300, 150}));
  // The page hears about its own resize, the other page does not.
  EXPECT_EQ(got.front()["event"], "window://resized");
  EXPECT_EQ(got.front()["payload"].dump(), R"({"width":300,"height":150})");
  // The resize event goes only to the resized window's page.
  EXPECT_TRUE(backend.window("main")->to_page.empty());
  got = call("main", R"({"t":"invoke","id":3,"cmd":"host:window.hide"})");
  EXPECT_FALSE(backend.window("main")->visible);
  got = call("main", R"({"t":"invoke","id":4,"cmd":"host:window.set_position","args":{"x":"a","y":1}})");
  EXPECT_EQ(got.back()["ok"], false);
  backend.failures["show"] = "access denied";
  got = call("main", R"({"t":"invoke","id":5,"cmd":"host:window.show"})");
  // A backend failure is answered as ok false with the backend's text as the error.
  EXPECT_EQ(got.back().dump(), R"({"t":"answer","id":5,"ok":false,"error":"access denied"})");
}

TEST_F(PageCalls, MonitorsAreListedWithTheirScale) {
  // host:monitor.current picks the monitor the calling window is on, with the position and size in
  // physical pixels.
  auto got = call("pop", R"({"t":"invoke","id":1,"cmd":"host:monitor.current"})");
  EXPECT_EQ(got.at(0)["value"].dump(),
            R"({"name":"right","position":{"x":1920,"y":0},"size":{"width":2560,"height":1440},"scaleFactor":1.5})");
  got = call("pop", R"({"t":"invoke","id":2,"cmd":"host:monitor.available"})");
  EXPECT_EQ(got.at(0)["value"].size(), 2u);
  // With no primary index, host:monitor.primary answers null instead of failing.
  backend.primary_index.reset();
  got = call("pop", R"({"t":"invoke","id":3,"cmd":"host:monitor.primary"})");
  EXPECT_TRUE(got.at(0)["value"].is_null());
}

// An emit reaches the sender's page before its answer, and every other page too.
TEST_F(PageCalls, EmittedEventsReachEveryPageTheSenderIncluded) {
  auto got = call("pop", R"({"t":"invoke","id":9,"cmd":"host:event.emit","args":{"event":"quab://setting","payload":{"key":"lang","value":"fr"}}})");
  const std::string event = R"({"t":"event","event":"quab://setting","payload":{"key":"lang","value":"fr"}})";
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].dump(), event);
  EXPECT_EQ(got[1].dump(), R"({"t":"answer","id":9,"ok":true,"value":null})");
  ASSERT_EQ(backend.window("main")->to_page.size(), 1u);
  EXPECT_EQ(backend.window("main")->to_page[0], event);
}

TEST_F(PageCalls, EventsFromOtherThreadsArePostedToTheMainThread) {
  // An emit from another thread is posted, not delivered, so nothing arrives until the main thread
  // pumps.
  std::thread([this] { app->emit("quab://hover", Json(true)); }).join();
  EXPECT_TRUE(backend.window("main")->to_page.empty());
  backend.pump();
  ASSERT_EQ(backend.window("main")->to_page.size(), 1u);
  EXPECT_EQ(backend.window("main")->to_page[0], R"({"t":"event","event":"quab://hover","payload":true})");
}

// A label is unique while its window lives and becomes free once the window is destroyed.
TEST_F(PageCalls, WindowsAreFoundByLabelUntilDestroyed) {
  ASSERT_TRUE(app->get_window("pop"));
  host::WindowOptions again;
  again.label = "pop";
  EXPECT_FALSE(app->create_window(again));
  call("pop", R"({"t":"invoke","id":1,"cmd":"host:window.destroy"})");
  EXPECT_FALSE(app->get_window("pop"));
  EXPECT_TRUE(app->create_window(again));
}

TEST_F(PageCalls, ALabelIsTakenWhileItsWindowIsBeingBuilt) {
  host::WindowOptions note;
  note.label = "note-x";
  host::Result<host::Window> nested = host::fail("not tried");
  // The hook runs while the first note-x is being built and tries the same label once; it must
  // fail, so the label is reserved before the build ends.
  backend.on_create = [&](const host::WindowOptions& o) {
    if (o.label == "note-x" && nested.error() == "not tried") nested = app->create_window(note);
  };
  EXPECT_TRUE(app->create_window(note));
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "a window with label `note-x` already exists");
}
